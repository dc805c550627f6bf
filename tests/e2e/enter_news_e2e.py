"""Journeys of Enter news in tmux: an item typed through real terminal keys and checked on disk
byte for byte, an abort that writes nothing, CONTiNUE back to the writing screen, and a save
that fails, tells why and lands when tried again.

Usage: python3 enter_news_e2e.py <path to bulleteer>
"""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from tmux_harness import JourneySkipped, TmuxSession, run_journeys  # noqa: E402
from main_menu_e2e import (HELP_LINE, check, expect_exit, start_at_menu,  # noqa: E402
                           work_folder)

TITLE_HEADING = "┌─[ENTER A TiTLE FOR NEWS!]─┐"
OPTIONS = ["< CHOOSE EFFECT >", "   SAVE NEWS   ", "   CONTiNUE!   ", "  ABORT  NEWS  "]
EFFECT_3 = "  FADiNG FROM BOTTOM TO TOP  "
BLOCKS = "░▒▓█▀▄▌▐■∙"
BLOCK_BYTES = bytes([0xB0, 0xB1, 0xB2, 0xDB, 0xDF, 0xDC, 0xDD, 0xDE, 0xFE, 0xF9])
# The shipped configuration's pair 1 turns upper-case letters into lower-case ones.
CONFIG = b"15\r\nABCDEFGHIJKLMNOPQRSTUVWXYZ\r\nabcdefghijklmnopqrstuvwxyz\r\n\r\n\r\n\r\n\r\n"


def read(work, name):
    with open(os.path.join(work, "data", name), "rb") as f:
        return f.read()


def news_file(lines):
    lines = list(lines) + [b""] * (15 - len(lines))
    return b"".join(line + b"\r\n" for line in lines)


def empty_slots(count):
    return b"".join(b"\xd3  \r\n\xd3" + b" " * 24 + b"\r\n000000\r\n0\r\n" for _ in range(count))


def today():
    return time.strftime("%d%m%y").encode()


def wait_for_cursor(s, column, row):
    """Until the editor's cursor shows at a cell."""
    s.wait_until(lambda: s.cursor() == (column, row, True), what=f"the cursor at {column},{row}")


def enter_title(s, keys_then_enter):
    """From the main menu into the title box; types the title and ends it with Enter."""
    s.send_keys("Enter")
    s.wait_for_text(TITLE_HEADING, row=11, column=25)
    wait_for_cursor(s, 27, 13)
    keys_then_enter(s)
    s.wait_for_text("<CURCOR", row=22, column=21)
    wait_for_cursor(s, 3, 6)


def open_options(s):
    s.send_keys("Escape")
    return s.wait_for_text(OPTIONS[0], row=20, column=60)


