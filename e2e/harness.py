"""End-to-end harness: runs a program in a detached tmux session of exactly 132 x 53 cells,
on a tmux server of its own (-L socket), sends keys by name, reads the screen as text, waits
for texts, and reads the program's exit code. The session is always killed at the end.

Python 3 standard library only. Typical use:

    with Session([probe]) as s:
        s.wait_for("TAVIX term probe")
        s.send("F10")
        s.wait_for("[KEY#1=-9]")
        s.send("Esc")
        assert s.exit_code() == 0
"""

import argparse
import os
import re
import shlex
import shutil
import subprocess
import tempfile
import time

WIDTH = 132
HEIGHT = 53

# Key names of the tests -> tmux key names.
_KEYS = {
    "Enter": "Enter", "Esc": "Escape", "Tab": "Tab", "Shift-Tab": "BTab",
    "Backspace": "BSpace", "Space": "Space",
    "Up": "Up", "Down": "Down", "Left": "Left", "Right": "Right",
    "PgUp": "PPage", "PgDn": "NPage", "Home": "Home", "End": "End",
    "Ins": "IC", "Del": "DC",
}
_MODIFIERS = {"Alt": "M", "Ctrl": "C", "Shift": "S"}


def tmux_key(name):
    """The tmux name of a key: "F1".."F12", "Alt-x", "Ctrl-x", "Ctrl-Home", "Ctrl-PgDn" ..."""
    if name in _KEYS:
        return _KEYS[name]
    if name.startswith("F") and name[1:].isdigit():
        return name
    for prefix, tmux_prefix in _MODIFIERS.items():
        if name.startswith(prefix + "-") and len(name) > len(prefix) + 1:
            return tmux_prefix + "-" + tmux_key(name[len(prefix) + 1:])
    if len(name) == 1:
        return name
    raise ValueError("unknown key name: " + name)


def _terminal_type():
    """tmux-256color when this machine has its terminfo entry, else screen-256color."""
    try:
        ok = subprocess.run(["infocmp", "tmux-256color"], capture_output=True).returncode == 0
    except OSError:
        ok = False
    return "tmux-256color" if ok else "screen-256color"


_SGR = re.compile(r"\x1b\[([0-9;]*)m")


def _styled_cells(line):
    """Cells of one `capture-pane -e` line: SGR sequences set the style of what follows."""
    fg, bg, bold, underline, reverse = None, None, False, False, False
    cells = []
    pos = 0
    while pos < len(line):
        m = _SGR.match(line, pos)
        if m:
            params = [int(p) if p else 0 for p in m.group(1).split(";")]
            i = 0
            while i < len(params):
                p = params[i]
                if p == 0:
                    fg, bg, bold, underline, reverse = None, None, False, False, False
                elif p == 1:
                    bold = True
                elif p == 22:
                    bold = False
                elif p in (4, 24):
                    underline = p == 4
                elif p in (7, 27):
                    reverse = p == 7
                elif 30 <= p <= 37 or 90 <= p <= 97:
                    fg = p
                elif p == 39:
                    fg = None
                elif 40 <= p <= 47 or 100 <= p <= 107:
                    bg = p
                elif p == 49:
                    bg = None
                elif p in (38, 48) and i + 1 < len(params):
                    # 256-colour or RGB form: keep the whole value as the colour
                    n = 3 if params[i + 1] == 5 else 5
                    value = tuple(params[i:i + n])
                    if p == 38:
                        fg = value
                    else:
                        bg = value
                    i += n - 1
                i += 1
            pos = m.end()
            continue
        cells.append((line[pos], (fg, bg, bold, underline, reverse)))
        pos += 1
    return cells


