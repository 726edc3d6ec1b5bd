// The real terminal through ncursesw: terminfo output of the screen model (only changed
// cells, the code page's glyphs in UTF-8 or as stand-ins, 16 + 16 colours), raw byte input
// decoded by KeyDecoder (curses' own key parsing is not used), window-size changes, and the
// terminal put back on every way out: destruction, program end (exit hook) and fatal signals.
// A signal that asks the program to end (SIGTERM, SIGHUP, SIGINT) is noted and acted on at
// the next wait for input, through the program's end, so that the exit hooks (the tables
// closed) run first.
#include "rt/term/driver.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <string>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <termios.h>
#include <unistd.h>

#include "rt/base/codepage.h"
#include "rt/base/lifecycle.h"
#include "rt/term/colour.h"

#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <curses.h>

namespace tavix::rt::term {

namespace {

constexpr std::string_view kMouseOn = "\x1b[?1001s\x1b[?1002h\x1b[?1006h";
constexpr std::string_view kMouseOff = "\x1b[?1006l\x1b[?1002l\x1b[?1001r";

// The VGA palette in the 256-colour cube, by runtime colour number 0..15.
constexpr short kVga256[16] = {16, 19, 34, 37, 124, 127, 130, 145,
                               59, 63, 83, 87, 203, 207, 227, 231};
// Runtime colour (B=1, G=2, R=4) to ANSI colour (R=1, G=2, B=4).
constexpr short kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// What the signal handlers need, kept where they can reach it without locks.
struct Emergency {
  volatile std::sig_atomic_t armed = 0;
  int fd = -1;
  int tty_fd = -1;
  char restore[256] = {};
  size_t restore_len = 0;
  struct termios saved {};
  bool have_saved = false;
};
Emergency g_emergency;
volatile std::sig_atomic_t g_winch = 0;
// The signal that asked the program to end (0: none yet).
volatile std::sig_atomic_t g_end_request = 0;

// Faults: the program's state cannot be trusted any more.
constexpr int kFatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGQUIT};
// Requests to end (the terminal hung up, a kill): the program ends through its one exit path,
// which closes the tables, at its next wait for input.
constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT};

// Puts the terminal back (async-signal-safe) and lets the signal do what it does by default.
extern "C" void OnFatalSignal(int sig) {
  if (g_emergency.armed) {
    g_emergency.armed = 0;
    ssize_t ignored = write(g_emergency.fd, g_emergency.restore, g_emergency.restore_len);
    (void)ignored;
    if (g_emergency.have_saved) {
      tcsetattr(g_emergency.tty_fd, TCSANOW, &g_emergency.saved);
    }
  }
  signal(sig, SIG_DFL);
  raise(sig);
}

extern "C" void OnWinch(int) { g_winch = 1; }

// Only notes the request: nothing of the program's work is done in the handler. A second
// request while the first one is still pending ends the program at once, as a fault does.
extern "C" void OnEndSignal(int sig) {
  if (g_end_request != 0) {
    OnFatalSignal(sig);
    return;
  }
  g_end_request = sig;
}

// Ends the program through its exit path when a signal asked for it.
void EndWhenRequested() {
  if (g_end_request != 0) {
    base::Quit(128 + g_end_request);
  }
}

void WriteAll(int fd, std::string_view s) {
  while (!s.empty()) {
    ssize_t n = write(fd, s.data(), s.size());
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return;
    }
    s.remove_prefix(static_cast<size_t>(n));
  }
}

std::string TermName(const NcursesOptions& o) {
  if (!o.term.empty()) {
    return o.term;
  }
  const char* t = std::getenv("TERM");
  if (t == nullptr || *t == '\0' || std::strcmp(t, "dumb") == 0) {
    return "xterm-256color";
  }
  return t;
}

// Sets the character type of the locale for curses and returns the glyph output: Unicode
// needs a UTF-8 locale (C.UTF-8 when the user's is not), stand-ins the user's own locale
// (C when that one is UTF-8, so that nothing beyond ASCII goes out).
GlyphOutput UseLocaleFor(std::optional<GlyphOutput> wanted) {
  std::setlocale(LC_CTYPE, "");
  const char* cs = nl_langinfo(CODESET);
  const GlyphOutput locale = GlyphOutputForCodeset(cs != nullptr ? cs : "");
  const GlyphOutput out = wanted.value_or(locale);
  if (out != locale) {
    std::setlocale(LC_CTYPE, out == GlyphOutput::kUnicode ? "C.UTF-8" : "C");
  }
  return out;
}

