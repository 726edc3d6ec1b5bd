// The processor and system checks: the division check of the Edit menu (PENTIUM, with the
// processor's description from PCINFO) and the system figures of the Help menu (PCINSPECT).
#ifndef TAVIX_APP_MACHINE_INFO_H_
#define TAVIX_APP_MACHINE_INFO_H_

#include <string>

#include "rt/base/value.h"

namespace tavix::app {

// The difference 4195835.0 - (4195835.0 / 3145727.0) * 3145727.0 under the program's numeric
// rules and decimals setting: exactly 0 on a processor that divides correctly.
rt::base::Value DivisionCheck();

// Sets the decimals of computed results to 20 (and leaves them so), then shows the processor's
// description, the verdict (" Promosso!" or " Bocciato in MATEMATICA!") and the formula with the
// difference in a window until a key is pressed. Returns true.
bool PENTIUM();

// The processor's description as the system gives it; "CPU non identificata" when it gives
// none.
std::string PCINFO();

// Shows "SYS INFO": the open-file limit and the free memory in KiB, each in 6 characters (a
// wider figure shows as asterisks), until a key is pressed.
void PCINSPECT();

}  // namespace tavix::app

#endif  // TAVIX_APP_MACHINE_INFO_H_
