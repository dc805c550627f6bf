"""The program as installed: `cmake --install` into a temporary prefix puts every file in its
place, and the installed program runs a first session from a folder of its own.

Usage: python3 install_e2e.py <build folder>
"""

import gzip
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from main_menu_e2e import FAREWELL, accept_first_run, check, expect_exit  # noqa: E402
from tmux_harness import JourneyError, TmuxSession, run_journeys  # noqa: E402

SOURCE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
BUILD = None  # set from the command line
CONFIG_NAME = "q!-news.ini"


def read(path):
    with open(path, "rb") as f:
        return f.read()


def check_installed_files(prefix):
    """Problems with the files below prefix, as a list of texts."""
    problems = []
    program = os.path.join(prefix, "bin", "bulleteer")
    if not os.access(program, os.X_OK):
        problems.append("no executable bin/bulleteer")
    doc = os.path.join(prefix, "share", "doc", "bulleteer")
    for name, source in ((CONFIG_NAME, os.path.join("dist", CONFIG_NAME)),
                         ("README.md", "README.md")):
        path = os.path.join(doc, name)
        if not os.path.exists(path) or read(path) != read(os.path.join(SOURCE, source)):
            problems.append(f"share/doc/bulleteer/{name} is not the repository's {source}")
    page = os.path.join(prefix, "share", "man", "man1", "bulleteer.1.gz")
    try:
        text = gzip.decompress(read(page)).decode("utf-8")
    except OSError as e:
        return problems + [f"no manual page: {e}"]
    for needle in (".TH BULLETEER 1", ".SH FILES", ".SH KEYS", '.SH "EXIT STATUS"', ".SH TERMINALS",
                   "'q!-news.ini'", "another bulleteer is using"):
        if needle not in text:
            problems.append(f"the manual page lacks {needle!r}")
    if "@BULLETEER_DOCDIR@" in text or "@PROJECT_VERSION@" in text:
        problems.append("the manual page holds unfilled @...@ values")
    # man reads it without a complaint from groff.
    r = subprocess.run(["man", "--warnings", "-l", page], stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, env=dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8"),
                       timeout=30)
    if r.returncode != 0 or r.stderr:
        problems.append(f"man -l: exit {r.returncode}, {r.stderr.decode()[:200]!r}")
    return problems


def journey_installed_program_runs_a_first_session(program_unused):
    prefix = tempfile.mkdtemp(prefix="bulleteer-prefix-")
    try:
        subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix], check=True,
                       stdout=subprocess.DEVNULL, timeout=120)
        problems = check_installed_files(prefix)
        if problems:
            raise JourneyError("; ".join(problems))
        installed = os.path.join(prefix, "bin", "bulleteer")
        with TmuxSession() as s:
            # A folder of one's own, set up as the manual page says.
            work = os.path.join(s.scratch, "news")
            os.makedirs(work)
            shutil.copy(os.path.join(prefix, "share", "doc", "bulleteer", CONFIG_NAME), work)
            s.start([installed], work)
            accept_first_run(s)
            check(s, os.path.exists(os.path.join(work, "data", "q!-news.idx")), "the index is made")
            s.send_keys("Up", "Enter")
            s.wait_for_text(FAREWELL[0], row=2, timeout=20)
            expect_exit(s, 0)
    finally:
        shutil.rmtree(prefix, ignore_errors=True)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print(f"usage: {sys.argv[0]} <build folder>", file=sys.stderr)
        sys.exit(2)
    BUILD = os.path.abspath(sys.argv[1])
    sys.exit(run_journeys([journey_installed_program_runs_a_first_session],
                          [sys.argv[0], os.path.join(BUILD, "src", "bulleteer")]))