def journey_item_through_real_keys(program):
    with TmuxSession() as s:
        work = work_folder(s, config=CONFIG)
        start_at_menu(s, program, work)

        def title(s):
            s.send_literal("Grüße ")     # typed UTF-8: ü and ß become their CP437 bytes
            s.send_keys("F1", "M-0")      # ░ through xterm's F1, ∙ through Alt+0
            s.send_literal("€x")          # € has no CP437 form: nothing goes in
            s.send_keys("Enter")
        enter_title(s, title)

        # Line 1: the ten blocks through F1-F10 as xterm sends them.
        s.send_keys("F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10")
        s.wait_for_text(BLOCKS, row=6, column=3)
        s.send_keys("Enter")
        wait_for_cursor(s, 3, 7)
        # Line 2: the same blocks through Alt+1 ... Alt+0, then Home, Del and End.
        s.send_keys("M-1", "M-2", "M-3", "M-4", "M-5", "M-6", "M-7", "M-8", "M-9", "M-0")
        s.send_literal("ABC")
        s.wait_for_text(BLOCKS + "ABC", row=7, column=3)
        s.send_keys("Home", "DC")  # the first block goes, a blank comes in at the end
        s.send_keys("End")
        s.send_literal("Z")        # column 75
        s.wait_for_text("Z", row=7, column=77)
        wait_for_cursor(s, 77, 7)
        s.send_keys("Down")
        wait_for_cursor(s, 3, 8)  # a line never visited starts at column 1
        s.send_literal("é")
        s.wait_for_text("é", row=8, column=3)
        s.send_keys("Up")
        wait_for_cursor(s, 4, 7)  # a written line at the column the last edit ended in

        screen = open_options(s)
        for i, text in enumerate(OPTIONS[1:], 2):
            check(s, screen.text(19 + i, 61, 15) == text, f"option {i} reads {text!r}")
        s.send_keys("Enter")  # CHOOSE EFFECT
        s.wait_for_text("<FONT-SUBSTiTUTiON-EFFECT #01 ( ABCDE => abcde )>", row=16, column=19)
        s.send_keys("Enter")  # pair 1
        s.wait_for_text("<           NO EFFECT         >", row=7, column=10)
        s.send_keys("Down", "Down")
        s.wait_for_text("<" + EFFECT_3 + ">", row=9, column=10)
        s.send_keys("Enter")
        s.wait_for_text(HELP_LINE, row=16, column=20)

        title_bytes = b"Gr\x81\xe1e \xb0\xf9x" + b" " * 16
        line2 = BLOCK_BYTES[1:] + b"abc" + b" " * 62 + b"z"
        line3 = b"\x82" + b" " * 74
        check(s, read(work, "001.dat") == news_file([BLOCK_BYTES + b" " * 65, line2, line3]),
              f"data/001.dat holds the item: {read(work, '001.dat')!r}")
        expected_index = (b"2\r\n001\r\n" + title_bytes + b"\r\n" + today() + b"\r\n3\r\n" +
                          empty_slots(14))
        check(s, read(work, "q!-news.idx") == expected_index,
              f"the index has the item in slot 1: {read(work, 'q!-news.idx')[:60]!r}")
        s.send_keys("Up", "Enter")  # EXiT
        expect_exit(s, 0)


def journey_abort_writes_nothing(program):
    with TmuxSession() as s:
        work = work_folder(s)
        index_before = read(work, "q!-news.idx")
        start_at_menu(s, program, work)
        enter_title(s, lambda s: (s.send_literal("DROPPED"), s.send_keys("Enter")))
        s.send_literal("not kept")
        s.wait_for_text("not kept", row=6, column=3)
        open_options(s)
        s.send_keys("Up", "Enter")  # ABORT NEWS, the fourth entry
        s.wait_for_text(HELP_LINE, row=16, column=20)
        check(s, sorted(os.listdir(os.path.join(work, "data")))
              == ["q!-news.idx", "q!-news.lck"], "no news file was written")
        check(s, read(work, "q!-news.idx") == index_before, "the index is unchanged")
        # A second Enter news starts with an empty title and empty lines.
        enter_title(s, lambda s: s.send_keys("Enter"))
        screen = s.capture()
        check(s, screen.text(6, 3, 75).strip() == "", "line 1 is empty again")
        s.send_keys("C-c")
        expect_exit(s, 255)


def journey_continue_goes_back_to_writing(program):
    with TmuxSession() as s:
        work = work_folder(s)
        start_at_menu(s, program, work)
        enter_title(s, lambda s: (s.send_literal("AGAIN"), s.send_keys("Enter")))
        s.send_literal("first")
        s.send_keys("Enter")
        s.send_literal("second")
        s.wait_for_text("second", row=7, column=3)
        open_options(s)
        s.send_keys("Down", "Down", "Enter")  # CONTiNUE!
        # The screen drawn anew with both lines, writing on line 1 at the column last left.
        s.wait_until(lambda: s.capture().text(20, 59, 18).strip() == "",
                     what="the options menu to go")
        screen = s.capture()
        check(s, screen.text(6, 3, 5) == "first", "line 1 is drawn again")
        check(s, screen.text(7, 3, 6) == "second", "line 2 is drawn again")
        wait_for_cursor(s, 9, 6)
        s.send_literal("!")
        s.wait_for_text("first !", row=6, column=3)
        open_options(s)
        s.send_keys("Down", "Enter")  # SAVE NEWS
        s.wait_for_text(HELP_LINE, row=16, column=20)
        expected = news_file([b"first !" + b" " * 68, b"second" + b" " * 69])
        check(s, read(work, "001.dat") == expected, f"the item is saved: {read(work, '001.dat')!r}")
        check(s, read(work, "q!-news.idx").split(b"\r\n")[4] == b"1", "with effect 1")
        s.send_keys("Up", "Enter")
        expect_exit(s, 0)


