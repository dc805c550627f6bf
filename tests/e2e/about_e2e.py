"""Journeys of the built program in tmux: the about page of the main menu's fourth entry.

Usage: python3 about_e2e.py <path to bulleteer>
Runs every journey, each in its own tmux server, and exits non-zero if any failed.
"""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from main_menu_e2e import (HELP_LINE, check, selected_entry, start_at_menu,  # noqa: E402
                           work_folder)
from tmux_harness import VGA_RGB, TmuxSession, run_journeys  # noqa: E402

BANNER = "·∙«< QUAX!-BULLETEER V0.2ß >»∙·"
SEPARATOR = "·-──-──-─--· ·-─-────-──-─--· ·-─-──-─────-──-─--· ·-─-──-────-──-─--· ·-────"
HEADING = "GREETiNGS T0 THESE PEOPLE..."
GROUP = "THE WHOLE QUAX!-CREW !"
PROMPT = "PRESS <ENTER> TO RETURN TO MAiN-MENU"
BLOCK = "█"
WHITE, DARK_GREY = VGA_RGB[15], VGA_RGB[8]

# Row, first and last column of the resting text, its colour, and the text where the system
# gives it (None for the invented lines, whose edges are checked instead).
PAGE = [(1, 24, 54, 11, BANNER), (3, 35, 45, 3, None), (5, 33, 45, 11, None),
        (7, 2, 78, 1, SEPARATOR), (9, 27, 54, 10, HEADING), (12, 12, 69, 2, None),
        (13, 16, 69, 2, None), (14, 9, 71, 2, None), (17, 30, 51, 13, GROUP),
        (19, 24, 58, 5, None), (21, 21, 60, 5, None), (23, 2, 78, 1, SEPARATOR),
        (25, 23, 58, 8, PROMPT)]
# The page takes 9.3 s at the SpeedUnit of 10 that start-up sets; its sleeps cannot be shorter.
PAGE_SECONDS = 9.29


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def choose_about(session):
    for _ in range(3):
        session.send_keys("Down")
    session.wait_until(lambda: selected_entry(session.capture()) == 4, what="the bar on ABOUT!")
    session.send_keys("Enter")


def prompt_shown(screen):
    return screen.text(25, 23, len(PROMPT)) == PROMPT


def bright_prompt(session):
    """The screen once the prompt shows in its bright phase."""
    def shown():
        screen = session.capture()
        return screen if prompt_shown(screen) else None
    return session.wait_until(shown, what="the prompt in its bright phase")


def check_page_at_rest(session, screen):
    for row, first, last, colour, text in PAGE:
        shown = screen.text(row, first, last - first + 1)
        if text is not None:
            check(session, shown == text, f"row {row} holds {text!r} from column {first}")
        else:
            check(session, shown[0] != " " and shown[-1] != " ",
                  f"row {row}'s text runs from column {first} to {last}: {shown!r}")
        check(session, screen.text(row, 1, first - 1).strip() == "" and
              screen.text(row, last + 1, 80 - last).strip() == "",
              f"row {row} is blank outside columns {first}-{last}")
        cells = [screen.cell(c, row) for c in range(first, last + 1)]
        check(session, all(c.char == " " or c.fg == VGA_RGB[colour] for c in cells),
              f"row {row} is drawn in colour {colour}")
    drawn = {row for row, *_ in PAGE}
    for row in range(1, 26):
        if row not in drawn:
            check(session, screen.text(row).strip() == "", f"row {row} stays blank")
    check(session, screen.text(13, 15, 1) == " " and screen.text(19, 23, 1) == " ",
          "the leading blanks of rows 13 and 19")