// True when the locale's character set has `wc`.
bool Encodable(wchar_t wc) {
  char bytes[MB_LEN_MAX];
  std::mbstate_t state{};
  return std::wcrtomb(bytes, wc, &state) != static_cast<size_t>(-1);
}

std::string Cap(const char* name) {
  char* s = tigetstr(name);
  return (s == nullptr || s == reinterpret_cast<char*>(-1)) ? std::string() : std::string(s);
}

class NcursesDriver : public Driver {
 public:
  explicit NcursesDriver(NcursesOptions o) : options_(std::move(o)) {}
  ~NcursesDriver() override;
  bool Open(std::string* error);
  // Puts the terminal back as it was; the driver shows nothing afterwards. Idempotent.
  void Restore();

  TerminalSize Size() const override { return size_; }
  TerminalSize RequestSize(int rows, int cols) override;
  std::optional<TerminalSize> TakeResize() override;
  void Present(const Screen& screen, const CursorState& cursor) override;
  void Invalidate() override { invalid_ = true; }
  int64_t NowMs() override {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  }
  bool Read(int64_t deadline_ms, InputChunk& out) override;
  void DiscardInput() override {
    if (has_input_) {
      tcflush(in_fd_, TCIFLUSH);
    }
  }
  void Tone(double frequency, int duration_ms) override;
  void SetMouseReporting(bool on) override;
  void SetMouseCursor(bool visible) override { mouse_cursor_ = visible; }
  void WriteControl(std::string_view bytes) override {
    if (open_) {
      Emit(bytes);
    }
  }
  void SetMonochrome(bool mono) override {
    mono_ = mono;
    pairs_.fill(-1);
    invalid_ = true;
  }
  int Colors() const override { return colors_; }
  TermFamily Family() const override { return family_; }

 private:
  bool SetUpTty(std::string* error);
  void SetUpSignals();
  void Emit(std::string_view s);
  // Makes this driver's curses screen the current one for the scope of a call, and gives the
  // previous one back after it (another driver may be open too, as in benchmarks).
  class Selected {
   public:
    explicit Selected(SCREEN* s) : previous_(s != nullptr ? set_term(s) : nullptr), mine_(s) {}
    ~Selected() {
      if (previous_ != nullptr && previous_ != mine_) {
        set_term(previous_);
      }
    }
    Selected(const Selected&) = delete;
    Selected& operator=(const Selected&) = delete;

   private:
    SCREEN* previous_;
    SCREEN* mine_;
  };
  void DrainSink();
  TerminalSize QuerySize() const;
  void PutCell(int row, int col, const Cell& cell);
  // The curses attributes and colour pair of a runtime attribute; `blank` when the text would
  // not be visible (same colour on same colour in monochrome).
  void Style(uint8_t attr, attr_t& a, int& pair, bool& blank);

  NcursesOptions options_;
  SCREEN* screen_ = nullptr;
  FILE* out_fp_ = nullptr;
  FILE* in_fp_ = nullptr;
  int in_fd_ = -1;
  int out_fd_ = -1;
  bool owns_fds_ = false;
  bool has_input_ = false;
  bool open_ = false;
  TerminalSize size_;
  int colors_ = 0;
  TermFamily family_ = TermFamily::kXterm;
  GlyphOutput glyphs_ = GlyphOutput::kUnicode;
  bool mono_ = false;
  bool mouse_on_ = false;
  bool mouse_cursor_ = false;
  bool invalid_ = true;
  int cursor_visible_ = -1;
  Screen sent_{1, 1};
  std::array<int, 256> pairs_{};
  struct sigaction old_actions_[std::size(kFatalSignals)]{};
  struct sigaction old_end_actions_[std::size(kEndSignals)]{};
  struct sigaction old_winch_ {};
  bool signals_set_ = false;
};

}  // namespace

