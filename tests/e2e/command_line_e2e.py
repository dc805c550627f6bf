"""Journeys of the command line: --help, --version, -C and refused arguments, with and without
a terminal.

Usage: python3 command_line_e2e.py <path to bulleteer>
"""

import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from main_menu_e2e import (CONFIG_NAME, DIST, accept_first_run, check,  # noqa: E402
                           check_terminal_handed_back, expect_exit, work_folder)
from tmux_harness import JourneyError, TmuxSession, run_journeys  # noqa: E402


def as_user():
    """The prefix that runs a command as a user who is not root, so a folder's permissions
    count (for root they do not)."""
    return [shutil.which("setpriv"), "--reuid=65534", "--regid=65534", "--clear-groups"] \
        if os.geteuid() == 0 else []


def journey_without_a_terminal(program):
    # The arguments, the exit code, and what standard output and standard error hold: a text
    # that must start the output, or None for nothing at all. Folders of -C lie in the scratch
    # folder: "news" holds the configuration, "file" is a plain file, "closed" (mode 000) lets
    # nobody in, its owner neither; root, who may enter anything, hands the runs to nobody.
    usage = "Usage: bulleteer [-C FOLDER]... [COMMAND [OPTION]...]\n"
    cases = [
        (["show", "-h"], 0, usage, None),
        (["--help", "keys"], 0, "Keys in the menus:\n", None),
        (["show", "-C", "news", "-V"], 0, "bulleteer ", None),
        (["-C", "news", "--init", "."], 1, None,
         "bulleteer: cannot make '.' a news folder: it already holds a q!-news.ini\n"),
        (["--help"], 0, usage, None),
        (["-h"], 0, usage, None),
        (["--version"], 0, "bulleteer ", None),
        (["-V"], 0, "bulleteer ", None),
        (["-C", "news", "-V"], 0, "bulleteer ", None),
        (["--verbose"], 2, None, "bulleteer: unknown argument '--verbose'; try 'bulleteer --help'\n"),
        (["--help", "now"], 2, None, "bulleteer: unexpected argument 'now'"),
        ([""], 2, None, "bulleteer: unknown argument ''"),
        (["-C"], 2, None, "bulleteer: the option -C needs a folder; try 'bulleteer --help'\n"),
        (["-C", "missing"], 1, None,
         "bulleteer: cannot enter the folder 'missing': No such file or directory\n"),
        (["-C", "file"], 1, None, "bulleteer: cannot enter the folder 'file': Not a directory\n"),
        (["-C", "closed", "-V"], 1, None,
         "bulleteer: cannot enter the folder 'closed': Permission denied\n"),
        # Found from the folder the run starts in, not from the program's.
        (["-C", "news"], 1, None, "bulleteer: standard input and output must be a terminal\n"),
    ]
    scratch = tempfile.mkdtemp(prefix="bulleteer-e2e-args-")
    try:
        os.chmod(scratch, 0o755)
        news = os.path.join(scratch, "news")
        os.mkdir(news)
        shutil.copy(os.path.join(DIST, CONFIG_NAME), news)
        open(os.path.join(scratch, "file"), "w").close()
        closed = os.path.join(scratch, "closed")
        os.mkdir(closed, 0o700)
        before = {name: sorted(os.listdir(os.path.join(scratch, name))) for name in ("news", "closed")}
        os.chmod(closed, 0)
        if as_user():
            # nobody cannot reach a build in a folder of root's (a home of mode 0700).
            copy = os.path.join(scratch, "bulleteer")
            shutil.copy2(program, copy)
            os.chmod(copy, 0o755)
            program = copy
        problems = []
        for args, code, out_start, err_start in cases:
            r = subprocess.run(as_user() + [program] + args, cwd=scratch, stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=10)
            out, err = r.stdout.decode(), r.stderr.decode()
            where = " ".join(args) or "''"
            if r.returncode != code:
                problems.append(f"{where}: exit code {r.returncode}, not {code}")
            for name, text, start in (("output", out, out_start), ("error", err, err_start)):
                if start is None and text:
                    problems.append(f"{where}: standard {name} holds {text[:60]!r}")
                if start is not None and not text.startswith(start):
                    problems.append(f"{where}: standard {name} starts {text[:70]!r}")
            if err_start is not None and err.count("\n") != 1:
                problems.append(f"{where}: standard error is not one line: {err!r}")
        os.chmod(closed, 0o700)
        after = {name: sorted(os.listdir(os.path.join(scratch, name))) for name in ("news", "closed")}
        if after != before:
            problems.append(f"a folder was touched: {after}")
        if problems:
            raise JourneyError("; ".join(problems))
    finally:
        if os.path.isdir(os.path.join(scratch, "closed")):
            os.chmod(os.path.join(scratch, "closed"), 0o700)
        shutil.rmtree(scratch, ignore_errors=True)


