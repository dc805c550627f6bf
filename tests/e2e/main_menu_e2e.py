"""Journeys of the built program in tmux and in GNU screen: the main menu, its exit, Ctrl-C,
signals, the terminal.

Usage: python3 main_menu_e2e.py <path to bulleteer>
Runs every journey, each in its own tmux server, and exits non-zero if any failed.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from tmux_harness import (VGA_RGB, JourneyError, TmuxSession, insane_modes, run_journeys,  # noqa: E402
                          leaked_control_text)

DIST = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "dist")
CONFIG_NAME = "q!-news.ini"

TITLE = "QUAX!-BULLETEER V0.3ß"
HELP_LINE = "USE <CURSOR> AND <RETURN> TO CHOOSE"
ENTRIES = [" ENTER NEWS ", " LiST  NEWS ", " iNiT  NEWS ", "   ABOUT!   ", "    EXiT    "]
MENU_X, MENU_Y = 31, 8  # the left marker's column, entry 1's row
FAREWELL = ["YOU KNOW WHY YOU PREFER VOZI!-ZEVIV DO YOU?", "THEN TELL ME, COZ i DON`T DO ;-)"]

BLACK, CYAN, LIGHT_GREY, DARK_GREY, LIGHT_CYAN, WHITE = (VGA_RGB[i] for i in (0, 3, 7, 8, 11, 15))


# -- set-up -------------------------------------------------------------------------------

def work_folder(session, with_index=True, config=None):
    """A folder with the shipped configuration (or the given text) and an empty index."""
    work = os.path.join(session.scratch, "work")
    os.makedirs(work)
    if config is None:
        shutil.copy(os.path.join(DIST, CONFIG_NAME), work)
    else:
        with open(os.path.join(work, CONFIG_NAME), "wb") as f:
            f.write(config)
    if with_index:
        write_empty_index(work, 15)
    return work


def write_empty_index(work, slots):
    # nextNumber 1, then per slot: ╙ and blanks for number and title, 000000, effect 0.
    lines = [b"1"]
    for _ in range(slots):
        lines += [b"\xd3  ", b"\xd3" + b" " * 24, b"000000", b"0"]
    os.makedirs(os.path.join(work, "data"), exist_ok=True)
    with open(os.path.join(work, "data", "q!-news.idx"), "wb") as f:
        f.write(b"".join(line + b"\r\n" for line in lines))


def accept_first_run(session):
    """Takes the first run's offer and Init news' question, up to the main menu."""
    session.wait_for_text("YEP! CREATE THE iNDEXFiLE", row=12, column=27)
    session.send_keys("Enter")
    session.wait_for_text("  DESTROY *ALL* NEWS!  ", row=19, column=28)
    session.send_keys("Enter")
    session.wait_for_text(HELP_LINE, row=16, column=20)


def start_at_menu(session, program, work):
    session.start([program], work)
    return session.wait_for_text(HELP_LINE, row=16, column=20)


# -- what to look for ---------------------------------------------------------------------

def selected_entry(screen):
    """The entry the bar stands on (1-5): the one written in white; None while none is."""
    def letter_column(entry):
        return MENU_X + 1 + len(entry) - len(entry.lstrip())

    white = [i for i, entry in enumerate(ENTRIES, 1)
             if screen.cell(letter_column(entry), MENU_Y + i - 1).fg == WHITE]
    return white[0] if len(white) == 1 else None


def check(session, condition, message):
    if not condition:
        session.fail(message)


def check_menu_screen(session, screen):
    check(session, screen.text(5, 27, len(TITLE)) == TITLE, "the title stands at column 27, row 5")
    # A blank's foreground does not show, so the renderer need not send it.
    check(session, all(screen.cell(27 + i, 5).fg == WHITE for i in range(len(TITLE))
                       if TITLE[i] != " "), "the title's last colour is white")
    check(session, all(screen.cell(20 + i, 16).fg == DARK_GREY for i in range(len(HELP_LINE))
                       if HELP_LINE[i] != " "), "the help line is dark grey")
    for i, entry in enumerate(ENTRIES, 1):
        row = MENU_Y + i - 1
        check(session, screen.text(row, MENU_X + 1, len(entry)) == entry,
              f"entry {i} {entry!r} stands at column {MENU_X + 1}, row {row}")
        expected_fg = WHITE if i == 1 else BLACK
        cells = [screen.cell(MENU_X + 1 + k, row) for k in range(len(entry))]
        # A blank's foreground shows nowhere, so the renderer may leave it as it likes.
        check(session, all(c.bg == LIGHT_GREY and (c.char == " " or c.fg == expected_fg)
                           for c in cells),
              f"entry {i} is {'white' if i == 1 else 'black'} on light grey")
    # The box's corners and shadow, as the menu paints them.
    check(session, screen.text(MENU_Y - 1, MENU_X - 1, 1) == "▐", "top-left corner ▐")
    check(session, screen.text(MENU_Y - 1, MENU_X + 15, 1) == "▌", "right edge ▌")
    check(session, screen.text(MENU_Y + 6, MENU_X - 1, 17) == "▀" * 14 + "   ", "shadow row")
    # Parked at 79,25 in black on black, the VGA's cursor is drawn black: it does not show.
    column, row, visible = session.cursor()
    check(session, (column, row) == (79, 25), f"the cursor is parked at 79,25, not {column},{row}")
    check(session, not visible, "the parked cursor does not show")


def check_terminal_handed_back(session, cursor):
    """The terminal is sane and shows a cursor where the program's cursor was."""
    modes = insane_modes(session.run.stty_after())
    check(session, not modes, f"stty -a shows these modes off after the end: {modes}")
    column, row, visible = session.cursor()
    check(session, visible, "the cursor is visible after the end")
    check(session, (column, row) == cursor,
          f"the cursor stands at {cursor[0]},{cursor[1]} after the end, not {column},{row}")
    leaks = leaked_control_text(session.capture())
    check(session, not leaks, f"control characters or escape text on screen: {leaks}")


