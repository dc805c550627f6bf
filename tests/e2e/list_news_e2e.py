"""Journeys of the splash and of List news in tmux: items entered, listed, retitled and given
another effect, checked on disk byte for byte; the splash's flashes and the title animation on
one delay unit; a hostile index and news file shown only as glyphs; a huge sparse index and a
news file that never ends, read only as far as their use goes.

Usage: python3 list_news_e2e.py <path to bulleteer>
"""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from tmux_harness import VGA_RGB, TmuxSession, insane_modes, run_journeys  # noqa: E402
from main_menu_e2e import (HELP_LINE, TITLE, check, expect_exit, start_at_menu,  # noqa: E402
                           work_folder)
from enter_news_e2e import (EFFECT_3, empty_slots, enter_title, news_file,  # noqa: E402
                            open_options, today)

CONFIG = b"15\r\n\r\n\r\n\r\n\r\n\r\n\r\n"
LIST_FOOTER = "CURSOR ▲ / ▼ ▐ MOVE ▌ENTER▐ SHOW NEWS ▌ESC▐ EXiT"
EMPTY = "       [ EMPTY ]         "
NO_EFFECT = "           NO EFFECT         "
SPLASH = ["         BE BLACK        ", "! BE BLACK - THiNK PiNK !"]

# What the screen shows for the control range, as the VGA draws it.
LOW_GLYPHS = " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"


def glyphs(data):
    """The text a row shows for these bytes."""
    out = []
    for b in data:
        if b < 0x20:
            out.append(LOW_GLYPHS[b])
        elif b == 0x7F:
            out.append("⌂")
        else:
            out.append(bytes([b]).decode("cp437"))
    return "".join(out)


def read_index(work):
    with open(os.path.join(work, "data", "q!-news.idx"), "rb") as f:
        return f.read()


def write_data(work, name, data):
    with open(os.path.join(work, "data", name), "wb") as f:
        f.write(data)


def slot(number, title, date, effect):
    return b"".join(x + b"\r\n" for x in (number, title.ljust(25), date, str(effect).encode()))


def enter_item(s, title, line):
    def typed(s):
        s.send_literal(title)
        s.send_keys("Enter")
    enter_title(s, typed)
    s.send_literal(line)
    open_options(s)
    s.send_keys("Down", "Enter")  # SAVE NEWS
    s.wait_for_text(HELP_LINE, row=16, column=20)


def open_list(s):
    s.send_keys("Down", "Enter")
    return s.wait_for_text(LIST_FOOTER, row=22, column=17)


def prefix_title(s, title, prefix):
    """In the view: T, the prefix typed before the title, Enter; back in the view with it."""
    s.send_keys("t")
    s.wait_for_text("┌─[ENTER A TiTLE FOR NEWS!]─┐", row=11, column=25)
    s.send_literal(prefix)
    s.send_keys("Enter")
    s.wait_for_text("TiTLE : [ " + prefix + title, row=4, column=42)