def journey_dash_c_runs_in_the_named_folder(program):
    # Started elsewhere, the run finds the configuration in the folder of -C and makes its
    # index there, as if started in it.
    with TmuxSession() as s:
        work = work_folder(s, with_index=False)
        elsewhere = os.path.join(s.scratch, "elsewhere")
        os.mkdir(elsewhere)
        s.start([program, "-C", os.path.relpath(work, elsewhere)], elsewhere)
        accept_first_run(s)
        check(s, os.path.isfile(os.path.join(work, "data", "q!-news.idx")), "the index is in -C's folder")
        check(s, os.listdir(elsewhere) == [], f"the starting folder holds {os.listdir(elsewhere)}")
        s.send_keys("C-c")
        expect_exit(s, 255)


def journey_refused_argument_draws_nothing(program):
    with TmuxSession() as s:
        work = work_folder(s)
        s.start([program, "--colour"], work, before="echo a shell line")
        expect_exit(s, 2)
        screen = s.capture()
        check(s, screen.text(1).rstrip() == "a shell line", "the shell's line stays")
        check(s, all(screen.text(r).strip() == "" for r in range(2, 26)), "nothing is drawn")
        check(s, s.run.stderr() == "bulleteer: unknown argument '--colour'; try 'bulleteer --help'\n",
              f"one line on standard error, got {s.run.stderr()!r}")
        check_terminal_handed_back(s, (1, 2))


def journey_a_new_user_makes_a_folder_of_their_own(program):
    # From a fresh folder to the tool's main menu: --init, then the folder by -C, twice, as the
    # README's start may be run again over a folder that exists.
    with TmuxSession() as s:
        news = os.path.join(s.scratch, "news")
        for attempt in range(2):
            r = subprocess.run([program, "--init", news], stdin=subprocess.DEVNULL,
                               capture_output=True, timeout=10)
            if attempt == 0:
                check(s, r.returncode == 0 and r.stderr == b"", f"--init: {r.returncode} {r.stderr!r}")
                check(s, os.listdir(news) == [CONFIG_NAME], f"the folder holds {os.listdir(news)}")
                with open(os.path.join(DIST, CONFIG_NAME), "rb") as shipped, \
                        open(os.path.join(news, CONFIG_NAME), "rb") as made:
                    check(s, made.read() == shipped.read(), "the shipped configuration")
            else:
                check(s, r.returncode == 1 and r.stderr.count(b"\n") == 1,
                      f"a second --init is refused in one line: {r.returncode} {r.stderr!r}")
        s.start([program, "-C", news], s.scratch)
        accept_first_run(s)
        s.send_keys("C-c")
        expect_exit(s, 255)


def journey_a_full_standard_output_is_an_error(program):
    with open("/dev/full", "wb") as full:
        r = subprocess.run([program, "--help"], stdout=full, stderr=subprocess.PIPE, timeout=10)
    if r.returncode != 1 or not r.stderr.startswith(b"bulleteer: cannot write the text: "):
        raise JourneyError(f"--help >/dev/full: exit code {r.returncode}, {r.stderr!r}")


JOURNEYS = [journey_without_a_terminal, journey_a_new_user_makes_a_folder_of_their_own,
            journey_a_full_standard_output_is_an_error, journey_dash_c_runs_in_the_named_folder,
            journey_refused_argument_draws_nothing]

if __name__ == "__main__":
    sys.exit(run_journeys(JOURNEYS, sys.argv))
