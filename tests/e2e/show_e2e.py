"""Journeys of `bulleteer show` in tmux: --once over three items ends with 0 and shows each item's
text exactly; the show beside the tool, where an item saved in the tool plays in the show's next
round; a news file deleted while it plays is skipped; the ways out and the refusals.

Usage: python3 show_e2e.py <path to bulleteer>
"""

import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from tmux_harness import JourneyError, TmuxSession, insane_modes, run_journeys  # noqa: E402
from main_menu_e2e import (CONFIG_NAME, HELP_LINE, check, check_terminal_handed_back,  # noqa: E402
                           expect_exit, start_at_menu)
from enter_news_e2e import empty_slots, news_file, open_options  # noqa: E402

# No substitution pairs, so what is typed is what is saved.
CONFIG = b"15\r\n\r\n\r\n\r\n\r\n\r\n\r\n"
LINE_ROW, LINE_COLUMN = 6, 3     # the first news line of the page
TITLE_ROW, TITLE_COLUMN = 4, 42  # the title
# Items as the tool writes them, newest first: number, title, date, effect, lines.
ITEMS = [
    (b"003", b"THIRD \xb0\xb1\xb2", b"251226", 4,
     [b"THIRD ITEM, LINE %d \xdb\xdf\xdc \x82\x81\xe1" % k for k in range(1, 16)]),
    (b"002", b"SECOND", b"241226", 2,
     [b"SECOND ITEM, LINE %d" % k + b" " * 40 + b"END" for k in range(1, 16)]),
    (b"001", b"FIRST", b"231226", 1,
     [b"FIRST ITEM, LINE %d" % k for k in range(1, 16)]),
]


def shown(text):
    """A stored text as the screen shows it (no control bytes in these)."""
    return text.decode("cp437")


def show_folder(session, items=ITEMS):
    work = os.path.join(session.scratch, "work")
    os.makedirs(os.path.join(work, "data"))
    with open(os.path.join(work, CONFIG_NAME), "wb") as f:
        f.write(CONFIG)
    index = b"%d\r\n" % (len(items) + 1)
    for number, title, date, effect, lines in items:
        index += b"%s\r\n%s\r\n%s\r\n%d\r\n" % (number, title, date, effect)
        with open(os.path.join(work, "data", number.decode() + ".dat"), "wb") as f:
            f.write(news_file(lines))
    index += empty_slots(15 - len(items))
    with open(os.path.join(work, "data", "q!-news.idx"), "wb") as f:
        f.write(index)
    return work


def folder_state(work):
    """Every file below work with its bytes and modification time."""
    state = {}
    for folder, _, names in os.walk(work):
        for name in names:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                state[os.path.relpath(path, work)] = (f.read(), os.stat(path).st_mtime_ns)
    return state


def page_at_rest(screen, item):
    """The item's page stands whole: its title and every line exactly, the rest of each line
    blank."""
    _, title, _, _, lines = item
    if screen.text(TITLE_ROW, TITLE_COLUMN, len(title)) != shown(title):
        return False
    return all(screen.text(LINE_ROW + k, LINE_COLUMN, 75) == shown(line).ljust(75)
               for k, line in enumerate(lines))


def watch_pages(s, items, until, timeout=60):
    """The items whose pages came to rest, in order (each stay once), until `until` says stop or
    the program ends."""
    seen = []
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        screen = s.capture()
        for item in items:
            if page_at_rest(screen, item) and (not seen or seen[-1] != item[0]):
                seen.append(item[0])
        if until(seen) or s.run.finished():
            return seen
        time.sleep(0.02)
    raise JourneyError(f"timed out; pages seen: {seen}\n{s.capture().dump()}")


def journey_once_over_three_items(program):
    with TmuxSession() as s:
        work = show_folder(s)
        before = folder_state(work)
        s.start([program, "show", "--once", "--hold", "1"], work)
        seen = watch_pages(s, ITEMS, lambda seen: False)
        expect_exit(s, 0)
        check(s, seen == [b"003", b"002", b"001"], f"each item once, newest first: {seen}")
        check(s, s.run.stderr() == "", f"nothing on standard error: {s.run.stderr()!r}")
        check(s, folder_state(work) == before, "the show wrote nothing")
        check_terminal_handed_back(s, (1, 1))