def journey_items_listed_retitled_and_given_another_effect(program):
    with TmuxSession() as s:
        work = work_folder(s, config=CONFIG)
        start_at_menu(s, program, work)
        enter_item(s, "FIRST", "ONE")
        enter_item(s, "SECOND", "TWO")
        before = read_index(work)

        screen = open_list(s)
        for row, number, title in ((7, "001", "SECOND"), (8, "002", "FIRST"), (9, "003", EMPTY)):
            check(s, screen.text(row, 19, 3) == number, f"row {row} shows position {number}")
            check(s, screen.text(row, 25, 25).rstrip() == title.rstrip(), f"row {row}: {title}")
        date = today().decode()
        check(s, screen.text(7, 53, 8) == f"{date[:2]}/{date[2:4]}/{date[4:]}", "the date")

        s.send_keys("Enter")
        s.wait_for_text("TiTLE : [ SECOND", row=4, column=42)
        screen = s.wait_for_text("TWO", row=6, column=3)
        check(s, screen.text(23, 42, 29) == NO_EFFECT, "the view shows the item's effect")
        prefix_title(s, "SECOND", "NEW ")
        s.send_escape()
        s.wait_for_text("NEW SECOND", row=7, column=25)

        s.send_keys("Down", "Enter")
        s.wait_for_text("TiTLE : [ FIRST", row=4, column=42)
        s.send_keys("e")
        s.wait_for_text(NO_EFFECT, row=8, column=26)
        s.send_keys("Down", "Down", "Enter")
        s.wait_for_text(EFFECT_3, row=23, column=42)
        s.send_escape()
        s.wait_for_text(LIST_FOOTER, row=22, column=17)
        check(s, read_index(work) == before, "nothing is written before Esc in the list")
        s.send_escape()
        s.wait_for_text(HELP_LINE, row=16, column=20)

        expected = (b"3\r\n" + slot(b"002", b"NEW SECOND", today(), 1) +
                    slot(b"001", b"FIRST", today(), 3) + empty_slots(13))
        got = read_index(work)
        check(s, got == expected, f"the index holds both changes, byte for byte: {got[:120]!r}")
        s.send_keys("Up", "Enter")
        expect_exit(s, 0)


def journey_splash_flashes_and_title_keep_one_pace(program):
    with TmuxSession() as s:
        work = work_folder(s, config=CONFIG)
        s.start([program], work)
        # Each event is known to lie between the start of the capture before the one that saw it
        # and the end of the one that saw it: on a busy machine captures come slowly, and the
        # bounds widen with them, so the program is measured against its own pace alone.
        events = {}
        before = time.monotonic()

        def note(name, seen):
            events.setdefault(name, (before, seen))

        # tmux does not report the colour of erased cells, so the flash shows as the time the
        # screen stands empty between the second text and the title.
        deadline = time.monotonic() + 60
        while "title done" not in events and time.monotonic() < deadline:
            started = time.monotonic()
            screen = s.capture()
            seen = time.monotonic()
            text, title = screen.text(13, 27, 25), screen.text(5, 27, len(TITLE))
            if text == SPLASH[1]:
                note("second text", seen)
            if "second text" in events and text.strip() == "" and title.strip() == "":
                note("second flash", seen)
            if title == TITLE:
                fg = screen.cell(27, 5).fg
                if fg == VGA_RGB[1]:
                    note("flash over", seen)
                if fg == VGA_RGB[15] and "flash over" in events:
                    note("title done", seen)
            before = started
        for name in ("second text", "second flash", "flash over", "title done"):
            check(s, name in events, f"the screen went through '{name}'")

        def between(first, then):  # the shortest and longest time from one event to the next
            return events[then][0] - events[first][1], events[then][1] - events[first][0]

        # The second measurement counts 11,000 reads a second for the rest of its second.
        shortest, longest = between("second text", "second flash")
        counts = range(int(5 * (shortest - 0.04)), int(5 * (longest + 0.04)) + 1)
        units = {k * 3 + 10 for k in counts if 0 <= k <= 5}  # the unit lies in 10-25
        check(s, units, f"the second text stood {shortest:.2f}-{longest:.2f} s: no unit in 10-25")
        flash = [t * 1000 for t in between("second flash", "flash over")]
        title = [t * 1000 for t in between("flash over", "title done")]
        # Four waits of 8 units, within three units; the flash five units, 40 ms short or 60 long.
        check(s, any(title[0] - 96 <= 32 * u <= title[1] + 96 for u in units),
              f"the title took {title[0]:.0f}-{title[1]:.0f} ms: not 32 x one of {units}")
        check(s, any(flash[0] - 60 <= 5 * u <= flash[1] + 40 for u in units),
              f"the flash stood {flash[0]:.0f}-{flash[1]:.0f} ms, not 5 x one of {units}")
        s.wait_for_text(HELP_LINE, row=16, column=20)
        s.send_keys("Up", "Enter")
        expect_exit(s, 0)


