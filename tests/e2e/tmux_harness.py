"""Drives the built program in a real terminal emulator: a private tmux server per session.

    with TmuxSession(width=80, height=25) as tmux:
        tmux.start(program, workdir)
        tmux.wait_for_text("USE <CURSOR>")
        tmux.send_keys("Down")
        screen = tmux.capture()          # text and colours of every cell
        rc = tmux.wait_for_exit()

Every journey runs twice: straight in tmux, and in GNU screen (TERM=screen, which lacks bce
and has 8 colours) inside tmux, which captures what screen shows. Every session has its own
server socket and folder, so journeys never meet the user's tmux or each other and run side by
side, and the server is killed when the `with` block ends, whether an assertion failed or not.
A journey waits for what the screen shows, or for the program to have read keys that show
nothing, never for a fixed time: a busy machine only makes it slower. The
program runs in `sh -c`; when it ends the shell records its exit status and `stty -a` of the
terminal it left, then sleeps, so the pane keeps showing what the program left on it. The
program's standard error goes to a file (`run.stderr()`), so the pane shows only its screen.
"""

import argparse
import contextlib
import io
import multiprocessing
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback
import uuid

DEFAULT_TIMEOUT = 10.0
POLL_INTERVAL = 0.02
# How long the program waits after an Esc for the rest of a sequence, with a margin.
LONE_ESC_SECONDS = 0.06


class JourneyError(AssertionError):
    """A journey's expectation failed; the message carries the screen as it stood."""


class JourneySkipped(Exception):
    """A journey that cannot run here (it needs root, or what this system does not allow); the
    message says why, and ctest reports the test as skipped by its exit code."""


SKIP_EXIT_CODE = 77  # tests/e2e/journeys.cmake registers it as ctest's SKIP_RETURN_CODE


# The 16 colours as the VGA shows them, in CGA order, as 24-bit values.
VGA_RGB = [
    (0x00, 0x00, 0x00), (0x00, 0x00, 0xAA), (0x00, 0xAA, 0x00), (0x00, 0xAA, 0xAA),
    (0xAA, 0x00, 0x00), (0xAA, 0x00, 0xAA), (0xAA, 0x55, 0x00), (0xAA, 0xAA, 0xAA),
    (0x55, 0x55, 0x55), (0x55, 0x55, 0xFF), (0x55, 0xFF, 0x55), (0x55, 0xFF, 0xFF),
    (0xFF, 0x55, 0x55), (0xFF, 0x55, 0xFF), (0xFF, 0xFF, 0x55), (0xFF, 0xFF, 0xFF),
]


# xterm's colours 16-255, and 0-15 as the VGA shows them, in ANSI order: tmux reports a palette
# colour by its number, which is turned into its colour here so that journeys compare colours
# whatever the terminal's depth.
ANSI_RGB = [VGA_RGB[(n & 0b1010) | ((n & 1) << 2) | ((n & 4) >> 2)] for n in range(16)]
_CUBE = [0, 95, 135, 175, 215, 255]


