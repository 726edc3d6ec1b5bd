// The call stack of the program's named functions, as the error handler reports it ("Called
// from NAME(line)"). A named function declares a CallFrame on entry; the frame is on the stack
// for the function's lifetime and comes off on every way out, exceptions included. Level 0 is
// the innermost active frame. Single-threaded.
#ifndef TAVIX_RT_BASE_CALLSTACK_H_
#define TAVIX_RT_BASE_CALLSTACK_H_

#include <string>
#include <string_view>

namespace tavix::rt::base {

// One active function: `CallFrame frame("NET_USE", __LINE__);`. The name must outlive the
// frame (a string literal does). Frames must be destroyed in the reverse order of their
// creation, which automatic variables guarantee.
class CallFrame {
 public:
  CallFrame(std::string_view name, int line);
  ~CallFrame();
  CallFrame(const CallFrame&) = delete;
  CallFrame& operator=(const CallFrame&) = delete;

  // Moves the frame's reported line (the statement now running).
  void At(int line);

 private:
  size_t depth_;
};

// PROCNAME(level): the name of the function `level` frames out from the innermost; "" when
// there is no such level (negative or past the outermost).
std::string PROCNAME(int level = 0);
// PROCLINE(level): its line; 0 when there is no such level.
int PROCLINE(int level = 0);
// The number of active frames.
int CallDepth();

}  // namespace tavix::rt::base

#endif  // TAVIX_RT_BASE_CALLSTACK_H_