def check_break_mark(session, screen):
    # ^C goes to the cursor the menu parked at 79,25 in black on black, so, as on a VGA, it
    # shows as two black cells; its C in column 80 and the CR LF scroll the screen twice.
    check(session, screen.text(14, 20, len(HELP_LINE)) == HELP_LINE,
          "the menu stays on screen, two rows up")
    # (capture-pane reports cells erased on an empty line without their colour, hence None.)
    check(session, all(screen.cell(c, 23).bg in (BLACK, None) and screen.cell(c, 23).char in " ^C"
                       for c in (79, 80)), "^C in black on black at columns 79-80 of row 23")


def expect_exit(session, code):
    rc = session.wait_for_exit()
    check(session, rc == code, f"exit code {code} expected, got {rc}")


# -- journeys -----------------------------------------------------------------------------

def journey_first_run_creates_index(program):
    with TmuxSession() as s:
        work = work_folder(s, with_index=False)
        s.start([program], work)
        accept_first_run(s)
        with open(os.path.join(work, "data", "q!-news.idx"), "rb") as f:
            lines = f.read().split(b"\r\n")
        check(s, lines[0] == b"1" and len(lines) == 62 and lines[-1] == b"",
              f"the first index holds 61 lines from nextNumber 1, got {lines[:3]}...")
        s.send_keys("C-c")
        expect_exit(s, 255)