def journey_failed_save_tells_why_and_tries_again(program):
    with TmuxSession() as s:
        work = work_folder(s)
        start_at_menu(s, program, work)
        enter_title(s, lambda s: (s.send_literal("LATE"), s.send_keys("Enter")))
        s.send_literal("kept")
        open_options(s)
        # The data folder goes away under the program: the save cannot put its files in place.
        os.rename(os.path.join(work, "data"), os.path.join(work, "away"))
        s.send_keys("Down", "Enter")  # SAVE NEWS
        s.wait_for_text("No such file or directory", row=11)
        # The heading and the bar's markers blink together: read them in a phase that shows them.
        screen = s.wait_for_text("┌─[NEWS NOT SAVED !!]", row=8, column=11)
        check(s, screen.text(8, 11, 21) == "┌─[NEWS NOT SAVED !!]", "the box says what failed")
        check(s, screen.text(14, 32, 17) == "<   TRY AGAiN   >", "TRY AGAiN is offered first")
        check(s, screen.text(15, 33, 15) == "    GiVE UP    ", "then GiVE UP")
        check(s, screen.text(6, 3, 4) == "kept", "the box stands over the writing screen")
        os.rename(os.path.join(work, "away"), os.path.join(work, "data"))
        s.send_keys("Enter")  # TRY AGAiN
        s.wait_for_text(HELP_LINE, row=16, column=20)
        check(s, read(work, "001.dat") == news_file([b"kept" + b" " * 71]), "the item landed")
        expected_index = (b"2\r\n001\r\nLATE" + b" " * 21 + b"\r\n" + today() + b"\r\n1\r\n" +
                          empty_slots(14))
        check(s, read(work, "q!-news.idx") == expected_index, "the index has it in slot 1")
        s.send_keys("Up", "Enter")
        expect_exit(s, 0)


def journey_a_link_planted_by_another_user_is_not_followed(program):
    """As root: data/001.dat a link of another user to a file outside data/. The save fails
    with the reason and writes nothing anywhere; once the link is gone, it saves."""
    if os.geteuid() != 0:
        raise JourneySkipped("needs root to give a link to another user")
    with TmuxSession() as s:
        work = work_folder(s)
        outside = os.path.join(s.scratch, "operators-file")
        with open(outside, "wb") as f:
            f.write(b"the operator's")
        planted = os.path.join(work, "data", "001.dat")
        os.symlink(outside, planted)
        os.lchown(planted, 65534, 65534)
        index_before = read(work, "q!-news.idx")
        start_at_menu(s, program, work)
        enter_title(s, lambda s: (s.send_literal("PLANTED"), s.send_keys("Enter")))
        s.send_literal("kept")
        open_options(s)
        s.send_keys("Down", "Enter")  # SAVE NEWS
        screen = s.wait_for_text("a link of another user", row=11)
        check(s, screen.text(11, 30, 22) == "a link of another user", "the reason, centred")
        with open(outside, "rb") as f:
            check(s, f.read() == b"the operator's", "the operator's file is untouched")
        check(s, sorted(os.listdir(os.path.join(work, "data"))) == ["001.dat", "q!-news.idx",
                                                                   "q!-news.lck"],
              "no temporary file left")
        check(s, read(work, "q!-news.idx") == index_before, "the index as it was")
        os.remove(planted)
        s.send_keys("Enter")  # TRY AGAiN
        s.wait_for_text(HELP_LINE, row=16, column=20)
        check(s, read(work, "001.dat") == news_file([b"kept" + b" " * 71]), "the item landed")
        s.send_keys("Up", "Enter")
        expect_exit(s, 0)


JOURNEYS = [
    journey_item_through_real_keys,
    journey_abort_writes_nothing,
    journey_continue_goes_back_to_writing,
    journey_failed_save_tells_why_and_tries_again,
    journey_a_link_planted_by_another_user_is_not_followed,
]


if __name__ == "__main__":
    sys.exit(run_journeys(JOURNEYS, sys.argv))