class Session:
    """One program in one tmux session on a private tmux server."""

    _count = 0

    def __init__(self, command, cwd=None, env=None, width=WIDTH, height=HEIGHT):
        Session._count += 1
        self.socket = "tavix-e2e-%d-%d" % (os.getpid(), Session._count)
        self.dir = tempfile.mkdtemp(prefix="tavix-e2e-")
        self.exit_file = os.path.join(self.dir, "exit-code")
        self.env = dict(os.environ)
        if self.env.get("TERM", "") in ("", "dumb"):
            self.env["TERM"] = "xterm-256color"  # tmux needs one, even detached
        self.env["LANG"] = "C.UTF-8"
        self.env.pop("LC_ALL", None)
        self.env.pop("TMUX", None)
        self.env.update(env or {})
        conf = os.path.join(self.dir, "tmux.conf")
        with open(conf, "w") as f:
            f.write("set -g default-terminal %s\n" % _terminal_type())
            f.write("set -g status off\nset -g remain-on-exit on\nset -g history-limit 0\n")
            f.write("set -g escape-time 0\n")
        inner = "%s; echo $? > %s" % (shlex.join(command), shlex.quote(self.exit_file))
        self._tmux("-f", conf, "new-session", "-d", "-s", "main", "-x", str(width),
                   "-y", str(height), "-c", cwd or os.getcwd(), "sh", "-c", inner)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def _tmux(self, *args, check=True):
        r = subprocess.run(["tmux", "-u", "-L", self.socket] + list(args), env=self.env,
                           capture_output=True, text=True)
        if check and r.returncode != 0:
            raise RuntimeError("tmux %s failed: %s" % (" ".join(args), r.stderr.strip()))
        return r.stdout

    def send(self, *keys):
        """Sends keys by name (see tmux_key), one after the other."""
        for k in keys:
            self._tmux("send-keys", "-t", "main", tmux_key(k))

    def type(self, text):
        """Sends text literally (UTF-8)."""
        self._tmux("send-keys", "-t", "main", "-l", text)

    def screen(self):
        """The visible screen as a list of HEIGHT lines of text."""
        out = self._tmux("capture-pane", "-p", "-t", "main")
        return out.split("\n")[:-1] if out.endswith("\n") else out.split("\n")

    def text(self):
        return "\n".join(self.screen())

    def styled_screen(self):
        """The visible screen as HEIGHT rows of cells, each a (character, style) pair; style is
        (foreground, background, bold, underline, reverse) as tmux reports them (None for the
        default colour)."""
        out = self._tmux("capture-pane", "-e", "-p", "-t", "main")
        rows = []
        for line in out.split("\n")[:HEIGHT]:
            rows.append(_styled_cells(line))
        return rows

    def bell_rung(self):
        """Whether the program has rung the terminal's bell since the session started."""
        flag = self._tmux("display-message", "-p", "-t", "main", "#{window_bell_flag}")
        return flag.strip() == "1"

    def size(self):
        """(columns, rows) of the pane."""
        w, h = self._tmux("display-message", "-p", "-t", "main",
                          "#{pane_width} #{pane_height}").split()
        return int(w), int(h)

    def resize(self, width, height):
        """Resizes the tmux window (the program gets SIGWINCH)."""
        self._tmux("resize-window", "-t", "main", "-x", str(width), "-y", str(height))

    def tmux_format(self, fmt):
        """A tmux format of the pane, such as "#{alternate_on}" or "#{cursor_flag}"."""
        return self._tmux("display-message", "-p", "-t", "main", fmt).strip()

    def program_pid(self):
        """Process id of the program (the child of the pane's shell), or None."""
        shell = self._tmux("display-message", "-p", "-t", "main", "#{pane_pid}").strip()
        try:
            with open("/proc/%s/task/%s/children" % (shell, shell)) as f:
                children = f.read().split()
        except OSError:
            return None
        return int(children[0]) if children else None

    def wait_for(self, text, timeout=10.0):
        """Waits until `text` shows on the screen and the screen has stopped changing (a
        drawing still under way is not returned half done); returns the screen lines.
        Raises TimeoutError with the last screen when the text does not show."""
        end = time.monotonic() + timeout
        while True:
            lines = self.screen()
            if any(text in line for line in lines):
                return self._settled(lines, min(end, time.monotonic() + 2.0))
            if time.monotonic() > end:
                raise TimeoutError("%r not shown within %.1f s; screen:\n%s"
                                   % (text, timeout, "\n".join(lines)))
            time.sleep(0.05)

    def wait_gone(self, text, timeout=10.0):
        """Waits until `text` no longer shows on the screen. Raises TimeoutError with the
        screen when it stays."""
        end = time.monotonic() + timeout
        while any(text in line for line in self.screen()):
            if time.monotonic() > end:
                raise TimeoutError("%r still shown after %.1f s; screen:\n%s"
                                   % (text, timeout, self.text()))
            time.sleep(0.05)

    def _settled(self, lines, end):
        """The screen once two captures 50 ms apart agree (or at `end`)."""
        while time.monotonic() < end:
            time.sleep(0.05)
            again = self.screen()
            if again == lines:
                break
            lines = again
        return lines

    def exit_code(self, timeout=10.0):
        """The program's exit code, once it has ended."""
        end = time.monotonic() + timeout
        while not os.path.exists(self.exit_file) or os.path.getsize(self.exit_file) == 0:
            if time.monotonic() > end:
                raise TimeoutError("the program did not end within %.1f s; screen:\n%s"
                                   % (timeout, self.text()))
            time.sleep(0.05)
        with open(self.exit_file) as f:
            return int(f.read().strip())

    def close(self):
        self._tmux("kill-server", check=False)
        shutil.rmtree(self.dir, ignore_errors=True)


def run_tool(tavix_db, cwd, *args):
    """Runs tavix-db with `args` in `cwd`; the finished process, output as text."""
    return subprocess.run([tavix_db] + list(args), cwd=cwd, capture_output=True, text=True,
                          timeout=60)


def parse_args(argv=None):
    """The arguments CTest passes to every e2e test."""
    p = argparse.ArgumentParser()
    p.add_argument("--tavix")
    p.add_argument("--tavix-db")
    p.add_argument("--source")
    p.add_argument("--probe")
    p.add_argument("--ui-probe")
    args, _ = p.parse_known_args(argv)
    return args