def palette_rgb(n):
    if n < 16:
        return ANSI_RGB[n]
    if n >= 232:
        v = 8 + 10 * (n - 232)
        return (v, v, v)
    n -= 16
    return (_CUBE[n // 36], _CUBE[n // 6 % 6], _CUBE[n % 6])


class Cell:
    """One character cell: its text and its colours as tmux reports them.

    fg and bg are None for the terminal's default, else an (r, g, b) tuple: a palette colour as
    xterm's 256 show it, with 0-15 as the VGA's colours. attrs holds the names of the other SGR attributes set.
    """

    __slots__ = ("char", "fg", "bg", "attrs")

    def __init__(self, char=" ", fg=None, bg=None, attrs=frozenset()):
        self.char, self.fg, self.bg, self.attrs = char, fg, bg, attrs

    def __repr__(self):
        return f"Cell({self.char!r}, fg={self.fg}, bg={self.bg}, attrs={sorted(self.attrs)})"


_ATTR_ON = {1: "bold", 2: "dim", 3: "italic", 4: "underline", 5: "blink", 7: "reverse",
            8: "hidden", 9: "strike"}
_ATTR_OFF = {22: ("bold", "dim"), 23: ("italic",), 24: ("underline",), 25: ("blink",),
             27: ("reverse",), 28: ("hidden",), 29: ("strike",)}
# The VT100 line-drawing set, for the letters a program may use.
_LINE_DRAWING = dict(zip("qxlkmjtuwvna0fgyz{}`~+,-.h",
                         "─│┌┐└┘├┤┬┴┼▒█°±≤≥π£◆·→←↑↓░"))
_SGR = re.compile(r"\x1b\[([0-9;:]*)m")
_OTHER_ESCAPE = re.compile(r"\x1b(\[[0-9;?]*[A-Za-z@`]|[^\[])")


class Screen:
    """What a pane shows: rows of cells, addressed 1-based by column and row as the program does."""

    def __init__(self, rows):
        self.rows = rows

    @property
    def height(self):
        return len(self.rows)

    def cell(self, column, row):
        line = self.rows[row - 1]
        return line[column - 1] if column <= len(line) else Cell()

    def text(self, row, column=1, length=None):
        """The text of a row from a column on (the whole rest of the row without a length)."""
        line = self.rows[row - 1]
        end = len(line) if length is None else column - 1 + length
        chars = [c.char for c in line[column - 1:end]]
        if length is not None:
            chars += [" "] * (length - len(chars))
        return "".join(chars)

    def lines(self):
        return [self.text(r).rstrip() for r in range(1, self.height + 1)]

    def find(self, needle):
        """(column, row) of the first occurrence of a text, or None."""
        for r in range(1, self.height + 1):
            i = self.text(r).find(needle)
            if i >= 0:
                return i + 1, r
        return None

    def dump(self):
        return "\n".join(f"{r:2}|{line}" for r, line in enumerate(self.lines(), 1))

    @staticmethod
    def parse(lines):
        """Cells from `capture-pane -p -e -N` output lines.

        tmux sends an attribute only where it differs from the cell before, across line ends
        too, so the colours carry over from one line to the next.
        """
        rows = []
        fg = bg = None
        attrs = set()
        line_drawing = False
        for raw in lines:
            cells = []
            pos = 0
            while pos < len(raw):
                # tmux shows cells of the line-drawing set between SO and SI.
                if raw[pos] in "\x0e\x0f":
                    line_drawing = raw[pos] == "\x0e"
                    pos += 1
                    continue
                m = _SGR.match(raw, pos)
                if m:
                    fg, bg, attrs = _apply_sgr(m.group(1), fg, bg, attrs)
                    pos = m.end()
                    continue
                m = _OTHER_ESCAPE.match(raw, pos)
                if m:  # tmux emits only SGR; anything else is skipped, not shown
                    pos = m.end()
                    continue
                char = _LINE_DRAWING.get(raw[pos], raw[pos]) if line_drawing else raw[pos]
                cells.append(Cell(char, fg, bg, frozenset(attrs)))
                pos += 1
            rows.append(cells)
        return Screen(rows)


def _apply_sgr(params, fg, bg, attrs):
    codes = [int(p) if p else 0 for p in re.split(r"[;:]", params)] if params else [0]
    attrs = set(attrs)
    i = 0
    while i < len(codes):
        c = codes[i]
        if c == 0:
            fg = bg = None
            attrs = set()
        elif c in _ATTR_ON:
            attrs.add(_ATTR_ON[c])
        elif c in _ATTR_OFF:
            attrs -= set(_ATTR_OFF[c])
        elif 30 <= c <= 37:
            fg = palette_rgb(c - 30)
        elif 90 <= c <= 97:
            fg = palette_rgb(c - 90 + 8)
        elif 40 <= c <= 47:
            bg = palette_rgb(c - 40)
        elif 100 <= c <= 107:
            bg = palette_rgb(c - 100 + 8)
        elif c == 39:
            fg = None
        elif c == 49:
            bg = None
        elif c in (38, 48) and i + 1 < len(codes):
            if codes[i + 1] == 5 and i + 2 < len(codes):
                colour = palette_rgb(codes[i + 2])
                i += 2
            elif codes[i + 1] == 2 and i + 4 < len(codes):
                colour = tuple(codes[i + 2:i + 5])
                i += 4
            else:
                colour = None
                i += 1
            if c == 38:
                fg = colour
            else:
                bg = colour
        i += 1
    return fg, bg, attrs


class ProgramRun:
    """Files the shell around the program leaves behind: exit status and terminal modes."""

    def __init__(self, folder):
        self.folder = folder

    def path(self, name):
        return os.path.join(self.folder, name)

    def finished(self):
        return os.path.exists(self.path("done"))

    def exit_code(self):
        with open(self.path("rc")) as f:
            return int(f.read().strip())

    def stderr(self):
        with open(self.path("stderr"), encoding="utf-8", errors="replace") as f:
            return f.read()

    def stty_after(self):
        with open(self.path("stty-after")) as f:
            return f.read()

    def wire(self):
        """Every byte the program wrote to its terminal, where start() was asked to record."""
        with open(self.path("wire"), "rb") as f:
            return f.read()


class TmuxSession:
    """A private tmux server with one window of the given size.

    With inner="screen" the program runs in GNU screen inside that window; run_journeys sets
    the default for every session of a run.
    """

    default_inner = None

    def __init__(self, width=80, height=25, term="xterm-256color", colorterm="truecolor",
                 inner=None):
        self.inner = inner if inner is not None else TmuxSession.default_inner
        self.width, self.height = width, height
        self.term, self.colorterm = term, colorterm
        self.socket = f"bulleteer-e2e-{os.getpid()}-{uuid.uuid4().hex[:8]}"
        self.scratch = tempfile.mkdtemp(prefix="bulleteer-e2e-")
        self.target = "main"
        self.run = None
        self._started = False

    # -- lifetime -------------------------------------------------------------------------

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def close(self):
        if self._started:
            socket_path = self._tmux_output("display", "-p", "#{socket_path}", check=False).strip()
            self._tmux("kill-server", check=False)
            if socket_path and os.path.exists(socket_path):
                os.unlink(socket_path)
            self._started = False
        _open_up(self.scratch)
        shutil.rmtree(self.scratch, ignore_errors=True)

    def program_for(self, program, other_user):
        """The program to hand to another user: a copy in this session's folder, which that user
        can reach wherever the build is (a clone in root's home of mode 0700, say)."""
        if not other_user:
            return program
        os.chmod(self.scratch, 0o711)
        copy = os.path.join(self.scratch, "bin", os.path.basename(program))
        os.makedirs(os.path.dirname(copy), exist_ok=True)
        os.chmod(os.path.dirname(copy), 0o755)
        if not os.path.exists(copy):
            shutil.copy2(program, copy)
            os.chmod(copy, 0o755)
        return copy

    def tmux(self, *args, check=True):
        """Any tmux command on this session's server; its standard output."""
        return self._tmux_output(*args, check=check)

    def _base(self):
        return ["tmux", "-u", "-L", self.socket, "-f", self._config()]

    def _config(self):
        path = os.path.join(self.scratch, "tmux.conf")
        if not os.path.exists(path):
            with open(path, "w") as f:
                # No Esc held back by tmux; the program's own timeout is what is under test.
                f.write("set -g escape-time 0\n")
                f.write(f"set -g default-terminal {self.term}\n")
                f.write("set -g status off\n")
                f.write("set -g history-limit 0\n")
        return path

    def _env(self):
        env = dict(os.environ)
        env.pop("TMUX", None)
        env["LC_ALL"] = "C.UTF-8"
        return env

    def _tmux(self, *args, check=True):
        return subprocess.run(self._base() + list(args), env=self._env(), check=check,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=10)

    def _tmux_output(self, *args, check=True):
        r = subprocess.run(self._base() + list(args), env=self._env(), check=check,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=10)
        return r.stdout.decode("utf-8", errors="replace")

    # -- running the program --------------------------------------------------------------

    def start(self, command, cwd, before="", env=None, job_control=False, record=False):
        """Starts `command` (a list of arguments) in cwd inside the pane.

        `before` is shell text run first in the same pane (for example lines the shell prints
        before the program starts). env adds variables; TERM comes from tmux and COLORTERM from
        this session's setting.

        With job_control the shell runs the program as a job of its own, as an interactive
        shell does, so that it can be stopped: when it stops, the shell records its status and
        `stty -a` ("stop-rc", "stty-stopped", then "stopped"), waits for continue_job(), then
        brings it back with `fg`.

        With record the program runs under `script`, which keeps every byte it writes to the
        terminal (`run.wire()`); the shell's child is then `script`, not the program.
        """
        run_folder = tempfile.mkdtemp(prefix="run-", dir=self.scratch)
        self.run = ProgramRun(run_folder)
        q = shlex.quote
        exports = []
        if self.colorterm:
            exports.append(f"export COLORTERM={q(self.colorterm)}")
        else:
            exports.append("unset COLORTERM")
        for key, value in (env or {}).items():
            exports.append(f"export {key}={q(value)}")
        stop = []
        if job_control:
            stop = [f"echo $? > {q(self.run.path('stop-rc'))}",
                    f"stty -a > {q(self.run.path('stty-stopped'))}",
                    f"touch {q(self.run.path('stopped'))}",
                    f"while [ ! -e {q(self.run.path('continue'))} ]; do sleep 0.05; done",
                    "fg >/dev/null"]
        script = "; ".join(exports + ["set -m"] * job_control + [
            f"cd {q(cwd)}",
            f"echo $$ > {q(self.run.path('shell-pid'))}",
            before.strip() or ":",
            # The program's standard error goes to a file, and with it the shell's report of a
            # death by signal ("Terminated"), which dash writes there too.
            self._program_line(command, record),
        ] + stop + [
            f"echo $? > {q(self.run.path('rc'))}",
            f"stty -a > {q(self.run.path('stty-after'))}",
            f"touch {q(self.run.path('done'))}",
            "exec sleep 86400",
        ])
        if self.inner == "screen":
            script = self._in_screen(script)
        self._tmux("new-session", "-d", "-s", self.target, "-x", str(self.width),
                   "-y", str(self.height), "sh", "-c", script)
        self._started = True
        return self.run

    def _program_line(self, command, record):
        q = shlex.quote
        line = " ".join(q(c) for c in command) + f" 2>{q(self.run.path('stderr'))}"
        if not record:
            return line
        return f"script -q -f -e -c {q(line)} {q(self.run.path('wire'))}"

    def _in_screen(self, script):
        """The pane's command that runs script in a GNU screen of its own."""
        folder = os.path.join(self.scratch, "screen")
        os.makedirs(folder, mode=0o700, exist_ok=True)
        os.chmod(folder, 0o700)
        rc = os.path.join(self.scratch, "screenrc")
        with open(rc, "w") as f:
            # TERM=screen: no bce, 8 colours. No Esc held back, no messages over the screen. No
            # detaching when tmux's server goes: the session and its program end with it.
            f.write("startup_message off\nterm screen\nmaptimeout 0\nmsgwait 0\nautodetach off\n"
                    "defscrollback 0\naltscreen off\nhardstatus off\n")
        q = shlex.quote
        # screen would choose screen.$TERM where that entry exists; the plain entry is the one
        # without bce and with 8 colours.
        script = "export TERM=screen; " + script
        return (f"export SCREENDIR={q(folder)}; exec screen -q -c {q(rc)} "
                f"-S bulleteer-e2e sh -c {q(script)}")

    def program_pid(self, timeout=DEFAULT_TIMEOUT):
        """The pid of the program: the child of the pane's shell."""
        shell_pid = self.wait_until(lambda: _read_int(self.run.path("shell-pid")), timeout,
                                    "the pane's shell to start")

        def child():
            for entry in os.listdir("/proc"):
                if not entry.isdigit():
                    continue
                try:
                    with open(f"/proc/{entry}/stat") as f:
                        stat = f.read()
                except OSError:
                    continue
                fields = stat[stat.rfind(")") + 2:].split()
                if int(fields[1]) == shell_pid:
                    return int(entry)
            return None

        return self.wait_until(child, timeout, "the program to start")

    def bytes_read(self):
        """How many bytes the program has read so far: while it waits for keys, only keys."""
        return _read_chars(self.program_pid())

    def wait_for_keys_taken(self, before, count, timeout=DEFAULT_TIMEOUT):
        """Waits until the program has read `count` bytes more than `before` (from bytes_read)
        and sleeps again, having drawn what they led to: keys whose effect shows nothing are
        waited for this way, as a screen state cannot tell that they arrived."""
        pid = self.program_pid()
        self.wait_until(lambda: _read_chars(pid) >= before + count, timeout,
                        f"the program to read {count} bytes of keys")
        self.wait_until(lambda: _sleeping(pid), timeout, "the program to wait for keys again")

    def send_escape(self, timeout=DEFAULT_TIMEOUT):
        """Sends a lone Esc and waits until the program has read it and its lone-Esc wait is
        over, so that the next key is a key of its own and not part of an Alt key."""
        before = self.bytes_read()
        self.send_keys("Escape")
        self.wait_for_keys_taken(before, 1, timeout)
        # The wait runs from the moment the program read the Esc, which lies before the moment
        # seen here: from now on any byte reaches it after the wait.
        time.sleep(LONE_ESC_SECONDS)

    def signal_program(self, sig=signal.SIGTERM):
        os.kill(self.program_pid(), sig)

    def wait_for_stop(self, timeout=DEFAULT_TIMEOUT):
        """The shell's status for the stopped job; its `stty -a` is in run.path("stty-stopped")."""
        self.wait_until(lambda: os.path.exists(self.run.path("stopped")), timeout,
                        "the program to stop")
        with open(self.run.path("stop-rc")) as f:
            return int(f.read().strip())

    def continue_job(self):
        open(self.run.path("continue"), "w").close()

    def wait_for_exit(self, timeout=DEFAULT_TIMEOUT):
        """The program's exit status, as the shell reports it (128 + n for signal n)."""
        self.wait_until(self.run.finished, timeout, "the program to end")
        return self.run.exit_code()

    # -- keys -----------------------------------------------------------------------------

    def send_keys(self, *keys):
        """Named keys as tmux knows them: Down, Up, Enter, Escape, C-c, F1, ..."""
        self._tmux("send-keys", "-t", self.target, *keys)

    def send_literal(self, text):
        self._tmux("send-keys", "-t", self.target, "-l", text)

    def resize(self, width, height):
        self._tmux("resize-window", "-t", self.target, "-x", str(width), "-y", str(height))
        self.width, self.height = width, height

    # -- what the pane shows --------------------------------------------------------------

    def capture(self):
        out = self._tmux_output("capture-pane", "-p", "-e", "-N", "-t", self.target)
        lines = out.split("\n")
        if lines and lines[-1] == "":
            lines.pop()
        return Screen.parse(lines)

    def cursor(self):
        """(column, row, visible) of the pane's cursor, 1-based."""
        out = self._tmux_output("display", "-p", "-t", self.target,
                                "#{cursor_x},#{cursor_y},#{cursor_flag}")
        x, y, flag = out.strip().split(",")
        return int(x) + 1, int(y) + 1, flag == "1"

    def wait_until(self, predicate, timeout=DEFAULT_TIMEOUT, what="a condition"):
        """Polls predicate until it gives a true value, which is returned."""
        deadline = time.monotonic() + timeout
        while True:
            value = predicate()
            if value:
                return value
            if time.monotonic() > deadline:
                raise JourneyError(f"timed out after {timeout} s waiting for {what}\n"
                                   f"{self._screen_for_message()}")
            time.sleep(POLL_INTERVAL)

    def wait_for_text(self, text, timeout=DEFAULT_TIMEOUT, row=None, column=None):
        """Waits until text shows (at a row and column if given); the screen that showed it."""

        def shown():
            screen = self.capture()
            if row is None:
                return screen if screen.find(text) else None
            start = column or 1
            line = screen.text(row, start, len(text) if column else None)
            return screen if (line == text if column else text in line) else None

        where = f" on row {row}" if row else ""
        where += f" at column {column}" if column else ""
        return self.wait_until(shown, timeout, f"{text!r}{where}")

    def _screen_for_message(self):
        try:
            return "screen:\n" + self.capture().dump()
        except Exception as e:  # the server may be gone already
            return f"(no screen: {e})"

    def fail(self, message):
        raise JourneyError(f"{message}\n{self._screen_for_message()}")


def _open_up(folder):
    """Gives back search, read and write on every folder below folder (a journey may have left
    them at 0333 or 000), so that a user other than root can remove them too."""
    try:
        os.chmod(folder, 0o700)
        entries = list(os.scandir(folder))
    except OSError:
        return
    for entry in entries:
        if entry.is_dir(follow_symlinks=False):
            _open_up(entry.path)


def _read_chars(pid):
    """The bytes a process has read, from /proc (0 once it is gone)."""
    try:
        with open(f"/proc/{pid}/io") as f:
            for line in f:
                if line.startswith("rchar:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def _sleeping(pid):
    """Whether a process sleeps (or is gone): not running and not about to."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            stat = f.read()
    except OSError:
        return True
    return stat[stat.rfind(")") + 2:].split()[0] in ("S", "Z", "X")


def _read_int(path):
    try:
        with open(path) as f:
            return int(f.read().strip())
    except (OSError, ValueError):
        return None


SANE_MODES = ("icanon", "echo", "isig", "icrnl", "opost")


def insane_modes(stty_output):
    """The modes of a sane terminal that `stty -a` shows switched off."""
    words = set(stty_output.split())
    return [m for m in SANE_MODES if m not in words or f"-{m}" in words]


def leaked_control_text(screen):
    """Rows that show a control character or the text of an escape sequence."""
    bad = []
    pattern = re.compile(r"[\x00-\x08\x0b-\x1f\x7f\ufffd]|\[\??[0-9]+(;[0-9]+)*[A-Za-z]")
    for r in range(1, screen.height + 1):
        if pattern.search(screen.text(r)):
            bad.append((r, screen.text(r).rstrip()))
    return bad


INNERS = {"tmux": None, "screen": "screen"}


def _inners():
    if shutil.which("screen") is not None:
        return list(INNERS)
    print("GNU screen is not installed: the journeys run in tmux only", file=sys.stderr)
    return ["tmux"]


def _run_one(journey, program, inner):
    """Runs one journey in the terminal named by inner; (passed, what it printed), passed being
    None for a journey that was skipped."""
    TmuxSession.default_inner = INNERS[inner]
    where = " [screen]" if INNERS[inner] else ""
    out = io.StringIO()
    started = time.monotonic()
    try:
        with contextlib.redirect_stdout(out):
            journey(program)
        print(f"ok    {journey.__name__}{where} ({time.monotonic() - started:.1f} s)", file=out)
        return True, out.getvalue()
    except JourneySkipped as e:
        print(f"skip  {journey.__name__}{where}: {e}", file=out)
        return None, out.getvalue()
    except Exception as e:  # one journey's failure does not hide the others'
        print(f"FAIL  {journey.__name__}{where}: {e}", file=out)
        if not isinstance(e, JourneyError):
            traceback.print_exc(file=out)
        return False, out.getvalue()
    finally:
        TmuxSession.default_inner = None


_POOL_JOBS = []


def _run_pooled(index):
    return _run_one(*_POOL_JOBS[index])


def run_journeys(journeys, argv):
    """Runs journeys against the program named on the command line; the process's exit status.

    `<script> <program>` runs every journey in every terminal, side by side: each has its own
    server and folders. `<script> --list` prints one line per journey and terminal, for ctest to
    make a test of each; `<script> --journey NAME --inner tmux|screen <program>` runs that one.
    """
    parser = argparse.ArgumentParser(prog=argv[0])
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--journey")
    parser.add_argument("--inner", choices=list(INNERS), default="tmux")
    parser.add_argument("program", nargs="?")
    args = parser.parse_args(argv[1:])
    if args.list:
        for inner in _inners():
            for journey in journeys:
                print(journey.__name__, inner)
        return 0
    if args.program is None:
        parser.error("the path to bulleteer is missing")
    program = os.path.abspath(args.program)
    if shutil.which("tmux") is None:
        print("tmux is not installed", file=sys.stderr)
        return 1
    if args.journey is not None:
        chosen = [j for j in journeys if j.__name__ == args.journey]
        if not chosen:
            parser.error(f"no journey {args.journey}")
        passed, out = _run_one(chosen[0], program, args.inner)
        print(out, end="")
        return SKIP_EXIT_CODE if passed is None else 0 if passed else 1
    _POOL_JOBS[:] = [(journey, program, inner) for inner in _inners() for journey in journeys]
    # Forked workers: each journey waits mostly on the program's own pace, so they overlap.
    context = multiprocessing.get_context("fork")
    with context.Pool(min(len(_POOL_JOBS), max(2, os.cpu_count() or 1))) as pool:
        results = pool.map(_run_pooled, range(len(_POOL_JOBS)), chunksize=1)
    for _, out in results:
        print(out, end="")
    failed = sum(1 for passed, _ in results if passed is False)
    skipped = sum(1 for passed, _ in results if passed is None)
    print(f"{len(results) - failed - skipped} of {len(results)} journeys passed"
          + (f", {skipped} skipped" if skipped else ""))
    return 1 if failed else 0
