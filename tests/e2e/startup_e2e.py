"""Journeys of the built program in tmux: the start-up screens, the first run, Init news, and an
index that can no longer be read.

Usage: python3 startup_e2e.py <path to bulleteer>
Runs every journey, each in its own tmux server, and exits non-zero if any failed.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from main_menu_e2e import (HELP_LINE, check, check_terminal_handed_back,  # noqa: E402
                           expect_exit, start_at_menu, work_folder)
from tmux_harness import VGA_RGB, TmuxSession, run_journeys  # noqa: E402

BANNER = "QUAX!-BULLETEER V0.3ß  NEWS FOR TERMiNALS"
RULE = "─" * 41
INDEX = os.path.join("data", "q!-news.idx")


def empty_index_bytes(slots, next_number=1):
    body = b"".join(b"\xd3  \r\n" + b"\xd3" + b" " * 24 + b"\r\n000000\r\n0\r\n"
                    for _ in range(slots))
    return str(next_number).encode() + b"\r\n" + body


def read(work, name):
    with open(os.path.join(work, name), "rb") as f:
        return f.read()


def check_rows(session, screen, expected):
    for row, text in sorted(expected.items()):
        shown = screen.text(row, 1, 80).rstrip()
        check(session, shown == text, f"row {row} holds {text!r}, not {shown!r}")


NO_CONFIGURATION = "bulleteer: no q!-news.ini here: make a news folder with 'bulleteer --init DIR'\n"


def journey_missing_configuration(program):
    with TmuxSession() as s:
        work = os.path.join(s.scratch, "work")
        os.makedirs(work)
        s.start([program], work, before="echo a shell line")
        expect_exit(s, 0)
        screen = s.capture()
        check_rows(s, screen, {1: "", 2: BANNER, 3: RULE, 4: "", 5: "Q!-NEWS.INI NOT FOUND !",
                               6: "START THiS PROGRAM FROM iN iTS PATH !", 7: "", 8: ""})
        grey = VGA_RGB[7]
        check(s, all(screen.cell(1 + k, 5).fg == grey for k in range(23)
                     if screen.cell(1 + k, 5).char != " "), "written in light grey")
        check(s, os.listdir(work) == [], "nothing was written to the folder")
        check(s, s.run.stderr() == NO_CONFIGURATION,
              f"after the screen, one line on standard error: {s.run.stderr()!r}")
        check_terminal_handed_back(s, (1, 8))


def journey_configuration_error_follows_the_shell(program):
    cases = [b"14\r\n", b"201\r\n", b"20abc\r\n", b"", b"$C9\r\n", b"\x1a15\r\n", b"-15\r\n"]
    for config in cases:
        with TmuxSession() as s:
            work = work_folder(s, with_index=False, config=config)
            s.start([program], work, before="echo first; echo second")
            expect_exit(s, 0)
            screen = s.capture()
            expected = {1: "first", 2: "second", 3: "", 4: BANNER, 5: RULE, 6: "",
                        7: "ERROR iN Q!-NEWS.INI !", 8: "",
                        9: "KEEP THE MAXiMUM-BACKTRACK AT BETWEEN 15<->200 !", 10: "", 11: ""}
            check_rows(s, screen, expected)
            check(s, not os.path.exists(os.path.join(work, "data")), "no data folder")
            check_terminal_handed_back(s, (1, 11))


def journey_first_run_refused(program):
    with TmuxSession() as s:
        work = work_folder(s, with_index=False)
        s.start([program], work)
        s.wait_for_text("  NOPE! NOT ON MY HD ;-) ", row=13, column=27)
        screen = s.capture()
        check_rows(s, screen, {1: "", 2: BANNER, 3: RULE, 4: "",
                               5: "iT SEEMS THAT YOU START THiS PROGRAM THE FiRST TiME.",
                               6: "i WiLL HAVE TO CREATE A SUBDiRECTORY AND TO SET UP",
                               7: "THE iNDEX FiLE."})
        check(s, screen.cell(1, 2).fg == VGA_RGB[3], "the first-run text is cyan")
        s.send_keys("Down", "Enter")
        expect_exit(s, 0)
        screen = s.capture()
        check_rows(s, screen, {1: "", 2: "ANYWAY...WiTHOUT THiS i CAN`T CONTiNUE ANYWAY, HEHE ;)"})
        check(s, all(screen.text(r).strip() == "" for r in range(3, 26)), "the rest is blank")
        check(s, sorted(os.listdir(work)) == ["q!-news.ini"], "nothing was written to disk")
        check_terminal_handed_back(s, (1, 3))


def journey_first_run_accepted_writes_the_index(program):
    # An upper-case DATA folder from a DOS disk is used as it stands.
    with TmuxSession() as s:
        work = work_folder(s, with_index=False, config=b"20\r\n")
        os.makedirs(os.path.join(work, "DATA"))
        s.start([program], work)
        s.wait_for_text("YEP! CREATE THE iNDEXFiLE", row=12, column=27)
        s.send_keys("Enter")
        s.wait_for_text("  DESTROY *ALL* NEWS!  ", row=19, column=28)
        check(s, s.capture().text(7, 1, 15) == "THE iNDEX FiLE.", "drawn over the first-run screen")
        s.send_keys("Enter")
        s.wait_for_text(HELP_LINE, row=16, column=20)
        check(s, sorted(os.listdir(work)) == ["DATA", "q!-news.ini"], "no second data folder")
        index = read(work, os.path.join("DATA", "q!-news.idx"))
        check(s, index == empty_index_bytes(20), f"the first index byte for byte: {index[:40]!r}")
        s.send_keys("Up", "Enter")
        expect_exit(s, 0)


def journey_init_news_from_the_main_menu(program):
    # Confirmed: the index is cleared and the menu comes back.
    with TmuxSession() as s:
        work = work_folder(s)
        with open(os.path.join(work, INDEX), "wb") as f:
            f.write(b"7\r\n003\r\nA TITLE\r\n241226\r\n2\r\n")
        start_at_menu(s, program, work)
        s.send_keys("Down", "Down", "Enter")
        s.wait_for_text(" NOPE, BETTER GO BACK! ", row=20, column=28)
        s.send_escape()  # does nothing
        s.send_keys("Enter")
        s.wait_until(lambda: read(work, INDEX) == empty_index_bytes(15), what="the index cleared")
        s.wait_for_text(HELP_LINE, row=16, column=20)
        s.send_keys("Up", "Enter")
        expect_exit(s, 0)
    # Refused: the program ends at once on a black screen and the index is kept.
    with TmuxSession() as s:
        work = work_folder(s)
        before = read(work, INDEX)
        start_at_menu(s, program, work)
        s.send_keys("Down", "Down", "Enter")
        s.wait_for_text(" NOPE, BETTER GO BACK! ", row=20, column=28)
        s.send_keys("Down", "Enter")
        expect_exit(s, 0)
        screen = s.capture()
        check_rows(s, screen, {1: "PFFFfffffffttttt...."})
        check(s, all(screen.text(r).strip() == "" for r in range(2, 26)), "the rest is black")
        check(s, read(work, INDEX) == before, "the index is unchanged")
        check_terminal_handed_back(s, (1, 2))


def journey_an_index_that_cannot_be_read_later_ends_the_next_pass(program):
    """The index loses its permissions while the main menu shows. Root, for whom permissions
    do not count, hands the program to nobody."""
    with TmuxSession() as s:
        work = work_folder(s)
        as_root = os.geteuid() == 0
        before = read(work, INDEX)
        s.start((["runuser", "-u", "nobody", "--"] if as_root else [])
                + [s.program_for(program, as_root)], work)
        s.wait_for_text(HELP_LINE, row=16, column=20)
        os.chmod(os.path.join(work, INDEX), 0)
        s.send_keys("Down", "Enter")  # LiST NEWS, from the table already read
        s.wait_for_text("CURSOR ▲ / ▼ ▐ MOVE ▌ENTER▐ SHOW NEWS ▌ESC▐ EXiT", row=22, column=17)
        s.send_keys("Escape")
        screen = s.wait_for_text("CAN`T READ THE iNDEX FiLE !", row=5, column=1)
        check_rows(s, screen, {2: BANNER, 3: RULE, 6: "data/q!-news.idx: Permission denied"})
        expect_exit(s, 1)
        os.chmod(os.path.join(work, INDEX), 0o644)  # so that a test run without root reads it
        check(s, read(work, INDEX) == before, "the index is unchanged")
        written = sorted(set(os.listdir(os.path.join(work, "data"))) - {"q!-news.lck"})
        check(s, written == ["q!-news.idx"], f"nothing but the lock file is written: {written}")


JOURNEYS = [
    journey_missing_configuration,
    journey_configuration_error_follows_the_shell,
    journey_first_run_refused,
    journey_first_run_accepted_writes_the_index,
    journey_init_news_from_the_main_menu,
    journey_an_index_that_cannot_be_read_later_ends_the_next_pass,
]


if __name__ == "__main__":
    sys.exit(run_journeys(JOURNEYS, sys.argv))