namespace {

NcursesDriver* g_active = nullptr;

NcursesDriver::~NcursesDriver() {
  Restore();
  if (g_active == this) {
    g_active = nullptr;
  }
  if (screen_ != nullptr) {
    // Deleting a curses screen while another one is current stops the other one's output
    // (seen with ncurses 6.4), so a screen that is no longer current is left allocated.
    SCREEN* current = set_term(screen_);
    if (current == screen_ || current == nullptr) {
      delscreen(screen_);
    } else {
      set_term(current);
    }
  }
  if (out_fp_ != nullptr) {
    std::fclose(out_fp_);
  }
  if (in_fp_ != nullptr) {
    std::fclose(in_fp_);
  }
  if (signals_set_) {
    for (size_t i = 0; i < std::size(kFatalSignals); ++i) {
      sigaction(kFatalSignals[i], &old_actions_[i], nullptr);
    }
    for (size_t i = 0; i < std::size(kEndSignals); ++i) {
      sigaction(kEndSignals[i], &old_end_actions_[i], nullptr);
    }
    sigaction(SIGWINCH, &old_winch_, nullptr);
  }
  if (owns_fds_) {
    close(in_fd_);
    close(out_fd_);
  }
}

bool NcursesDriver::SetUpTty(std::string* error) {
  if (options_.sink) {
    out_fd_ = memfd_create("tavix-term", MFD_CLOEXEC);
    in_fd_ = open("/dev/null", O_RDONLY | O_CLOEXEC);
    owns_fds_ = true;
    if (out_fd_ < 0 || in_fd_ < 0) {
      *error = std::string("cannot make the output buffer: ") + std::strerror(errno);
      return false;
    }
  } else {
    in_fd_ = options_.in_fd;
    out_fd_ = options_.out_fd;
    if (!isatty(in_fd_) || !isatty(out_fd_)) {
      *error = "standard input and output must be a terminal";
      return false;
    }
    has_input_ = true;
    g_emergency.have_saved = tcgetattr(in_fd_, &g_emergency.saved) == 0;
    g_emergency.tty_fd = in_fd_;
  }
  out_fp_ = fdopen(dup(out_fd_), "w");
  in_fp_ = fdopen(dup(in_fd_), "r");
  if (out_fp_ == nullptr || in_fp_ == nullptr) {
    *error = std::string("cannot open the terminal streams: ") + std::strerror(errno);
    return false;
  }
  return true;
}

// Installed before curses starts, so that curses leaves these signals to us.
void NcursesDriver::SetUpSignals() {
  if (!options_.handle_signals) {
    return;
  }
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = OnFatalSignal;
  sa.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (size_t i = 0; i < std::size(kFatalSignals); ++i) {
    sigaction(kFatalSignals[i], &sa, &old_actions_[i]);
  }
  sa.sa_handler = OnEndSignal;
  sa.sa_flags = 0;  // a wait for keys is interrupted and sees the request
  for (size_t i = 0; i < std::size(kEndSignals); ++i) {
    sigaction(kEndSignals[i], &sa, &old_end_actions_[i]);
  }
  sa.sa_handler = OnWinch;
  sa.sa_flags = 0;  // a wait for keys is interrupted and sees the new size
  sigaction(SIGWINCH, &sa, &old_winch_);
  signals_set_ = true;
}

bool NcursesDriver::Open(std::string* error) {
  std::string term = TermName(options_);
  family_ = FamilyOfTerm(term);
  glyphs_ = UseLocaleFor(options_.glyphs);
  if (!SetUpTty(error)) {
    return false;
  }
  SetUpSignals();
  screen_ = newterm(term.c_str(), out_fp_, in_fp_);
  if (screen_ == nullptr) {
    *error = "unknown or unusable terminal type \"" + term + "\"";
    return false;
  }
  set_term(screen_);
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  if (has_input_) {
    // Raw bytes exactly as typed: no signals (Ctrl-C is 3), no flow control (Ctrl-S is 19),
    // CR and LF kept apart.
    struct termios t {};
    tcgetattr(in_fd_, &t);
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT);
    t.c_lflag &= ~static_cast<tcflag_t>(ISIG | ICANON | ECHO | IEXTEN);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    tcsetattr(in_fd_, TCSANOW, &t);
    def_prog_mode();
  }
  if (has_colors()) {
    start_color();
    colors_ = COLORS;
  }
  pairs_.fill(-1);
  size_ = options_.sink ? TerminalSize{options_.sink_rows, options_.sink_cols} : QuerySize();
  resize_term(size_.rows, size_.cols);
  sent_ = Screen(size_.rows, size_.cols);
  std::string restore = std::string(kMouseOff) + Cap("sgr0") + Cap("cnorm") + Cap("rmcup") + "\r\n";
  g_emergency.restore_len = std::min(restore.size(), sizeof(g_emergency.restore));
  std::memcpy(g_emergency.restore, restore.data(), g_emergency.restore_len);
  g_emergency.fd = out_fd_;
  g_emergency.armed = options_.handle_signals && has_input_ ? 1 : 0;
  open_ = true;
  g_active = this;
  static const int kHook = base::AddExitHook([] {
    if (g_active != nullptr) {
      g_active->Restore();
    }
  });
  (void)kHook;
  return true;
}

