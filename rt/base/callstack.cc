#include "rt/base/callstack.h"

#include <vector>

namespace tavix::rt::base {

namespace {

struct Frame {
  std::string_view name;
  int line = 0;
};

std::vector<Frame>& stack() {
  static std::vector<Frame> s;
  return s;
}

// The frame `level` out from the innermost, or nullptr.
const Frame* FrameAt(int level) {
  const auto& s = stack();
  if (level < 0 || static_cast<size_t>(level) >= s.size()) {
    return nullptr;
  }
  return &s[s.size() - 1 - static_cast<size_t>(level)];
}

}  // namespace

CallFrame::CallFrame(std::string_view name, int line) : depth_(stack().size()) {
  stack().push_back({name, line});
}

CallFrame::~CallFrame() {
  // Frames die in reverse order; cutting back to this frame's depth also keeps the stack
  // right should a frame ever outlive an inner one.
  if (stack().size() > depth_) {
    stack().resize(depth_);
  }
}

void CallFrame::At(int line) {
  if (depth_ < stack().size()) {
    stack()[depth_].line = line;
  }
}

std::string PROCNAME(int level) {
  const Frame* f = FrameAt(level);
  return f ? std::string(f->name) : std::string();
}

int PROCLINE(int level) {
  const Frame* f = FrameAt(level);
  return f ? f->line : 0;
}

int CallDepth() { return static_cast<int>(stack().size()); }

}  // namespace tavix::rt::base
