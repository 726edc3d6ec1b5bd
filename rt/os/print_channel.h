// Print output: the byte channel a listing goes to. Three kinds of target: a file (written
// whole under a temporary name and put in place when the listing ends), a printer device
// (a character device such as /dev/usb/lp0, opened for writing as it is), or a print queue
// of the system, reached through the `lp` program with the listing on its standard input
// (`lp -d QUEUE -o raw`, or `lp -o raw` for the default queue) so that control codes reach
// the printer unchanged. `lp` is started directly, never through a shell: the queue name is
// one argument.
#ifndef TAVIX_RT_OS_PRINT_CHANNEL_H_
#define TAVIX_RT_OS_PRINT_CHANNEL_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rt/base/status.h"
#include "rt/os/file.h"

namespace tavix::rt::os {

struct PrintTarget {
  enum class Kind { kFile, kDevice, kQueue };
  Kind kind = Kind::kFile;
  // A file: its xBase name. A device: its host path. A queue: its name, "" for the system's
  // default queue.
  std::string where;
  bool operator==(const PrintTarget&) const = default;
};

// What the system offers for printing.
struct PrintSystem {
  std::optional<std::string> lp;  // the path of the lp program, when there is one
  bool default_queue = false;     // a default queue is set (LPDEST, PRINTER or lpstat -d)
};

// Looks for `lp` in `search_path` (a PATH value) and for a default queue: LPDEST or PRINTER
// set and not empty, or `lpstat -d` (found in the same path) naming a default destination.
PrintSystem ProbePrintSystem(std::string_view search_path);

// The arguments lp gets for a queue ("" the default one).
std::vector<std::string> LpArguments(std::string_view queue);

class PrintChannel {
 public:
  virtual ~PrintChannel() = default;
  // Sends `bytes`. The first failure is kept: later writes send nothing and Close reports it.
  virtual base::Status Write(std::string_view bytes) = 0;
  // Ends the output: a file is put in place of the old one, a device closed, a queue job
  // handed over (lp's input closed and its end awaited). Returns what the print system said
  // (lp's answer, "" otherwise), or the first failure: then a file keeps its old content and
  // a queue job is not printed when lp has not accepted it.
  virtual base::Result<std::string> Close() = 0;
};

// Opens the channel for `target`. A file is created in its directory (a missing directory or
// no right to write there fails here); a device must exist and be writable; a queue needs lp
// (`system.lp`), which is started here.
base::Result<std::unique_ptr<PrintChannel>> OpenPrintChannel(const PrintTarget& target,
                                                             const PrintSystem& system,
                                                             FileSystem& fs = DefaultFileSystem());

}  // namespace tavix::rt::os

#endif  // TAVIX_RT_OS_PRINT_CHANNEL_H_
