// The print device layer: the device the next listing goes to (SETDEV), opening and closing
// the print output on it (PRDEV), the profile file that belongs to it (PRDRIVER), printer
// commands turned into the bytes of the profile (SETPRINT, GETPRINT, GETESC), and page
// headers and page ends (PRTHEADER, PRTSKIPPG). Output goes to one print channel at a time:
// line output (CR LF, then the text) and raw output (the text as it is).
//
// Device names: PRN and LPT1 ... LPT9 are printer ports (ports.h says where each goes); any
// other name is a print file, created anew in the current directory unless the name holds a
// path. The module state (chosen device, last device, profile file) lives for the whole run.
// Single-threaded.
#ifndef TAVIX_LIB_PRT_DEVICE_H_
#define TAVIX_LIB_PRT_DEVICE_H_

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/win/window.h"

namespace tavix::lib::prt {

// The chosen device; with `device`, chooses it first. "AUTO" when none was ever given (and
// remembered from then on).
std::string SETDEV(std::optional<std::string_view> device = std::nullopt);

// Mode "ON" (upper-cased, trailing blanks ignored): remembers the console switch and turns it
// off, resolves `device` (ResolveDeviceName; "?" asks for a file name), opens the print output
// on it and returns true; `window`, when given, shows `footer` or "Stampa su:" + the device in
// its footer. When no device comes out, or it cannot be opened, shows "STAMPANTE NON
// DISPONIBILE" (with the reason) and returns false, nothing else changed.
// Any other mode: closes the print output (a print file is put in place only now), closes
// `window`, restores the console switch and returns true; shows "Stampato su " + the path for
// the device ASCI and for a port whose output went to a file or a queue. When the output
// could not be completed says so ("STAMPA NON RIUSCITA") and returns false.
bool PRDEV(std::string_view mode, std::string_view device = "OUT",
           win::WindowRecord* window = nullptr,
           std::optional<std::string_view> footer = std::nullopt);

// The name of the profile file for the last device, or "ASCI" for plain text. With `device`,
// first remembers the one for it: the name up to its first dot (a dot in first place is
// kept); "LPT" and a digit 1 to 9 give that digit + ".MEM"; a name beginning with "ASCI"
// gives "ASCI"; "LPT" and anything else leaves the remembered name; any other name gives the
// name + ".MEM" (OUT1.PRN gives OUT1.MEM).
std::string PRDRIVER(std::optional<std::string_view> device = std::nullopt);

// The device the print output was last opened on ("" before the first).
std::string LASTPRDEV();

// The device name PRDEV opens, from `name` (upper case): a name beginning with LPT or PRN as
// it is; otherwise "?" is replaced by `ask()` trimmed (nothing when that is empty), a name
// beginning with AUTO by OUT.PRN or, when that `exists`, the first of OUT1.PRN ... OUT99.PRN
// that does not (OUT99.PRN when all do), a name beginning with ASCI by ASCI; then a name
// without a dot and without "\\" gets ".TXT" (ASCI) or ".PRN".
std::optional<std::string> ResolveDeviceName(std::string_view name,
                                             const std::function<bool(std::string_view)>& exists,
                                             const std::function<std::string()>& ask);

// Translates comma-separated printer command names into the bytes of the profile and the
// undo list (the names that switch off again what they switched on, each after a comma):
// RESET (the reset and RESET_ESC), LANDSCAPE, PORTRAIT, FORMFEED, and BEGINCOMPR / ENDCOMPR,
// BEGINDOUBL / ENDDOUBL, BEGINESPON / ENDESPON, BEGINDEPON / ENDDEPON, BEGINQUALI /
// ENDQUALI, BEGINMICRO / ENDMICRO, INTERLINE8 / INTERLINE6, which undo each other. Other
// names are ignored. The profile is read on every call: the profile file of PRDRIVER, else
// "setprint.mem", else the built-in fallback set; nothing at all for ASCI.
void GETESC(std::string_view commands, std::string& undo, std::string& bytes);

// Sends the bytes of `commands` and then `extra` by raw output; returns the undo list. ""
// and nothing sent without commands.
std::string SETPRINT(std::string_view commands, std::string_view extra = "");
// The bytes of `commands`, not sent.
std::string GETPRINT(std::string_view commands);
// The bytes of FORMFEED, and sending them.
std::string FORMFEED();
void EJECT();

// Writes each line (line output), the first "##" of a line replaced by the page number in
// two characters, counting up by one for each such line. Returns the number of lines.
int PRTHEADER(const std::vector<std::string>& lines, int page);
// Writes each footer line, then "* STAMPA INTERROTTA *" when `interrupted`, then a form feed
// (byte 12, whatever the profile says). Returns 0, the line count of the next page.
int PRTSKIPPG(const std::vector<std::string>& footer, bool interrupted);

// Line output (CR LF, then `text`) and raw output (`text` as it is) to the print output;
// nothing while it is closed.
void PrintLine(std::string_view text);
void PrintRaw(std::string_view text);

// Forgets the module state and closes an open print output without putting a file in place
// (tests).
void ResetDeviceForTesting();

}  // namespace tavix::lib::prt

#endif  // TAVIX_LIB_PRT_DEVICE_H_