void NcursesDriver::Restore() {
  if (!open_) {
    return;
  }
  Selected selected(screen_);
  open_ = false;
  g_emergency.armed = 0;
  if (mouse_on_) {
    Emit(kMouseOff);
    mouse_on_ = false;
  }
  curs_set(1);
  endwin();
  DrainSink();
  if (has_input_ && g_emergency.have_saved) {
    tcsetattr(in_fd_, TCSANOW, &g_emergency.saved);
  }
}

void NcursesDriver::Emit(std::string_view s) {
  WriteAll(out_fd_, s);
  DrainSink();
}

// With a sink the output went to an in-memory file: hand it over and empty the file.
void NcursesDriver::DrainSink() {
  if (!options_.sink) {
    return;
  }
  std::fflush(out_fp_);
  off_t end = lseek(out_fd_, 0, SEEK_CUR);
  if (end <= 0) {
    return;
  }
  std::string buf(static_cast<size_t>(end), '\0');
  ssize_t n = pread(out_fd_, buf.data(), buf.size(), 0);
  buf.resize(n > 0 ? static_cast<size_t>(n) : 0);
  if (ftruncate(out_fd_, 0) != 0) {
    return;
  }
  lseek(out_fd_, 0, SEEK_SET);
  options_.sink(buf);
}