def journey_beside_the_tool(program):
    # One terminal edits, another shows, on the same folder at the same time.
    with TmuxSession() as show, TmuxSession() as tool:
        work = show_folder(show, ITEMS[2:])
        show.start([program, "show", "--hold", "1"], work)
        watch_pages(show, ITEMS[2:], lambda seen: seen)
        start_at_menu(tool, program, work)
        tool.send_keys("Enter")
        tool.wait_for_text("ENTER A TiTLE FOR NEWS!")
        tool.send_literal("FRESH")
        tool.send_keys("Enter")
        tool.wait_for_text("<CURCOR", row=22, column=21)
        tool.send_literal("SAVED BESIDE THE SHOW")
        open_options(tool)
        tool.send_keys("Enter")  # CHOOSE EFFECT
        tool.wait_for_text("FONT-SUBSTiTUTiON")
        tool.send_keys("Enter")
        tool.wait_for_text("<           NO EFFECT         >", row=7, column=10)
        tool.send_keys("Enter")
        tool.wait_for_text(HELP_LINE, row=16, column=20)
        fresh = (b"002", b"FRESH", b"", 1, [b"SAVED BESIDE THE SHOW"] + [b""] * 14)
        seen = watch_pages(show, [fresh] + ITEMS[2:], lambda seen: b"002" in seen)
        check(show, seen[-1] == b"002", f"the saved item plays in a later round: {seen}")
        show.send_keys("q")
        expect_exit(show, 0)
        check_terminal_handed_back(show, (1, 1))
        tool.send_keys("Up", "Enter")  # EXiT
        expect_exit(tool, 0)


def journey_deleted_news_file_is_skipped(program):
    with TmuxSession() as s:
        work = show_folder(s)
        s.start([program, "show", "--hold", "1"], work)
        watch_pages(s, ITEMS, lambda seen: seen == [b"003"])
        os.remove(os.path.join(work, "data", "002.dat"))
        seen = watch_pages(s, ITEMS, lambda seen: len(seen) >= 3)
        check(s, seen == [b"003", b"001", b"003"], f"002 is skipped, the round goes on: {seen}")
        s.send_keys("Escape")
        expect_exit(s, 0)
        check_terminal_handed_back(s, (1, 1))


def journey_keys_and_ctrl_c(program):
    with TmuxSession() as s:
        work = show_folder(s)
        s.start([program, "show", "--hold", "30"], work)
        watch_pages(s, ITEMS, lambda seen: seen == [b"003"])
        s.send_keys("Space")  # the next now, not after half a minute
        watch_pages(s, ITEMS, lambda seen: seen[-1:] == [b"002"], timeout=10)
        s.send_keys("Left")
        watch_pages(s, ITEMS, lambda seen: seen[-1:] == [b"003"], timeout=10)
        s.send_keys("C-c")
        expect_exit(s, 255)
        modes = insane_modes(s.run.stty_after())
        check(s, not modes, f"stty -a shows these modes off after Ctrl-C: {modes}")


def journey_refusals_draw_nothing(program):
    # The arguments, the configuration (None: none), the exit code and the one line on standard
    # error.
    cases = [
        (["show", "--hold", "soon"], CONFIG, 2,
         "bulleteer: --hold takes seconds 0-86400, not 'soon'; try 'bulleteer --help'\n"),
        (["show", "--effect", "14"], CONFIG, 2,
         "bulleteer: --effect takes an effect number 1-13, not '14'; try 'bulleteer --help'\n"),
        (["show"], None, 1,
         "bulleteer: no q!-news.ini here: make a news folder with 'bulleteer --init DIR'\n"),
        (["show"], b"300\r\n", 1,
         "bulleteer: error in q!-news.ini: keep the maximum backtrack between 15 and 200\n"),
    ]
    problems = []
    for args, config, code, line in cases:
        with TmuxSession() as s:
            work = tempfile.mkdtemp(dir=s.scratch)
            if config is not None:
                with open(os.path.join(work, CONFIG_NAME), "wb") as f:
                    f.write(config)
            s.start([program] + args, work, before="echo a shell line")
            rc = s.wait_for_exit()
            screen = s.capture()
            if rc != code:
                problems.append(f"{args}: exit code {rc}, not {code}")
            if s.run.stderr() != line:
                problems.append(f"{args}: standard error {s.run.stderr()!r}")
            if screen.text(1).rstrip() != "a shell line" or any(
                    screen.text(r).strip() for r in range(2, 26)):
                problems.append(f"{args}: something was drawn:\n{screen.dump()}")
    # Without a terminal the bad option is still told, before anything else.
    r = subprocess.run([program, "show", "--once=yes"], stdin=subprocess.DEVNULL,
                       capture_output=True, timeout=10)
    if r.returncode != 2 or r.stderr.count(b"\n") != 1:
        problems.append(f"no terminal: exit {r.returncode}, error {r.stderr!r}")
    if problems:
        raise JourneyError("; ".join(problems))


JOURNEYS = [journey_once_over_three_items, journey_beside_the_tool,
            journey_deleted_news_file_is_skipped, journey_keys_and_ctrl_c,
            journey_refusals_draw_nothing]

if __name__ == "__main__":
    sys.exit(run_journeys(JOURNEYS, sys.argv))
