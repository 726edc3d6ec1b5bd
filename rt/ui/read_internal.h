// Shared by the input loops of rt/ui: the loops that are not forms (the prompt menu) report
// their variable through READVAR while they run.
#ifndef TAVIX_RT_UI_READ_INTERNAL_H_
#define TAVIX_RT_UI_READ_INTERNAL_H_

#include <memory>
#include <string_view>

namespace tavix::rt::ui {

struct ReadState;

// While it lives, READVAR() reports `variable` (upper-cased) and GetActive() nothing.
class ReadVarScope {
 public:
  explicit ReadVarScope(std::string_view variable);
  ~ReadVarScope();
  ReadVarScope(const ReadVarScope&) = delete;
  ReadVarScope& operator=(const ReadVarScope&) = delete;

 private:
  std::unique_ptr<ReadState> state_;
  ReadState* outer_;
};

}  // namespace tavix::rt::ui

#endif  // TAVIX_RT_UI_READ_INTERNAL_H_
