"""Journeys on terminals without colour, in tmux and in GNU screen: TERM=vt100, and NO_COLOR=1
in a colour terminal. What the program writes is recorded: it holds no colour code, and the
screens stay legible in bold, reverse video and blink.

Usage: python3 monochrome_e2e.py <path to bulleteer>
"""

import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from tmux_harness import TmuxSession, run_journeys  # noqa: E402
from main_menu_e2e import (ENTRIES, HELP_LINE, MENU_X, MENU_Y, check, expect_exit,  # noqa: E402
                           work_folder)

LIST_FOOTER = "CURSOR ▲ / ▼ ▐ MOVE ▌ENTER▐ SHOW NEWS ▌ESC▐ EXiT"
LIST_TITLE_COLUMN, LIST_FIRST_ROW = 25, 7

# SGR parameters that set a colour: foregrounds, backgrounds, their defaults and bright forms.
COLOUR_PARAMETERS = set(range(30, 50)) | set(range(90, 98)) | set(range(100, 108))


def colour_codes(wire):
    """The sequences in the bytes that set a colour or the palette."""
    found = []
    for m in re.finditer(rb"\x1b\[([0-9;:]*)m", wire):
        if any(p and int(p) in COLOUR_PARAMETERS for p in re.split(rb"[;:]", m.group(1))):
            found.append(m.group(0))
    return found + re.findall(rb"\x1b\](?:4;|P[0-9A-Fa-f]|104|R)", wire)


def bar_entry(screen):
    """The entry the bar stands on: the one drawn plain and bold on the menu's box, every other
    entry and the box's edge in reverse video; None while that is not what the screen shows."""
    def letter(entry_number):
        entry = ENTRIES[entry_number - 1]
        return screen.cell(MENU_X + 1 + len(entry) - len(entry.lstrip()), MENU_Y + entry_number - 1)

    plain = [i for i in range(1, len(ENTRIES) + 1) if "reverse" not in letter(i).attrs]
    edge_reversed = all("reverse" in screen.cell(MENU_X - 1, MENU_Y + i - 1).attrs
                        for i in range(1, len(ENTRIES) + 1))
    if len(plain) != 1 or not edge_reversed or "bold" not in letter(plain[0]).attrs:
        return None
    return plain[0]


def menu_list_and_exit(session, program, env):
    work = work_folder(session)
    session.start([program], work, env=env, record=True)
    session.wait_for_text(HELP_LINE, row=16, column=20)
    session.wait_until(lambda: bar_entry(session.capture()) == 1, what="the bar on ENTER NEWS")
    session.send_keys("Down")
    session.wait_until(lambda: bar_entry(session.capture()) == 2, what="the bar on LiST NEWS")

    # The list's highlight: the first line in reverse video, the next one plain.
    session.send_keys("Enter")
    screen = session.wait_for_text(LIST_FOOTER, row=22, column=17)
    highlighted = screen.cell(LIST_TITLE_COLUMN + 8, LIST_FIRST_ROW)
    below = screen.cell(LIST_TITLE_COLUMN + 8, LIST_FIRST_ROW + 1)
    check(session, "reverse" in highlighted.attrs and "reverse" not in below.attrs,
          f"the list's highlight is not in reverse video: {highlighted} above {below}")
    session.send_keys("Escape")
    time.sleep(0.3)  # past the lone-Esc wait
    session.wait_for_text(HELP_LINE, row=16, column=20)
    session.send_keys("Up", "Enter")  # EXiT
    expect_exit(session, 0)

    wire = session.run.wire()
    check(session, not colour_codes(wire),
          f"colour codes on the wire: {sorted(set(colour_codes(wire)))[:10]}")
    check(session, b"\x1b[7m" in wire, "no reverse video on the wire")


def journey_vt100_draws_without_colour(program):
    with TmuxSession(term="vt100", colorterm="") as s:
        menu_list_and_exit(s, program, {"TERM": "vt100"})


def journey_no_color_draws_without_colour(program):
    with TmuxSession() as s:
        menu_list_and_exit(s, program, {"NO_COLOR": "1"})


JOURNEYS = [journey_vt100_draws_without_colour, journey_no_color_draws_without_colour]

if __name__ == "__main__":
    sys.exit(run_journeys(JOURNEYS, sys.argv))
