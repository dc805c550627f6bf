"""Journeys of the command line: --help, --version and refused arguments, with and without a
terminal.

Usage: python3 command_line_e2e.py <path to bulleteer>
"""

import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from main_menu_e2e import (CONFIG_NAME, DIST, check, check_terminal_handed_back,  # noqa: E402
                           expect_exit, work_folder)
from tmux_harness import JourneyError, TmuxSession, run_journeys  # noqa: E402


def journey_without_a_terminal(program):
    # The arguments, the exit code, and what standard output and standard error hold: a text
    # that must start the output, or None for nothing at all.
    cases = [
        (["--help"], 0, "Usage: bulleteer [--help | --version]\n", None),
        (["--version"], 0, "bulleteer ", None),
        (["--verbose"], 2, None, "bulleteer: unknown argument '--verbose'; try 'bulleteer --help'\n"),
        (["-h"], 2, None, "bulleteer: unknown argument '-h'"),
        (["--help", "now"], 2, None, "bulleteer: unexpected argument 'now'"),
        ([""], 2, None, "bulleteer: unknown argument ''"),
    ]
    folder = tempfile.mkdtemp(prefix="bulleteer-e2e-args-")
    try:
        shutil.copy(os.path.join(DIST, CONFIG_NAME), folder)
        problems = []
        for args, code, out_start, err_start in cases:
            r = subprocess.run([program] + args, cwd=folder, stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=10)
            out, err = r.stdout.decode(), r.stderr.decode()
            where = " ".join(args) or "''"
            if r.returncode != code:
                problems.append(f"{where}: exit code {r.returncode}, not {code}")
            for name, text, start in (("output", out, out_start), ("error", err, err_start)):
                if start is None and text:
                    problems.append(f"{where}: standard {name} holds {text[:60]!r}")
                if start is not None and not text.startswith(start):
                    problems.append(f"{where}: standard {name} starts {text[:60]!r}")
            if err_start is not None and err.count("\n") != 1:
                problems.append(f"{where}: standard error is not one line: {err!r}")
            if args == ["--version"] and out.count("\n") != 1:
                problems.append(f"--version prints more than one line: {out!r}")
        if sorted(os.listdir(folder)) != [CONFIG_NAME]:
            problems.append(f"the folder was touched: {sorted(os.listdir(folder))}")
        if problems:
            raise JourneyError("; ".join(problems))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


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


JOURNEYS = [journey_without_a_terminal, journey_refused_argument_draws_nothing]

if __name__ == "__main__":
    sys.exit(run_journeys(JOURNEYS, sys.argv))
