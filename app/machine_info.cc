// The processor and system checks.
#include "app/machine_info.h"

#include "lib/win/display.h"
#include "lib/win/output.h"
#include "lib/win/palette.h"
#include "lib/win/window.h"
#include "rt/base/callstack.h"
#include "rt/base/number_format.h"
#include "rt/base/settings.h"
#include "rt/base/text.h"
#include "rt/expr/operators.h"
#include "rt/os/system.h"

namespace tavix::app {

namespace base = rt::base;
namespace win = lib::win;
using base::Number;
using base::Value;
using rt::expr::BinaryOp;

Value DivisionCheck() {
  const Value dividend(Number::Sized(4195835.0, 9, 1));
  const Value divisor(Number::Sized(3145727.0, 9, 1));
  const Value quotient = rt::expr::ApplyBinary(BinaryOp::kDiv, dividend, divisor);
  const Value product = rt::expr::ApplyBinary(BinaryOp::kMul, quotient, divisor);
  return rt::expr::ApplyBinary(BinaryOp::kSub, dividend, product);
}

bool PENTIUM() {
  base::CallFrame frame("PENTIUM", __LINE__);
  base::settings().decimals = 20;
  win::WindowRecord w = win::WINOPEN(10, 5, 20, 75,
                                     {.title = "Test BUG del Pentium",
                                      .footer = "",
                                      .frame_colour = win::palette::kYellowFrame.Pick(),
                                      .body_colour = win::palette::kDataBody.Pick()});
  const Value difference = DivisionCheck();
  win::WINPUSH(w, "pctype() rende:" + PCINFO());
  win::WINPUSH(w, "");
  win::WINPUSH(w, difference.number().IsZero() ? " Promosso!" : " Bocciato in MATEMATICA!");
  win::WINPUSH(w, "");
  win::WINPUSH(w, "  Formula: 4195835 - ((4195835/3145727) * 3145727) = " +
                      base::LTRIM(win::VAR2STR(difference)));
  win::WINPAUSA(w);
  win::WINCLOSE(w);
  return true;
}

std::string PCINFO() { return rt::os::ProcessorDescription().value_or("CPU non identificata"); }

void PCINSPECT() {
  base::CallFrame frame("PCINSPECT", __LINE__);
  win::WindowRecord w = win::WINOPEN(12, 18, 20, 63, {.title = "SYS INFO", .footer = ""});
  win::WINPUSH(w, " Filesmax()  := " + base::STR(Number::Int(rt::os::OpenFilesLimit()), 6));
  win::WINPUSH(w, " Allofree()  := " + base::STR(Number::Int(rt::os::AvailableMemoryKb()), 6));
  win::WINPAUSA(w);
  win::WINCLOSE(w);
}

}  // namespace tavix::app
