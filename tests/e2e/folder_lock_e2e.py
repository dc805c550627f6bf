"""Journeys of two copies of the program on one folder: the second is refused before it draws,
the first goes on, and a killed copy's lock does not keep the next one out.

Usage: python3 folder_lock_e2e.py <path to bulleteer>
"""

import os
import signal
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from main_menu_e2e import (HELP_LINE, check, check_terminal_handed_back, expect_exit,  # noqa: E402
                           selected_entry, start_at_menu, work_folder)
from tmux_harness import TmuxSession, run_journeys  # noqa: E402


def expect_refused(program, work, folder):
    """A second copy started in work ends with exit code 1, having drawn nothing."""
    with TmuxSession() as s:
        s.start([program], work, before="echo a shell line")
        expect_exit(s, 1)
        expected = f"bulleteer: another bulleteer is using {os.path.realpath(folder)}\n"
        check(s, s.run.stderr() == expected, f"stderr {s.run.stderr()!r}, not {expected!r}")
        screen = s.capture()
        check(s, screen.text(1).rstrip() == "a shell line", "the shell's line stays")
        check(s, all(screen.text(r).strip() == "" for r in range(2, 26)), "nothing is drawn")
        check_terminal_handed_back(s, (1, 2))


def journey_second_copy_refused_first_goes_on(program):
    with TmuxSession() as first:
        work = work_folder(first)
        start_at_menu(first, program, work)
        expect_refused(program, work, os.path.join(work, "data"))
        first.send_keys("Down")
        first.wait_until(lambda: selected_entry(first.capture()) == 2, what="the bar on entry 2")
        # Killed, it leaves its lock to the kernel, which drops it: the next copy starts.
        first.signal_program(signal.SIGKILL)
        first.wait_for_exit()
        with TmuxSession() as next_copy:
            start_at_menu(next_copy, program, work)
            next_copy.send_keys("C-c")
            expect_exit(next_copy, 255)


def journey_first_run_holds_the_folder_before_data_exists(program):
    with TmuxSession() as first:
        work = work_folder(first, with_index=False)
        first.start([program], work)
        first.wait_for_text("YEP! CREATE THE iNDEXFiLE", row=12, column=27)
        expect_refused(program, work, work)
        first.send_keys("Enter")
        first.wait_for_text("  DESTROY *ALL* NEWS!  ", row=19, column=28)
        # data/ is there now; the first copy still holds the folder.
        check(first, os.path.isdir(os.path.join(work, "data")), "data/ was made")
        expect_refused(program, work, work)
        first.send_keys("Enter")
        first.wait_for_text(HELP_LINE, row=16, column=20)
        check(first, sorted(os.listdir(os.path.join(work, "data"))) == ["q!-news.idx"],
              "only the index in data/: the lock adds no file")
        first.send_keys("C-c")
        expect_exit(first, 255)


JOURNEYS = [journey_second_copy_refused_first_goes_on,
            journey_first_run_holds_the_folder_before_data_exists]

if __name__ == "__main__":
    sys.exit(run_journeys(JOURNEYS, sys.argv))