def journey_bar_moves_and_exit_leaves_farewell(program):
    with TmuxSession() as s:
        screen = start_at_menu(s, program, work_folder(s))
        check_menu_screen(s, screen)
        # Each key and the entry the bar stands on after it: arrows, H and P, both wraps.
        moves = [("Down", 2), ("Down", 3), ("Up", 2), ("P", 3), ("P", 4), ("P", 5), ("H", 4),
                 ("Up", 3), ("Up", 2), ("Up", 1), ("Up", 5), ("Down", 1), ("Escape", 1),
                 ("H", 5)]
        for key, expected in moves:
            if key == "Escape":
                s.send_escape()  # shows nothing: waited for until it cannot join the next key
            else:
                s.send_keys(key)
            s.wait_until(lambda: selected_entry(s.capture()) == expected, what=(
                f"the bar on entry {expected} after {key}"))
        s.send_keys("Enter")
        # The fade shows on the terminal: the box's light grey passes through darker greys.
        greys = set()

        def farewell_shown():
            screen = s.capture()
            # The box's background, and the title's white: with 8 backgrounds only (GNU
            # screen), the box goes from light grey straight to black, but the title passes
            # through the greys between.
            for colour in (screen.cell(MENU_X + 2, MENU_Y + 1).bg, screen.cell(27, 5).fg):
                if isinstance(colour, tuple) and colour not in (LIGHT_GREY, BLACK, WHITE):
                    greys.add(colour)
            return screen.text(2).rstrip() == FAREWELL[0]

        s.wait_until(farewell_shown, what="the farewell lines")
        expect_exit(s, 0)
        screen = s.capture()
        check(s, len(greys) >= (1 if s.inner == "screen" else 2),
              f"the fade showed intermediate colours, saw {sorted(greys)}")
        check(s, all(r == g == b for r, g, b in greys), f"the fade's greys stay grey: {greys}")
        check(s, screen.text(1).strip() == "", "row 1 stays empty")
        for row, text, colour in ((2, FAREWELL[0], LIGHT_CYAN), (3, FAREWELL[1], CYAN)):
            check(s, screen.text(row).rstrip() == text, f"row {row} holds {text!r}")
            cells = [screen.cell(1 + k, row) for k in range(len(text))]
            check(s, all((c.char == " " or c.fg == colour) and c.bg in (BLACK, None) for c in cells),
                  f"row {row} is written in {colour} on black")
        check(s, all(screen.text(r).strip() == "" for r in range(4, 26)),
              "the rest of the screen is blank after the mode reset")
        check_terminal_handed_back(s, (1, 5))


def journey_ctrl_c_ends_with_255(program):
    with TmuxSession() as s:
        start_at_menu(s, program, work_folder(s))
        s.send_keys("Down")
        s.wait_until(lambda: selected_entry(s.capture()) == 2, what="the bar on entry 2")
        s.send_keys("C-c")
        expect_exit(s, 255)
        check_break_mark(s, s.capture())
        check_terminal_handed_back(s, (1, 25))


def journey_signals_end_it(program):
    # Each signal, the exit status the shell sees (None: any failure; a sanitizer's report ends
    # the program its own way), and how it ends: at the next wait ("wait"), as Ctrl-Break
    # ("break"), or on the spot with the terminal reset and a new line ("fatal").
    cases = [(signal.SIGTERM, 128 + signal.SIGTERM, "wait"),
             (signal.SIGHUP, 128 + signal.SIGHUP, "wait"),
             (signal.SIGINT, 255, "break"),
             # Signals the program does not handle restore the terminal and end it as they would.
             (signal.SIGUSR1, 128 + signal.SIGUSR1, "fatal"),
             (signal.SIGPIPE, 128 + signal.SIGPIPE, "fatal"),
             (signal.SIGSEGV, None, "fatal"),
             (signal.SIGABRT, None, "fatal")]
    for sig, status, how in cases:
        with TmuxSession() as s:
            start_at_menu(s, program, work_folder(s))
            s.signal_program(sig)
            if status is None:
                rc = s.wait_for_exit()
                check(s, rc not in (0, 255), f"after {sig.name} a failure status, got {rc}")
            else:
                expect_exit(s, status)
            screen = s.capture()
            if how == "wait":
                # The shell's next line starts at column 1 of a fresh line, one row below.
                check(s, screen.text(15, 20, len(HELP_LINE)) == HELP_LINE,
                      f"after {sig.name} the menu stays on screen, a row up")
                check_terminal_handed_back(s, (1, 25))
            elif how == "break":
                check_break_mark(s, screen)
                check_terminal_handed_back(s, (1, 25))
            else:
                check(s, screen.text(15, 20, len(HELP_LINE)) == HELP_LINE,
                      f"after {sig.name} the menu stays on screen, a row up")
                check_terminal_handed_back(s, (1, 25))


