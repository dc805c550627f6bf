"""Kills the built program at each rename of a save of a news item on a full ring, by strace's
fault injection, and checks that the next start shows the old pair (index and news file) or the
new one, never a mix, and leaves nothing staged.

    python3 rename_kill.py <path to bulleteer>

The save renames four files into place: the staged text, the commit record, the news file and
the index. Killed at the n-th rename (before it happens), the save is withdrawn for n <= 2 and
finished by the next start for n >= 3; n = 4 is the moment between the two replacements.
A temporary file of the killed writer may stay until the next save, which sweeps it.

Then each rename fails instead (a folder remounted read-only at that moment), once or from then
on, and the operator gives up: the save is withdrawn (n <= 3, nothing replaced yet) or, made
already, finished by the main menu's next pass or, where the folder stays read-only, by the next
start.
"""

import os
import shutil
import stat
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kill_stress  # noqa: E402  the pty runner, the folders and the scenario

NEWS = os.path.join("data", "001.dat")
RENAMES = 4


def run_under_strace(program, folder, scratch, when, fault="signal=KILL", give_up=False):
    """The scenario's save under strace, with the fault at the when-th rename; its exit status.
    give_up: the save's failure box comes up, and the operator gives up."""
    wrapper = os.path.join(scratch, "killed-at-rename")
    with open(wrapper, "w") as f:
        # The leak check of a sanitized build cannot run under ptrace.
        f.write("#!/bin/sh\nASAN_OPTIONS=detect_leaks=0 exec strace -f -qq -o /dev/null "
                f"-e trace=rename,renameat,renameat2 "
                f"-e inject=rename,renameat,renameat2:{fault}:when={when} -- {program}\n")
    os.chmod(wrapper, stat.S_IRWXU)
    scenario = next(s for s in kill_stress.SCENARIOS if s.name == "enter news, ring wraps")
    box = [kill_stress.PAUSE, kill_stress.DOWN, kill_stress.ENTER] if give_up else []
    run = kill_stress.Run(wrapper, folder,
                          scenario.to_save + box + [kill_stress.PAUSE] + scenario.to_end)
    try:
        return run.finish()
    except RuntimeError:
        return None


def check_every_rename(program, config, scratch):
    """Nothing when every kill left a whole pair for the next start, else what went wrong."""
    for when in range(1, RENAMES + 2):
        failure = check_rename(program, config, scratch, when, "signal=KILL", False)
        if failure:
            return failure
    # The failed rename is the save's n-th; lasting, every rename from it on fails.
    for when, wanted in [("1", "old"), ("2", "old"), ("3", "old"), ("4", "new"), ("4+", "new")]:
        failure = check_rename(program, config, scratch, when, "error=EROFS", True, wanted)
        if failure:
            return failure
    return None


def check_rename(program, config, scratch, when, fault, give_up, wanted=None):
    """Nothing when the fault at the when-th rename left a whole pair, else what went wrong."""
    folder = kill_stress.fresh_folder(scratch, config)
    kill_stress.prepare_full_ring(folder, 1)
    old, _ = kill_stress.snapshot(folder)
    status = run_under_strace(program, folder, scratch, when, fault, give_up)
    killed, _ = kill_stress.snapshot(folder)
    left = sorted(n for n in killed if kill_stress.STAGED.match(os.path.basename(n)))
    code = kill_stress.Run(program, folder, [kill_stress.UP, kill_stress.ENTER]).finish()
    files, temporaries = kill_stress.snapshot(folder)
    staged = [n for n in files if kill_stress.STAGED.match(os.path.basename(n))]
    same = [files.get(n) == old.get(n) for n in (kill_stress.INDEX, NEWS)]
    state = "old" if all(same) else "new" if not any(same) else "MIX"
    print(f"{fault} at rename {when}{', given up' if give_up else ''}: exit {status}, "
          f"staged {left}; next start exit {code}: {state} pair, {len(staged)} staged, "
          f"{len(temporaries)} temporary files")
    if wanted is None:
        wanted = "old" if when <= 2 else "new"
        as_aimed = status == (-9 if when <= RENAMES else 0)
    else:
        as_aimed = status == 0
    if state != wanted or staged or code != 0 or not as_aimed:
        return f"FAIL  {fault} at rename {when}: the {state} pair, {wanted} wanted, in {folder}"
    return None


def main():
    program = os.path.abspath(sys.argv[1])
    if shutil.which("strace") is None:
        print("strace is missing: install it (make build-test does)")
        return 1
    with open(os.path.join(kill_stress.DIST, kill_stress.CONFIG), "rb") as f:
        config = f.read()
    scratch = tempfile.mkdtemp(prefix="bulleteer-renames-")
    failure = check_every_rename(program, config, scratch)
    if failure:
        print(failure)
        return 1
    shutil.rmtree(scratch, ignore_errors=True)
    print(f"{RENAMES + 6} runs, every next start found the old or the new pair")
    return 0


if __name__ == "__main__":
    sys.exit(main())
