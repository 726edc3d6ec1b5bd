// Fuzz target: compiles and evaluates any text (and asks TYPE() about it) with an error
// block that swallows every error. Nothing may crash, hang or leak.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "rt/base/error.h"
#include "rt/base/lifecycle.h"
#include "rt/base/settings.h"
#include "rt/expr/compiler.h"
#include "rt/expr/eval_limits.h"
#include "rt/expr/field_access.h"
#include "rt/expr/memvar.h"

namespace {

using tavix::rt::base::Value;

// One work area "T" with a text, a number and a date field.
class OneArea : public tavix::rt::expr::FieldAccess {
 public:
  // Only the alias "T", in either case, maps to area 1. Every other alias gives 0.
  int AreaOfAlias(std::string_view alias) override {
    return alias.size() == 1 && (alias[0] == 'T' || alias[0] == 't') ? 1 : 0;
  }
  int CurrentArea() override { return current_; }
  // Returns the previously selected area, as the interface expects.
  int SelectArea(int area) override { return std::exchange(current_, area); }
  int FieldPos(int area, std::string_view name) override {
    if (area != 1) {
      return 0;
    }
    for (int i = 0; i < 3; ++i) {
      if (Same(kNames[i], name)) {
        return i + 1;
      }
    }
    return 0;
  }
  std::string_view FieldName(int area, int pos) override {
    return area == 1 && pos >= 1 && pos <= 3 ? kNames[pos - 1] : std::string_view();
  }
  Value GetField(int, int pos) override { return values_[pos - 1]; }
  void PutField(int, int pos, const Value& v) override {
    // A value of another type is silently dropped, so the three fields keep their types from one
    // input to the next.
    if (v.type() == values_[pos - 1].type()) {
      values_[pos - 1] = v;
    }
  }

 private:
  static bool Same(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
      return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
      // Clearing bit 0x20 folds ASCII letter case, so "name" matches "NAME".
      if ((a[i] & ~0x20) != (b[i] & ~0x20)) {
        return false;
      }
    }
    return true;
  }
  static constexpr std::string_view kNames[3] = {"NAME", "AMOUNT", "BIRTH"};
  // Three fields of different types (text, number and date) give inputs something of each kind to
  // read.
  Value values_[3] = {Value("ROSSI MARIO"), Value::Int(1250),
                      Value(tavix::rt::base::Date{2451545})};
  int current_ = 1;
};

// Uses the same settings as the test fixture. List tracking is switched on so that self-containing
// lists made by an input can be emptied after it runs.
void Setup() {
  using namespace tavix::rt;
  base::settings().exact = true;
  base::settings().decimals = 9;
  base::settings().SetDateFormat("dd-mm-yyyy");
  base::settings().epoch = 1930;
  static OneArea area;
  expr::SetFieldAccess(&area);
  expr::SetListTracking(true);
  // Ending the program becomes a runtime_error, which the input loop catches and ignores.
  base::SetQuitOverrideForTesting([](int) { throw std::runtime_error("program end"); });
  base::SetErrorBlock(base::MakeBlock([](std::span<const Value> args) -> Value {
    auto* e = dynamic_cast<const base::ErrorObject*>(args[0].object().get());
    // A substitutable error answers NIL and evaluation goes on. Any other error leaves through
    // Break, caught as BreakSignal below.
    if (e != nullptr && e->can_substitute) {
      return Value();
    }
    base::Break();
  }));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The static initializer runs Setup only on the first call, however many inputs follow.
  static const bool ready = (Setup(), true);
  (void)ready;
  using namespace tavix::rt;
  std::string text(reinterpret_cast<const char*>(data), size);
  for (int pass = 0; pass < 2; ++pass) {
    // The budget is reset before each pass, so EvalText and TYPE each get 1000 nested evaluations.
    // Running out raises BASE/1451, which is not substitutable and so ends the pass through Break.
    expr::SetEvaluationBudget(1000);
    try {
      if (pass == 0) {
        expr::EvalText(text);
      } else {
        expr::TYPE(text);
      }
    } catch (const base::BreakSignal&) {
    } catch (const std::runtime_error&) {  // the program would end with error 9001
    }
  }
  // Variables and list cycles left by this input are cleared so that neither state nor memory
  // carries over to the next input.
  expr::MemvarClearAll();
  expr::BreakListCycles();
  return 0;
}