HOSTILE_TITLE_1 = b"\x1b]2;PWNED\x07\x1b[2J\x1b[H\x1bc"
HOSTILE_TITLE_2 = b"\x1b]0;OWNED\x1b\\\x1b[?1049h\x08\x00"
HOSTILE_LINES = [
    b"\x1b]2;PWNED BY A NEWS LINE\x07",
    b"\x1b[2J\x1b[H\x1b[10;10HMOVED",
    b"\x1bc\x1b[?25h\x1b[?1049h\x1b[31mRED",
    b"\x07\x07\x07\x08\x08\x09\x0b\x0c\x00\x7f",
    b"\x9b2J\x1b[6n\x1bP+q544e\x1b\\",
]


def journey_hostile_index_and_news_file_show_only_as_glyphs(program):
    with TmuxSession() as s:
        work = work_folder(s, config=CONFIG)
        index = (b"2\r\n" + slot(b"001", HOSTILE_TITLE_1, b"\x1b[1;1H", 1) +
                 slot(b"\x1b]0", HOSTILE_TITLE_2, b"\x1b[?25l", 77) + empty_slots(13))
        write_data(work, "q!-news.idx", index)
        write_data(work, "001.dat", news_file(HOSTILE_LINES))
        start_at_menu(s, program, work)
        pane_title = s.tmux("display", "-p", "-t", s.target, "#{pane_title}")
        # GNU screen keeps tmux's pane on the alternate screen itself: what counts is no change.
        alternate = s.tmux("display", "-p", "-t", s.target, "#{alternate_on}").strip()
        screen = open_list(s)

        def intact(screen, where):
            now = s.tmux("display", "-p", "-t", s.target, "#{pane_title}")
            check(s, now == pane_title,
                  f"{where}: the pane's title stays {pane_title!r}, not {now!r}")
            check(s, s.tmux("display", "-p", "-t", s.target, "#{alternate_on}").strip() == alternate,
                  f"{where}: the alternate screen stays as it was ({alternate})")

        rows = [(7, HOSTILE_TITLE_1, b"\x1b[/1;/1H"), (8, HOSTILE_TITLE_2, b"\x1b[/?2/5l")]
        for row, title, date in rows:
            check(s, screen.text(row, 25, 25) == glyphs(title.ljust(25)),
                  f"row {row}: the title's glyphs")
            check(s, screen.text(row, 53, 8) == glyphs(date), f"row {row}: the date's glyphs")
        check(s, screen.text(9, 25, 25) == EMPTY, "the empty slot below stays in place")
        intact(screen, "the list")

        s.send_keys("Enter")
        screen = s.wait_for_text("TiTLE : [ " + glyphs(HOSTILE_TITLE_1), row=4, column=42)
        for i, line in enumerate(HOSTILE_LINES):
            check(s, screen.text(6 + i, 3, len(line)) == glyphs(line), f"line {i + 1}: glyphs only")
        check(s, screen.text(22, 3, 5) == "<T> C", "the legend stays at its place")
        intact(screen, "the view")
        s.send_keys("t")
        screen = s.wait_for_text(glyphs(HOSTILE_TITLE_1), row=13, column=27)
        s.send_keys("Enter")
        s.wait_for_text("TiTLE : [ ", row=4, column=42)
        s.send_escape()
        s.send_keys("Down", "Enter")  # its number names no file in data/
        screen = s.wait_for_text("FiLE NOT FOUND !!", row=13, column=30)
        intact(screen, "the message")
        expect_exit(s, 0)
        check(s, read_index(work) == index, "the unchanged index was not rewritten")
        # The hostile text stays on the screen as glyphs, so the usual leak check cannot apply.
        modes = insane_modes(s.run.stty_after())
        check(s, not modes, f"stty -a shows these modes off after the end: {modes}")
        check(s, s.cursor() == (1, 14, True), f"the cursor shows below the message: {s.cursor()}")
        screen = s.capture()
        check(s, screen.text(7, 25, 25) == glyphs(HOSTILE_TITLE_1.ljust(25)), "the list stays")