def journey_page_builds_up_and_enter_returns(program):
    with TmuxSession() as s:
        start_at_menu(s, program, work_folder(s))
        pid = s.program_pid()
        choose_about(s)
        cpu_before, wall_before = cpu_seconds(pid), time.monotonic()

        partial_banner = typing_with_block = opening_separator = False
        hidden_text_block_shown = False
        while True:
            screen = s.capture()
            if prompt_shown(screen) and screen.text(23, 2, 77) == SEPARATOR:
                break
            row1 = screen.text(1).strip()
            partial_banner |= row1 != "" and row1 != BANNER
            row7 = screen.text(7).strip()
            opening_separator |= row7 not in ("", SEPARATOR)
            typing_with_block |= BLOCK in screen.text(12)
            # While the prompt is typed: its characters blink, the block does not.
            row25 = screen.text(25)
            if screen.text(23, 2, 77) == SEPARATOR and row25.strip() == BLOCK:
                block = screen.cell(row25.index(BLOCK) + 1, 25)
                hidden_text_block_shown |= (block.fg == WHITE and "blink" not in block.attrs
                                            and row25.index(BLOCK) + 1 > 24)
            if time.monotonic() - wall_before > 60:
                s.fail("the page did not come to rest within 60 s")
        cpu_used, wall = cpu_seconds(pid) - cpu_before, time.monotonic() - wall_before
        print(f"      page drawn in {wall:.2f} s wall, {cpu_used:.2f} s CPU")
        check(s, partial_banner, "the banner was seen sliding in")
        check(s, opening_separator, "the row 7 separator was seen opening")
        check(s, typing_with_block, "row 12 was seen typed behind the block")
        check(s, hidden_text_block_shown,
              "the block stood in white while the prompt's characters were in their dark phase")
        check(s, wall >= PAGE_SECONDS - 0.3, f"the page takes its pauses, not {wall:.2f} s")
        check(s, cpu_used <= 0.25 * wall, f"the pauses sleep: {cpu_used:.2f} s CPU in {wall:.2f} s")

        # The page's last write takes the block away behind the prompt.
        def at_rest():
            screen = s.capture()
            return screen if prompt_shown(screen) and BLOCK not in screen.text(25) else None

        screen = s.wait_until(at_rest, what="the prompt standing without the block")
        check_page_at_rest(s, screen)
        prompt = [screen.cell(23 + i, 25) for i in range(len(PROMPT)) if PROMPT[i] != " "]
        check(s, all(c.fg == DARK_GREY for c in prompt), "the prompt is dark grey")
        s.wait_until(lambda: s.capture().text(25).strip() == "", timeout=2,
                     what="the prompt's dark phase")
        s.wait_until(lambda: prompt_shown(s.capture()), timeout=2, what="the prompt again")
        check(s, BLOCK not in s.capture().text(25), "the block is gone once the prompt stands")

        before = s.bytes_read()
        s.send_literal("x")
        s.send_keys("Down")
        s.wait_for_keys_taken(before, len(b"x\x1b[B"))
        screen = bright_prompt(s)
        check(s, screen.text(1, 24, 31) == BANNER and screen.text(16).strip() == "",
              "other keys leave the page as it stands")
        s.send_keys("Enter")
        screen = s.wait_for_text(HELP_LINE, row=16, column=20)
        check(s, screen.text(1).strip() == "" and screen.text(25).strip() == "",
              "the main menu's screen replaces the page")
        check(s, selected_entry(screen) == 1, "the menu starts again on its first entry")
        s.send_keys("C-c")
        s.wait_for_exit()


def journey_enter_typed_early_returns_after_the_prompt(program):
    with TmuxSession() as s:
        start_at_menu(s, program, work_folder(s))
        choose_about(s)
        started = time.monotonic()
        s.wait_for_text(BANNER, row=1, column=24)
        s.send_literal("ab")
        s.send_keys("Enter")
        s.wait_for_text(HELP_LINE, row=16, column=20, timeout=60)
        waited = time.monotonic() - started
        check(s, waited >= PAGE_SECONDS - 0.3,
              f"the menu came back after the whole page, not after {waited:.2f} s")
        s.send_keys("C-c")
        s.wait_for_exit()


JOURNEYS = [
    journey_page_builds_up_and_enter_returns,
    journey_enter_typed_early_returns_after_the_prompt,
]


if __name__ == "__main__":
    sys.exit(run_journeys(JOURNEYS, sys.argv))
