// DOSAPPE: a CR LF line appended over trailing Ctrl-Z marks, under the log's lock.
#include "lib/str/dosappe.h"

#include "rt/os/append_file.h"
#include "rt/os/os_error.h"

namespace tavix::lib::str {

bool DOSAPPE(std::string_view name, std::string_view line) {
  return rt::os::NoteOutcome(rt::os::AppendTextLine(name, line)) == 0;
}

}  // namespace tavix::lib::str