def journey_stopped_and_continued(program):
    # SIGTSTP (Ctrl-Z of the shell's job control) hands the terminal back while the program is
    # stopped; on SIGCONT it takes it over again and draws its whole screen again.
    with TmuxSession() as s:
        work = work_folder(s)
        s.start([program], work, job_control=True)
        s.wait_for_text(HELP_LINE, row=16, column=20)
        s.signal_program(signal.SIGTSTP)
        rc = s.wait_for_stop()
        check(s, rc == 128 + signal.SIGTSTP, f"the shell saw the job stop, status {rc}")
        with open(s.run.path("stty-stopped")) as f:
            modes = insane_modes(f.read())
        check(s, not modes, f"stty -a shows these modes off while stopped: {modes}")
        _, _, visible = s.cursor()
        check(s, visible, "the cursor shows while the program is stopped")
        s.continue_job()
        s.wait_for_text(HELP_LINE, row=16, column=20)
        screen = s.wait_for_text(TITLE, row=5, column=27)
        check(s, all(screen.text(r).strip() == "" for r in list(range(1, 5)) + [17, 18, 19]),
              "nothing the shell wrote while it was stopped stays on the program's screen")
        s.send_keys("Down")  # raw again: the key moves the bar
        s.wait_until(lambda: selected_entry(s.capture()) == 2, what="the bar on entry 2")
        s.send_keys("C-c")
        expect_exit(s, 255)
        check_terminal_handed_back(s, (1, 25))


def journey_unusable_terminal(program):
    # A terminal that cannot place the cursor: one line on standard error, exit code 1, and
    # nothing drawn.
    with TmuxSession() as s:
        s.start([program], work_folder(s), env={"TERM": "dumb"})
        expect_exit(s, 1)
        err = s.run.stderr()
        check(s, err.count("\n") == 1 and "cannot place the cursor" in err,
              f"one line on standard error, got {err!r}")
        check(s, all(line == "" for line in s.capture().lines()), "nothing was drawn")


def journey_non_utf8_locale(program):
    # LANG=C: no byte of the upper half goes out, as the terminal would show it as some other
    # glyph; the menu's blocks come as the nearest ASCII, the rest of the screen as it is.
    with TmuxSession() as s:
        s.start([program], work_folder(s), env={"LC_ALL": "C"})
        screen = s.wait_for_text("USE <CURSOR> AND <RETURN> TO CHOOSE", row=16, column=20)
        check(s, screen.text(5, 27, len(TITLE)) == "QUAX!-BULLETEER V0.3B", "the title in ASCII")
        for i, entry in enumerate(ENTRIES, 1):
            check(s, screen.text(MENU_Y + i - 1, MENU_X + 1, len(entry)) == entry, f"entry {i}")
        check(s, screen.text(MENU_Y - 1, MENU_X - 1, 1) == "]", "the top-left corner ▐ as ]")
        check(s, screen.text(MENU_Y + 6, MENU_X - 1, 14) == '"' * 14, "the shadow ▀ as \"")
        odd = {c for line in screen.lines() for c in line if not " " <= c <= "~"}
        check(s, not odd, f"only ASCII on screen, saw {sorted(odd)}")
        s.send_keys("C-c")
        expect_exit(s, 255)
        check_terminal_handed_back(s, (1, 25))
    # Lines go through the terminal's line-drawing set: the configuration error's rule.
    with TmuxSession() as s:
        s.start([program], work_folder(s, config=b"5\r\n"), env={"LC_ALL": "C"})
        expect_exit(s, 0)
        screen = s.capture()
        check(s, screen.find("─" * 41) is not None, "the rule is drawn with line characters")
        check(s, not leaked_control_text(screen), "no control text on screen")


