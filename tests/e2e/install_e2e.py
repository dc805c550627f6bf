"""The program as installed: `cmake --install` into a temporary prefix puts every file in its
place, and the installed program runs a first session from a folder of its own.

Usage: python3 install_e2e.py <build folder>
"""

import gzip
import os
import re
import shlex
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


def configured_prefix():
    with open(os.path.join(BUILD, "CMakeCache.txt")) as f:
        for line in f:
            if line.startswith("CMAKE_INSTALL_PREFIX:"):
                return line.split("=", 1)[1].strip()
    raise JourneyError("the build names no install prefix")


def check_installed_files(prefix):
    """Problems with the files below prefix, as a list of texts."""
    problems = []
    program = os.path.join(prefix, "bin", "bulleteer")
    if not os.access(program, os.X_OK):
        problems.append("no executable bin/bulleteer")
    # The configuration is data beside the program's other files, not documentation.
    config = os.path.join(prefix, "share", "bulleteer", CONFIG_NAME)
    if not os.path.exists(config) or read(config) != read(os.path.join(SOURCE, "dist", CONFIG_NAME)):
        problems.append(f"share/bulleteer/{CONFIG_NAME} is not the repository's")
    doc = os.path.join(prefix, "share", "doc", "bulleteer")
    if sorted(os.listdir(doc)) != ["README", "copyright"]:
        problems.append(f"share/doc/bulleteer holds {sorted(os.listdir(doc))}")
    # Both name the configured prefix's configuration.
    where = f"{configured_prefix()}/share/bulleteer/'{CONFIG_NAME}'"
    readme = read(os.path.join(doc, "README")).decode("utf-8")
    if f"cp {where} ." not in readme:
        problems.append(f"the README does not copy {where}")
    page = os.path.join(prefix, "share", "man", "man1", "bulleteer.1.gz")
    try:
        text = gzip.decompress(read(page)).decode("utf-8")
    except OSError as e:
        return problems + [f"no manual page: {e}"]
    for needle in (".TH BULLETEER 1", ".SH FILES", ".SH KEYS", ".SH ENVIRONMENT", ".SS \"The list",
                   '.SH "EXIT STATUS"', ".SH TERMINALS", f"cp {where} .", "NO_COLOR", "LC_CTYPE",
                   "another bulleteer is using", ".SH EXAMPLES", ".SH BUGS", ".SH AUTHORS",
                   "\\-\\-init", "maximum backtrack"):
        if needle not in text:
            problems.append(f"the manual page lacks {needle!r}")
    if re.search(r"@[A-Z_]+@", text):
        problems.append("the manual page holds unfilled @...@ values")
    # man reads it without a complaint from groff, on a UTF-8 terminal and on a plain one.
    for device in ("utf8", "ascii"):
        r = subprocess.run(["man", "--warnings", "-E", "UTF-8", f"-T{device}", "-l", page],
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           env=dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8"), timeout=30)
        if r.returncode != 0 or r.stderr:
            problems.append(f"man -T{device}: exit {r.returncode}, {r.stderr.decode()[:200]!r}")
    return problems


def tree(root):
    """Every entry below root: its path, its kind and, for a file, its bytes."""
    found = {}
    for folder, folders, files in os.walk(root):
        for name in folders:
            found[os.path.relpath(os.path.join(folder, name), root)] = "folder"
        for name in files:
            found[os.path.relpath(os.path.join(folder, name), root)] = read(os.path.join(folder, name))
    return found


def journey_make_uninstall_leaves_the_prefix_as_it_was(program_unused):
    # A prefix that already holds something of its own: a program of another package in bin/,
    # and a manual page folder. make install then make uninstall with the same PREFIX.
    prefix = tempfile.mkdtemp(prefix="bulleteer-prefix-")
    try:
        os.makedirs(os.path.join(prefix, "bin"))
        os.makedirs(os.path.join(prefix, "share", "man", "man1"))
        with open(os.path.join(prefix, "bin", "other"), "w") as f:
            f.write("another package's program\n")
        before = tree(prefix)
        for target in ("install", "uninstall"):
            r = subprocess.run(["make", "-C", SOURCE, target, f"PREFIX={prefix}"],
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=600)
            if r.returncode != 0:
                raise JourneyError(f"make {target}: exit {r.returncode}: {r.stdout.decode()[-400:]}")
            if target == "install":
                installed = os.path.join(prefix, "bin", "bulleteer")
                hardening = subprocess.run(["readelf", "-d", "-s", "-W", installed],
                                           stdout=subprocess.PIPE, timeout=30).stdout.decode()
                # Stripped as the package is, with its hardening: immediate binding and the
                # stack protector.
                if ".symtab" in subprocess.run(["readelf", "-S", "-W", installed],
                                               stdout=subprocess.PIPE, timeout=30).stdout.decode():
                    raise JourneyError("the installed program is not stripped")
                for needle in ("BIND_NOW", "__stack_chk_fail"):
                    if needle not in hardening:
                        raise JourneyError(f"the installed program lacks {needle}")
                completion = completions(prefix)
                if completion:
                    raise JourneyError(completion)
        after = tree(prefix)
        if after != before:
            raise JourneyError(f"the prefix differs: added {sorted(set(after) - set(before))}, "
                               f"gone {sorted(set(before) - set(after))}")
    finally:
        shutil.rmtree(prefix, ignore_errors=True)


def completions(prefix):
    """What is wrong with the installed bash completion, or an empty text."""
    script = os.path.join(prefix, "share", "bash-completion", "completions", "bulleteer")
    # (the words typed, with the cursor in the last; what bash offers)
    cases = [(["bulleteer", ""], ["--", "--help", "--init", "--version", "-C", "-V", "-h", "feed",
                                  "serve", "show"]),
             (["bulleteer", "serve", "--l"], ["--listen"]),
             (["bulleteer", "-C", "x", "sh"], ["show"]),
             (["bulleteer", "show", "--e"], ["--effect"]),
             (["bulleteer", "show", "--effect", "1"], ["1", "10", "11", "12", "13"]),
             (["bulleteer", "--help", ""], ["keys"])]
    problems = []
    for words, offered in cases:
        line = " ".join(words)
        program = ("source /usr/share/bash-completion/bash_completion; "
                   f"source {shlex.quote(script)}; "
                   f"COMP_WORDS=({' '.join(shlex.quote(w) for w in words)}); "
                   f"COMP_CWORD={len(words) - 1}; COMP_LINE={shlex.quote(line)}; "
                   f"COMP_POINT={len(line)}; _bulleteer; printf '%s\\n' \"${{COMPREPLY[@]}}\"")
        r = subprocess.run(["bash", "-c", program], stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, timeout=30)
        got = sorted(r.stdout.decode().split())
        if got != sorted(offered):
            problems.append(f"{line!r} offers {got}, not {sorted(offered)} {r.stderr.decode()[:100]}")
    return "; ".join(problems)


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
            shutil.copy(os.path.join(prefix, "share", "bulleteer", CONFIG_NAME), work)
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
    # Once, not once per terminal: it builds, and draws nothing.
    try:
        journey_make_uninstall_leaves_the_prefix_as_it_was(None)
        print("ok    journey_make_uninstall_leaves_the_prefix_as_it_was")
    except JourneyError as e:
        print(f"FAIL  journey_make_uninstall_leaves_the_prefix_as_it_was: {e}")
        sys.exit(1)
    sys.exit(run_journeys([journey_installed_program_runs_a_first_session],
                          [sys.argv[0], os.path.join(BUILD, "src", "bulleteer")]))
