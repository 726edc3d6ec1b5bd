// Reading the arguments of a call made from a compiled expression (an operator's typed
// command) to one of the program's own routines: a missing argument (NIL) takes the routine's
// default, an argument of the wrong kind or out of range makes the call fail with the
// runtime's argument error (BASE/3012, the handler's substitute becomes the result). Window
// records and table descriptors travel as the positional lists the routines document.
#ifndef TAVIX_APP_FUNCTION_ARGS_H_
#define TAVIX_APP_FUNCTION_ARGS_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "lib/db/index.h"
#include "lib/win/window.h"
#include "rt/base/value.h"
#include "rt/expr/registry.h"

namespace tavix::app {

// The argument error's subcode.
inline constexpr int kArgSubCode = 3012;

class CallArgs {
 public:
  CallArgs(const char* function, std::span<const rt::base::Value> args)
      : function_(function), args_(args) {}

  // The argument as given (NIL when missing).
  const rt::base::Value& Any(size_t i) const;
  bool Given(size_t i) const { return !Any(i).IsNil(); }

  // The argument of that kind; NIL gives nullopt (or `fallback`), another kind marks the call
  // bad and gives the same.
  std::optional<std::string> OptText(size_t i);
  std::string Text(size_t i, std::string fallback = {});
  std::optional<int64_t> OptInt(size_t i);
  int64_t Int(size_t i, int64_t fallback);
  std::optional<double> OptNumber(size_t i);
  bool Logical(size_t i, bool fallback);
  // A number that must be given (a routine that never defaults it).
  double Required(size_t i);
  // A list of texts (NIL: empty).
  std::vector<std::string> Texts(size_t i);
  // A list's elements (NIL: empty).
  std::vector<rt::base::Value> Items(size_t i);
  // A window record: the full form WINOPEN returns, or the saved-area form (its first four
  // slots and the saved cells); every corner on the screen, top <= bottom, left <= right.
  std::optional<lib::win::WindowRecord> Window(size_t i);
  // A table descriptor: {{file, exclusive, alias, spare, path}, {{order, file, key, unique}...}}.
  std::optional<lib::db::TableDescriptor> Descriptor(size_t i);

  // Marks the call bad (a value out of range).
  void Bad() { bad_ = true; }
  bool ok() const { return !bad_; }
  // Raises the argument error with every argument; returns the handler's substitute.
  rt::base::Value Fail() const;

 private:
  const char* function_;
  std::span<const rt::base::Value> args_;
  bool bad_ = false;
};

// Registers `name` as the routine F of one text argument (NIL: ""), answering what F gives.
template <auto F>
void RegisterOnText(const char* name) {
  rt::expr::Register(name, rt::expr::Capability::kAnyEffect,
                     [name](std::span<const rt::base::Value> a) {
                       CallArgs c(name, a);
                       const std::string text = c.Text(0);
                       return c.ok() ? rt::base::Value(F(text)) : c.Fail();
                     });
}

// A window record as the positional list of its 17 slots (top, left, bottom, right, saved
// cells, frame colour, body colour, frame glyphs, pushed lines, title, footer, shadow flag,
// shadow attribute, bottom and right shadow cells, two-line flag, footer rows); cells not
// saved are NIL.
rt::base::Value WindowValue(const lib::win::WindowRecord& w);
// Writes `w` back into the list `v` (the record a routine changed in place).
void StoreWindow(const lib::win::WindowRecord& w, const rt::base::Value& v);

}  // namespace tavix::app

#endif  // TAVIX_APP_FUNCTION_ARGS_H_