def journey_not_on_a_terminal(program):
    folder = tempfile.mkdtemp(prefix="bulleteer-e2e-notty-")
    try:
        shutil.copy(os.path.join(DIST, CONFIG_NAME), folder)
        r = subprocess.run([program], cwd=folder, stdin=subprocess.DEVNULL,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=10)
        err = r.stderr.decode("utf-8", "replace")
        problems = []
        if r.returncode != 1:
            problems.append(f"exit code {r.returncode}, not 1")
        if r.stdout:
            problems.append(f"standard output {r.stdout!r}")
        if err.count("\n") != 1 or not err.endswith("\n"):
            problems.append(f"standard error is not one line: {err!r}")
        if sorted(os.listdir(folder)) != [CONFIG_NAME]:
            problems.append(f"the folder was touched: {sorted(os.listdir(folder))}")
        if problems:
            raise JourneyError("; ".join(problems))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def journey_shell_lines_stay_on_larger_terminal(program):
    # A configuration the program refuses: its screen is written without a clear, after the
    # shell's lines. The shell's cursor starts on row 31 of 40, so the terminal scrolls first.
    with TmuxSession(width=100, height=40) as s:
        work = work_folder(s, config=b"5\r\n")
        lines = [f"shell line {i}" for i in range(1, 31)]
        lines[27] = "X" * 95  # line 28 reaches past column 80
        before = "; ".join(f"echo {line}" for line in lines)
        s.start([program], work, before=before)
        expect_exit(s, 0)
        screen = s.capture()
        # Shell line k stood on row k; 6 rows up to bring row 31 to 25, then 8 written lines.
        expected = {16: "shell line 30", 15: "shell line 29", 14: "X" * 80, 13: "shell line 27",
                    17: "", 18: "QUAX!-BULLETEER V0.3ß  NEWS FOR TERMiNALS", 19: "─" * 41, 20: "",
                    21: "ERROR iN Q!-NEWS.INI !", 22: "",
                    23: "KEEP THE MAXiMUM-BACKTRACK AT BETWEEN 15<->200 !", 24: "", 25: ""}
        for row, text in sorted(expected.items()):
            check(s, screen.text(row, 1, 80).rstrip() == text, f"row {row} holds {text!r}")
        check(s, all(screen.text(r, 81).strip() == "" for r in range(1, 26)),
              "columns 81-100 are blank")
        check(s, all(screen.text(r).strip() == "" for r in range(26, 41)), "rows 26-40 are blank")
        check_terminal_handed_back(s, (1, 25))


def journey_too_small_then_resized(program):
    with TmuxSession(width=70, height=20) as s:
        s.start([program], work_folder(s))
        s.wait_for_text("bulleteer needs a terminal of at least 80×25;", row=1, column=1)
        s.wait_for_text("this one is 70×20.", row=2, column=1)
        s.wait_for_text("Ctrl-C ends the program.", row=3, column=1)
        # Typed while the notice shows: dropped, as the operator cannot see what it acts on.
        before = s.bytes_read()
        s.send_keys("P")
        s.wait_for_keys_taken(before, 1)
        s.resize(80, 25)
        screen = s.wait_for_text(HELP_LINE, row=16, column=20)
        # A key that shows: once it has moved the bar, a P kept from before would have too.
        s.send_keys("Down")

        def bar_off_entry_1():
            entry = selected_entry(s.capture())
            return entry if entry not in (None, 1) else None

        moved = s.wait_until(bar_off_entry_1, what="the bar to leave entry 1 after Down")
        check(s, moved == 2, "the bar stays on entry 1: P was dropped")
        check(s, screen.find("needs a terminal") is None, "the notice is gone")
        s.resize(100, 30)
        s.wait_until(lambda: s.capture().height == 30, what="the pane to grow")
        screen = s.wait_for_text(HELP_LINE, row=16, column=20)
        check(s, all(screen.text(r, 81).strip() == "" for r in range(1, 26)),
              "columns 81-100 are blank")
        check(s, all(screen.text(r).strip() == "" for r in range(26, 31)), "rows 26-30 are blank")
        s.send_keys("C-c")
        expect_exit(s, 255)
        check_terminal_handed_back(s, (1, 25))


JOURNEYS = [
    journey_not_on_a_terminal,
    journey_first_run_creates_index,
    journey_bar_moves_and_exit_leaves_farewell,
    journey_ctrl_c_ends_with_255,
    journey_signals_end_it,
    journey_shell_lines_stay_on_larger_terminal,
    journey_too_small_then_resized,
    journey_stopped_and_continued,
    journey_unusable_terminal,
    journey_non_utf8_locale,
]


if __name__ == "__main__":
    sys.exit(run_journeys(JOURNEYS, sys.argv))
