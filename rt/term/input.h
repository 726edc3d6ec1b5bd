// The key queue: keystrokes and mouse events decoded from the terminal, plus keys the
// program puts in (KEYBOARD, append, put back). INKEY takes from the front; events that do
// not match the event mask in force are discarded when they reach the front. The queue has
// no size limit (a paste of any length fits). Global key handlers are NOT consulted here:
// see setkey.h. Single-threaded.
#ifndef TAVIX_RT_TERM_INPUT_H_
#define TAVIX_RT_TERM_INPUT_H_

#include <optional>
#include <span>
#include <string_view>

namespace tavix::rt::term {

// INKEY(): the next event's code without waiting, 0 when none (LASTKEY unchanged).
// INKEY(s), s > 0: waits up to s seconds (hundredths count); 0 on time-out, which also sets
// LASTKEY to 0. INKEY(0): waits without limit. `mask` defaults to the SET EVENTMASK setting.
int INKEY(std::optional<double> seconds = std::nullopt, std::optional<int> mask = std::nullopt);
// NEXTKEY(): the code INKEY() would return, left in the queue; 0 when none.
int NEXTKEY(std::optional<int> mask = std::nullopt);
// LASTKEY(): the last code INKEY returned (or SetLastKey set).
int LASTKEY();
// Sets LASTKEY (input loops report the key that ended them); returns the previous value.
int SetLastKey(int code);

// KEYBOARD(text): replaces the waiting keystrokes with one key per byte of `text` (NUL bytes
// are skipped).
void KEYBOARD(std::string_view text);
// Replaces the waiting keystrokes with these codes.
void KeyboardCodes(std::span<const int> codes);
// Appends keys behind the keystrokes already waiting.
void AppendKeys(std::string_view text);
void AppendKey(int code);
// Puts a key in front of the waiting ones: it is the next keystroke read.
void PutBackKey(int code);
// CLEAR TYPEAHEAD: drops every waiting keystroke, and terminal input already received.
void ClearTypeahead();
// Number of events waiting in the queue (whatever the mask).
int PendingEvents();

// Forgets partial escape sequences and rebuilds the decoder for the driver in force (the
// terminal module calls it when the driver changes).
void ResetInput();

}  // namespace tavix::rt::term

#endif  // TAVIX_RT_TERM_INPUT_H_