TerminalSize NcursesDriver::QuerySize() const {
  struct winsize ws {};
  if (ioctl(out_fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    return {ws.ws_row, ws.ws_col};
  }
  return {LINES, COLS};
}

TerminalSize NcursesDriver::RequestSize(int rows, int cols) {
  TerminalSize want{rows, cols};
  if (!has_input_) {
    size_ = want;
  } else {
    if (QuerySize() != want) {
      // xterm's window-size request; terminals that ignore it keep their size.
      Emit("\x1b[8;" + std::to_string(rows) + ";" + std::to_string(cols) + "t");
      for (int i = 0; i < 15 && QuerySize() != want; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
    g_winch = 0;
    size_ = QuerySize();
  }
  Selected selected(screen_);
  resize_term(size_.rows, size_.cols);
  invalid_ = true;
  return size_;
}

std::optional<TerminalSize> NcursesDriver::TakeResize() {
  if (!g_winch || !has_input_) {
    return std::nullopt;
  }
  g_winch = 0;
  TerminalSize now = QuerySize();
  if (now == size_) {
    return std::nullopt;
  }
  size_ = now;
  Selected selected(screen_);
  resize_term(now.rows, now.cols);
  invalid_ = true;
  return now;
}

void NcursesDriver::Style(uint8_t attr, attr_t& a, int& pair, bool& blank) {
  int fg = attr & 15;
  int bg = ((attr >> 4) & 7) | ((attr & 0x80) ? 8 : 0);
  a = A_NORMAL;
  pair = 0;
  blank = false;
  if (mono_ || colors_ < 8) {
    const MonoStyle m = MonoStyleOf(attr);
    blank = m.hidden;
    a = (m.reverse ? A_REVERSE : A_NORMAL) | (m.bold ? A_BOLD : A_NORMAL) |
        (m.underline ? A_UNDERLINE : A_NORMAL);
    return;
  }
  int f, b;
  if (colors_ >= 256) {
    f = kVga256[fg];
    b = kVga256[bg];
  } else if (colors_ >= 16) {
    f = kAnsi[fg & 7] + ((fg & 8) ? 8 : 0);
    b = kAnsi[bg & 7] + ((bg & 8) ? 8 : 0);
  } else {
    // Eight colours: intensity as bold, the bright background as blink.
    f = kAnsi[fg & 7];
    b = kAnsi[bg & 7];
    a = ((fg & 8) ? A_BOLD : A_NORMAL) | ((bg & 8) ? A_BLINK : A_NORMAL);
  }
  if (pairs_[attr] < 0) {
    pairs_[attr] = std::max(alloc_pair(f, b), 0);
  }
  pair = pairs_[attr];
}

void NcursesDriver::PutCell(int row, int col, const Cell& cell) {
  attr_t a;
  int pair;
  bool blank;
  Style(cell.attr, a, pair, blank);
  char32_t cp = blank ? U' ' : base::DisplayGlyph(base::CodePageByOrdinal(cell.page), cell.ch);
  if (glyphs_ == GlyphOutput::kAscii && cp >= 0x80 && !Encodable(static_cast<wchar_t>(cp))) {
    const StandIn stand_in = StandInFor(cp);
    if (stand_in.acs != 0) {
      a |= A_ALTCHARSET;  // curses shows its own plain character where terminfo has none
      cp = static_cast<unsigned char>(stand_in.acs);
    } else {
      cp = static_cast<unsigned char>(stand_in.ascii);
    }
  }
  wchar_t wc[2] = {static_cast<wchar_t>(cp), L'\0'};
  cchar_t cc;
  setcchar(&cc, wc, a, 0, &pair);
  mvwadd_wch(stdscr, row, col, &cc);
}

void NcursesDriver::Present(const Screen& screen, const CursorState& cursor) {
  if (!open_) {
    return;
  }
  if (screen.rows() != sent_.rows() || screen.cols() != sent_.cols()) {
    sent_ = Screen(screen.rows(), screen.cols());
    invalid_ = true;
  }
  Selected selected(screen_);
  bool full = std::exchange(invalid_, false);
  if (full) {
    werase(stdscr);  // cells past the screen, on a larger terminal, show nothing old
  }
  for (int r = 0; r < screen.rows(); ++r) {
    for (int c = 0; c < screen.cols(); ++c) {
      const Cell& cell = screen.at(r, c);
      if (full || !(cell == sent_.at(r, c))) {
        PutCell(r, c, cell);
        sent_.Set(r, c, cell);
      }
    }
  }
  if (full) {
    clearok(curscr, TRUE);
  }
  int visible = cursor.shape != 0 && cursor.row >= 0 && cursor.row < size_.rows &&
                cursor.col >= 0 && cursor.col < size_.cols;
  if (visible != cursor_visible_) {
    curs_set(visible);
    cursor_visible_ = visible;
  }
  if (visible) {
    wmove(stdscr, cursor.row, cursor.col);
  }
  wnoutrefresh(stdscr);
  doupdate();
  DrainSink();
}

bool NcursesDriver::Read(int64_t deadline_ms, InputChunk& out) {
  if (!open_ || !has_input_) {
    return false;
  }
  char buf[4096];
  while (true) {
    EndWhenRequested();
    int timeout = -1;
    if (deadline_ms != kForever) {
      int64_t left = deadline_ms - NowMs();
      timeout = left <= 0 ? 0 : static_cast<int>(std::min<int64_t>(left, 1 << 30));
    }
    struct pollfd p {
      in_fd_, POLLIN, 0
    };
    int r = poll(&p, 1, timeout);
    if (r < 0) {
      if (errno == EINTR && !g_winch) {
        continue;
      }
      return false;
    }
    if (r == 0) {
      return false;
    }
    ssize_t n = read(in_fd_, buf, sizeof buf);
    if (n > 0) {
      out.bytes.append(buf, static_cast<size_t>(n));
      return true;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
      continue;
    }
    base::Quit(1);  // end of input: the terminal is gone
  }
}

void NcursesDriver::Tone(double /*frequency*/, int duration_ms) {
  if (!open_) {
    return;
  }
  Selected selected(screen_);
  beep();
  DrainSink();
  if (duration_ms > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(duration_ms));
  }
}

void NcursesDriver::SetMouseReporting(bool on) {
  if (open_ && on != mouse_on_) {
    Emit(on ? kMouseOn : kMouseOff);
    mouse_on_ = on;
  }
}

}  // namespace

std::unique_ptr<Driver> MakeNcursesDriver(const NcursesOptions& options, std::string* error) {
  auto driver = std::make_unique<NcursesDriver>(options);
  std::string ignored;
  if (!driver->Open(error != nullptr ? error : &ignored)) {
    return nullptr;
  }
  return driver;
}

bool NoColorRequested() {
  const char* v = std::getenv("NO_COLOR");
  return v != nullptr && *v != '\0';
}

}  // namespace tavix::rt::term