def journey_huge_and_endless_files_are_read_only_as_far_as_their_use(program):
    # An index with one item, then zeros to 2 GiB (sparse); its news file a link to a kernel
    # file that never ends. Each screen comes up at once, and Ctrl-C ends the program.
    with TmuxSession() as s:
        work = work_folder(s, config=CONFIG)
        index = b"2\r\n" + slot(b"001", b"FIRST", b"251226", 1) + empty_slots(14)
        write_data(work, "q!-news.idx", index)
        os.truncate(os.path.join(work, "data", "q!-news.idx"), 2 << 30)
        os.symlink("/proc/self/pagemap", os.path.join(work, "data", "001.dat"))
        start_at_menu(s, program, work)
        screen = open_list(s)
        check(s, screen.text(7, 25, 25) == "FIRST".ljust(25), "the item of the sparse index")
        s.send_keys("Enter")
        screen = s.wait_for_text("TiTLE : [ FIRST", row=4, column=42)
        check(s, all(screen.text(6 + i, 3, 75).strip() == "" for i in range(15)),
              "the endless file shows as an empty item")
        s.send_escape()
        s.wait_for_text(LIST_FOOTER, row=22, column=17)
        s.send_keys("C-c")
        expect_exit(s, 255)
        check(s, os.readlink(os.path.join(work, "data", "001.dat")) == "/proc/self/pagemap",
              "the link stays")


def journey_a_damaged_index_is_kept_aside_before_a_save_replaces_it(program):
    with TmuxSession() as s:
        work = work_folder(s, config=CONFIG)
        # The first effect line "abc" ends what a read finds: SECOND and FIRST never show.
        damaged = (b"4\r\n" + slot(b"003", b"THIRD", b"050396", "abc") +
                   slot(b"002", b"SECOND", b"050396", 1) + slot(b"001", b"FIRST", b"050396", 1) +
                   empty_slots(12))
        write_data(work, "q!-news.idx", damaged)
        write_data(work, "003.dat", news_file([b"THE THIRD ITEM"]))
        start_at_menu(s, program, work)
        screen = open_list(s)
        check(s, screen.text(7, 25, 5) == "THIRD" and screen.text(8, 25, 25) == EMPTY,
              "only the first item shows")
        s.send_escape()
        s.wait_for_text(HELP_LINE, row=16, column=20)
        check(s, read_index(work) == damaged, "Esc with nothing changed writes nothing")
        check(s, sorted(os.listdir(os.path.join(work, "data"))) == ["003.dat", "q!-news.idx",
                                                                   "q!-news.lck"],
              "and leaves no other file")

        open_list(s)
        s.send_keys("Enter")
        s.wait_for_text("TiTLE : [ THIRD", row=4, column=42)
        prefix_title(s, "THIRD", "NEW ")
        s.send_escape()
        s.wait_for_text(LIST_FOOTER, row=22, column=17)
        s.send_escape()
        s.wait_for_text("data/q!-news.bak", row=11, column=33)
        # The heading and the bar's markers blink together: read them in a phase that shows them.
        screen = s.wait_for_text("┌─[OLD iNDEX KEPT !!]", row=8, column=11)
        check(s, screen.text(14, 32, 17) == "<   GO ON ...   >", "its one entry")
        check(s, screen.text(7, 25, 9) == "NEW THIRD", "the box stands over the list")
        with open(os.path.join(work, "data", "q!-news.bak"), "rb") as f:
            check(s, f.read() == damaged, "the old index is kept whole")
        s.send_keys("Enter")
        s.wait_for_text(HELP_LINE, row=16, column=20)
        check(s, read_index(work).split(b"\r\n")[2] == b"NEW THIRD".ljust(25),
              "the new title is saved")
        s.send_keys("Up", "Enter")
        expect_exit(s, 0)


if __name__ == "__main__":
    sys.exit(run_journeys([
        journey_items_listed_retitled_and_given_another_effect,
        journey_splash_flashes_and_title_keep_one_pace,
        journey_hostile_index_and_news_file_show_only_as_glyphs,
        journey_huge_and_endless_files_are_read_only_as_far_as_their_use,
        journey_a_damaged_index_is_kept_aside_before_a_save_replaces_it,
    ], sys.argv))
