"""Journeys of two copies of the program on one folder: the second is refused before it draws,
the first goes on, and a killed copy's lock does not keep the next one out.

Usage: python3 folder_lock_e2e.py <path to bulleteer>
"""

import os
import shutil
import signal
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from main_menu_e2e import (HELP_LINE, check, check_terminal_handed_back, expect_exit,  # noqa: E402
                           selected_entry, start_at_menu, work_folder)
from tmux_harness import JourneySkipped, TmuxSession, run_journeys  # noqa: E402


AS_NOBODY = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]
LOCK_FILE = "q!-news.lck"


def as_one_user(session, program):
    """The command that runs the program as one user other than root, for whom a folder's
    permissions count: this one, or nobody (on a copy of the program it can reach) for root."""
    if os.geteuid() != 0:
        return [program]
    return AS_NOBODY + [session.program_for(program, True)]


def closed_folder(session):
    """A work folder and its data/ at mode 0333, owned by the user of as_one_user: that user may
    search and write them but not read them."""
    work = work_folder(session)
    os.chmod(session.scratch, 0o711)
    if os.geteuid() == 0:
        for folder in (work, os.path.join(work, "data")):
            os.chown(folder, 65534, 65534)
    os.chmod(os.path.join(work, "data"), 0o333)
    os.chmod(work, 0o333)
    return work


def expect_refused(program, work, folder, command=None,
                   why="bulleteer: another bulleteer is using {}\n"):
    """A second copy started in work ends with exit code 1, having drawn nothing."""
    with TmuxSession() as s:
        s.start(command or [program], work, before="echo a shell line")
        expect_exit(s, 1)
        expected = why.format(os.path.realpath(folder))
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
        # data/ is there now, held by the first copy from the moment it was made.
        check(first, os.path.isdir(os.path.join(work, "data")), "data/ was made")
        expect_refused(program, work, os.path.join(work, "data"))
        first.send_keys("Enter")
        first.wait_for_text(HELP_LINE, row=16, column=20)
        check(first, sorted(os.listdir(os.path.join(work, "data"))) == ["q!-news.idx", LOCK_FILE],
              "only the index and the lock file in data/")
        first.send_keys("C-c")
        expect_exit(first, 255)


def folders_y_and_x(session):
    """Y without data/ yet, and X beside it whose data -> ../work/data leads into Y."""
    y = work_folder(session, with_index=False)
    x = os.path.join(session.scratch, "x")
    os.makedirs(x)
    shutil.copy(os.path.join(y, "q!-news.ini"), x)
    os.symlink("../work/data", os.path.join(x, "data"))
    return y, x


def journey_a_data_link_is_covered_before_and_after_its_folder_is_made(program):
    # Y has no data/ yet; X has data -> ../Y/data, which leads nowhere until Y's first run.
    with TmuxSession() as first:
        y, x = folders_y_and_x(first)
        first.start([program], y)
        first.wait_for_text("YEP! CREATE THE iNDEXFiLE", row=12, column=27)
        expect_refused(program, x, y)
        first.send_keys("Enter")
        first.wait_for_text("  DESTROY *ALL* NEWS!  ", row=19, column=28)
        expect_refused(program, x, os.path.join(y, "data"))
        first.send_keys("Enter")
        first.wait_for_text(HELP_LINE, row=16, column=20)
        check(first, sorted(os.listdir(y)) == ["data", "q!-news.ini"],
              "data/ made in place, no temporary folder left")
        expect_refused(program, x, os.path.join(y, "data"))
        first.send_keys("C-c")
        expect_exit(first, 255)
    # The other way round: the copy in X comes first and holds Y, where data/ would be made.
    with TmuxSession() as first:
        y, x = folders_y_and_x(first)
        first.start([program], x)
        first.wait_for_text("YEP! CREATE THE iNDEXFiLE", row=12, column=27)
        expect_refused(program, y, y)
        first.send_keys("C-c")
        expect_exit(first, 255)


def journey_unreadable_folders_are_locked_or_refused(program):
    """The working folder and data/ at 0333, two copies as one user other than root: the second
    is refused. A copy that can take no lock at all (no descriptor left) does not run."""
    with TmuxSession() as first:
        work = closed_folder(first)
        command = as_one_user(first, program)
        first.start(command, work)
        first.wait_for_text(HELP_LINE, row=16, column=20)
        expect_refused(program, work, os.path.join(work, "data"), command)
        first.send_keys("C-c")
        expect_exit(first, 255)
    # Four descriptors: the program loads and starts, but has none left for both locks of the
    # folder and data/.
    with TmuxSession() as s:
        work = work_folder(s)
        s.start(["sh", "-c", 'ulimit -n 4 && exec "$0"', program], work, before="echo a shell line")
        expect_exit(s, 1)
        named = [f"bulleteer: cannot lock {os.path.realpath(folder)}: Too many open files\n"
                 for folder in (work, os.path.join(work, "data"))]
        check(s, s.run.stderr() in named, f"stderr {s.run.stderr()!r}")
        screen = s.capture()
        check(s, all(screen.text(r).strip() == "" for r in range(2, 26)), "nothing is drawn")


def user_namespaces_allowed(command):
    """Whether the user of command may make user and network namespaces of its own."""
    try:
        return subprocess.run(command[:-1] + ["unshare", "-rn", "true"], stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              timeout=10).returncode == 0
    except (OSError, subprocess.TimeoutExpired):
        return False


def journey_a_copy_in_namespaces_of_its_own_is_refused(program):
    """The folders at 0333. The second copy, of the same user, runs in a user and network
    namespace of its own (unshare -rn): there it may read the folders, and the first copy's
    socket name does not reach it. The lock file in data/ keeps it off all the same."""
    with TmuxSession() as first:
        work = closed_folder(first)
        command = as_one_user(first, program)
        if not user_namespaces_allowed(command):
            raise JourneySkipped("this system lets no user make a user namespace (unshare -rn)")
        first.start(command, work)
        first.wait_for_text(HELP_LINE, row=16, column=20)
        expect_refused(program, work, os.path.join(work, "data"),
                       command[:-1] + ["unshare", "-rn", command[-1]])
        first.send_keys("C-c")
        expect_exit(first, 255)


JOURNEYS = [journey_second_copy_refused_first_goes_on,
            journey_first_run_holds_the_folder_before_data_exists,
            journey_a_data_link_is_covered_before_and_after_its_folder_is_made,
            journey_unreadable_folders_are_locked_or_refused,
            journey_a_copy_in_namespaces_of_its_own_is_refused]

if __name__ == "__main__":
    sys.exit(run_journeys(JOURNEYS, sys.argv))
