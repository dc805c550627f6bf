"""Kills the built program with SIGKILL at random moments while it saves, and checks after every
kill that each file it writes holds its old bytes or its new bytes, whole, and that no temporary
file outlives the next save.

    python3 kill_stress.py [--kills N] [--seed S] [--jobs J] <path to bulleteer>

The program runs on a pseudo-terminal of 80x25 that answers its cursor query. Each kind of save
is a row of SCENARIOS: how to lay out the folder before it (the old files), the keys that lead
to the save, and the keys that then end the program. Calibration runs of each scenario, not
killed, give the new files and the moment its save lands; kills fall at random over the whole
run and, half of them, close around that moment. After a kill that left a temporary file, the
scenario runs again to its end, and that run's save must have swept the file away.
A kill that left a save staged is followed by a start, which must finish or withdraw it; the files
of a pair (a news file and the index) are then both old or both new, never a mix. Each kill
has a folder of its own, and J of them (one per processor unless told) run side by side, the
calibration runs too, so that the moments they give fit the kills' busy machine.

Prints the counts; exits non-zero on the first damaged file.
"""

import argparse
import fcntl
import multiprocessing
import os
import random
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time

DIST = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "dist")
CONFIG = "q!-news.ini"
INDEX = os.path.join("data", "q!-news.idx")
# What a save of a news item stages before it replaces the pair: the text, and the new index as
# its commit record. The next start finishes or withdraws such a save.
STAGED = re.compile(r"^(\d{3}|q!-news)\.new$", re.I)
RECORD = os.path.join("data", "q!-news.new")
TEMPORARY = re.compile(r"^\..+\.tmp\.\d+\.[0-9a-f]{8}$")

# Key bytes as a terminal sends them.
ENTER, UP, DOWN = b"\r", b"\x1b[A", b"\x1b[B"


class Pause:
    """In a key script: the keys after it go once the program has read every key before it, as
    a typist waits for a screen to take what was typed."""


PAUSE = Pause()


def index_with_items(slots=15):
    """An index of `slots` slots whose first three hold items, as a saved index looks."""
    lines = [b"4"]
    for i in range(1, slots + 1):
        if i <= 3:
            lines += [b"%03d" % (4 - i), b"ITEM %d" % (4 - i), b"231226", b"%d" % i]
        else:
            lines += [b"\xd3  ", b"\xd3" + b" " * 24, b"000000", b"0"]
    return b"".join(line + b"\r\n" for line in lines)


def prepare_init_news(folder, round_number):
    write(folder, INDEX, index_with_items())
    write(folder, os.path.join("data", "001.dat"), b"A LINE\r\n" * 15)


def prepare_first_run(folder, round_number):
    # Every fourth round without data/, so that its creation is killed too; the others with an
    # empty data/, which the first run uses as it stands.
    if round_number % 4 == 0:
        shutil.rmtree(os.path.join(folder, "data"), ignore_errors=True)
    else:
        os.makedirs(os.path.join(folder, "data"), exist_ok=True)
        remove(folder, INDEX)



def prepare_full_ring(folder, round_number):
    """Fifteen items, numbers 15 down to 1, next number 16: the save wraps onto data/001.dat and
    drops its slot from the index."""
    lines = [b"16"]
    for n in range(15, 0, -1):
        lines += [b"%03d" % n, b"ITEM %-20d" % n, b"231226", b"%d" % (n % 13 + 1)]
    write(folder, INDEX, b"".join(line + b"\r\n" for line in lines))
    for n in range(1, 16):
        write(folder, os.path.join("data", "%03d.dat" % n), b"OLD TEXT OF %d\r\n" % n * 15)

class Scenario:
    """pair: files that one save writes as one, never left a mix by the next start. spread: the
    window around the save's first file in which half the kills fall; with trigger (a file the
    save makes first), the window starts when that file appears in the run itself."""

    def __init__(self, name, prepare, to_save, to_end, pair=(), spread=(-0.02, 0.01),
                 trigger=None):
        self.name, self.prepare, self.to_save, self.to_end = name, prepare, to_save, to_end
        self.pair, self.spread, self.trigger = pair, spread, trigger


ESC = b"\x1b"

SCENARIOS = [
    Scenario("init news", prepare_init_news, [DOWN, DOWN, ENTER, PAUSE, ENTER], [UP, ENTER]),
    # A title, one line, Esc to the options and SAVE NEWS: a news file and the index.
    Scenario("enter news", prepare_init_news,
             [ENTER, PAUSE, b"KILLED NEWS", ENTER, b"A LINE WRITTEN", ESC, PAUSE, DOWN, ENTER],
             [UP, ENTER]),
    # The third slot (news file 001) given effect 2 in the view, then Esc twice: the index.
    Scenario("list esc", prepare_init_news,
             [DOWN, ENTER, PAUSE, DOWN, DOWN, ENTER, PAUSE, b"E", DOWN, ENTER, ESC, PAUSE, ESC],
             [UP, ENTER]),
    Scenario("first run", prepare_first_run, [ENTER, PAUSE, ENTER], [UP, ENTER]),
    # Enter news on a full ring: the new text replaces 001.dat and the index drops the old 001.
    # Half the kills fall within 7 ms of its staged text appearing (the rest of the save takes
    # about 5), over the moment between the two replacements.
    Scenario("enter news, ring wraps", prepare_full_ring,
             [ENTER, PAUSE, b"KILLED NEWS", ENTER, b"A LINE WRITTEN", ESC, PAUSE, DOWN, ENTER],
             [UP, ENTER], pair=(INDEX, os.path.join("data", "001.dat")), spread=(0.0, 0.007),
             trigger=os.path.join("data", "001.new")),
]


def write(folder, name, data):
    path = os.path.join(folder, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def remove(folder, name):
    try:
        os.unlink(os.path.join(folder, name))
    except FileNotFoundError:
        pass


def snapshot(folder):
    """(the files the program keeps, by name, as bytes; the names of temporary files)."""
    files, temporaries = {}, []
    for directory, _, names in os.walk(folder):
        for name in names:
            relative = os.path.relpath(os.path.join(directory, name), folder)
            if TEMPORARY.match(name):
                temporaries.append(relative)
                continue
            try:
                with open(os.path.join(folder, relative), "rb") as f:
                    files[relative] = f.read()
            except FileNotFoundError:
                pass
    return files, sorted(temporaries)


class Run:
    """The program on a pseudo-terminal in folder, typing a key script."""

    def __init__(self, program, folder, keys):
        master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        # Kept open to ask how much of what was typed the program has not read yet; the pty
        # then never reports its end, which the process's own end stands for.
        self.slave = slave
        env = dict(os.environ, TERM="xterm-256color", COLORTERM="truecolor", LC_ALL="C.UTF-8")

        def controlling_terminal():
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        self.process = subprocess.Popen([program], cwd=folder, stdin=slave, stdout=slave,
                                        stderr=subprocess.DEVNULL, env=env, start_new_session=True,
                                        preexec_fn=controlling_terminal)
        self.master = master
        self.started = time.monotonic()
        self.keys = list(keys)
        self.answered = False  # keys go once the cursor query is answered
        self.seen = b""

    def unread(self):
        """How many typed bytes the program has not read yet."""
        return struct.unpack("i", fcntl.ioctl(self.slave, termios.FIONREAD, b"\0" * 4))[0]

    def type_keys(self):
        """Sends the keys up to the next pause that the program has not yet reached."""
        while self.answered and self.keys:
            if isinstance(self.keys[0], Pause):
                if self.unread():
                    return
                self.keys.pop(0)
                continue
            os.write(self.master, self.keys.pop(0))

    def pump(self, until):
        """Answers the terminal's part until the monotonic time `until` or the program's end."""
        while True:
            self.type_keys()
            now = time.monotonic()
            if now >= until or self.process.poll() is not None:
                return
            # The pty cannot report the program's end (the slave stays open here), so look at
            # the process every few milliseconds, and sooner while a pause waits for a read.
            wake = min(until, now + (0.002 if self.keys else 0.01))
            ready, _, _ = select.select([self.master], [], [], max(0.0, wake - now))
            if ready:
                try:
                    data = os.read(self.master, 65536)
                except OSError:
                    data = b""
                if not data:
                    self.process.wait()
                    return
                self.seen = (self.seen + data)[-16:]
                if b"\x1b[6n" in self.seen:
                    os.write(self.master, b"\x1b[1;1R")
                    self.seen = b""
                    self.answered = True

    def close(self):
        os.close(self.master)
        os.close(self.slave)

    def kill(self):
        if self.process.poll() is None:
            os.kill(self.process.pid, signal.SIGKILL)
        self.process.wait()
        self.close()

    def finish(self, timeout=30.0):
        """Lets the program run to its end; its exit code."""
        self.pump(time.monotonic() + timeout)
        if self.process.poll() is None:
            self.kill()
            raise RuntimeError("the program did not end")
        self.close()
        return self.process.returncode


def calibrate(program, scenario, scratch, config):
    """The new files of a save run to its end, and how long after start it landed."""
    folder = fresh_folder(scratch, config)
    scenario.prepare(folder, 1)
    old, _ = snapshot(folder)
    run = Run(program, folder, scenario.to_save + [PAUSE] + scenario.to_end)
    landed = None
    deadline = time.monotonic() + 30
    while run.process.poll() is None and time.monotonic() < deadline:
        run.pump(time.monotonic() + 0.001)
        if landed is None and snapshot(folder)[0] != old:
            landed = time.monotonic() - run.started
    code = run.finish()
    new, temporaries = snapshot(folder)
    if code != 0 or landed is None or temporaries:
        raise RuntimeError(f"{scenario.name}: the calibration run ended {code}, "
                           f"saved {landed is not None}, left {temporaries}")
    shutil.rmtree(folder)
    return new, landed


def steady_calibration(results, scenario):
    """The new files, and the median moment of a scenario's calibration runs: one run on a busy
    machine can be far off."""
    if any(new != results[0][0] for new, _ in results):
        raise RuntimeError(f"{scenario.name}: calibration runs saved different files")
    return results[0][0], sorted(landed for _, landed in results)[len(results) // 2]


def fresh_folder(scratch, config):
    folder = tempfile.mkdtemp(prefix="work-", dir=scratch)
    write(folder, CONFIG, config)
    return folder


def damaged(files, old, new):
    """The names of files that hold neither their old nor their new bytes."""
    names = set(files) | set(old) | set(new)
    return sorted(n for n in names if files.get(n) not in (old.get(n), new.get(n)))


# What every worker of the pool needs, set before the pool forks them.
SHARED = {}


def calibration_job(index):
    return calibrate(SHARED["program"], SCENARIOS[index], SHARED["scratch"], SHARED["config"])


def kill_job(job):
    """One kill in a folder of its own; (the scenario's name, the count to add, or the failure)."""
    kill, moment, close = job
    scenario = SCENARIOS[kill % len(SCENARIOS)]
    program, config = SHARED["program"], SHARED["config"]
    new, landed = SHARED["calibration"][scenario.name]
    count = {"kills": 1}
    folder = fresh_folder(SHARED["scratch"], config)
    scenario.prepare(folder, kill // len(SCENARIOS))
    old, _ = snapshot(folder)
    run = Run(program, folder, scenario.to_save)
    if scenario.trigger and close:
        # The window starts when the save's first file appears in this run itself.
        trigger = os.path.join(folder, scenario.trigger)
        deadline = run.started + landed * 2 + 1
        while not os.path.exists(trigger) and time.monotonic() < deadline and \
                run.process.poll() is None:
            run.pump(time.monotonic() + 0.0002)
        run.pump(time.monotonic() + moment)
    else:
        run.pump(run.started + moment)
    run.kill()
    files, temporaries = snapshot(folder)
    if any(STAGED.match(os.path.basename(name)) for name in files):
        if scenario.pair and RECORD in files and all(
                files.get(n) == new.get(n) for n in scenario.pair[1:]) and files.get(
                scenario.pair[0]) == old.get(scenario.pair[0]):
            count["between the replacements"] = 1
        # The next start, before it reads the index, finishes or withdraws the save.
        code = Run(program, folder, [UP, ENTER]).finish()
        files, _ = snapshot(folder)
        if code != 0 or any(STAGED.match(os.path.basename(n)) for n in files):
            return scenario.name, (f"FAIL  {scenario.name}, kill {kill}: the next start "
                                   f"(exit {code}) left {sorted(files)} (folder kept: {folder})")
        count["finished at start"] = 1
    bad = damaged(files, old, new)
    if bad:
        return scenario.name, (f"FAIL  {scenario.name}, kill {kill} at {moment * 1000:.1f} ms: "
                               f"{bad} hold neither the old nor the new bytes (folder kept: {folder})")
    kept = {n: files.get(n) for n in set(old) | set(new)}
    pair = {n: kept.get(n) for n in scenario.pair}
    if not (all(pair[n] == old.get(n) for n in pair) or all(pair[n] == new.get(n) for n in pair)):
        return scenario.name, (f"FAIL  {scenario.name}, kill {kill} at {moment * 1000:.1f} ms: "
                               f"{sorted(pair)} are a mix of old and new (folder kept: {folder})")
    if all(kept[n] == old.get(n) for n in kept):
        count["old"] = 1
    elif all(kept[n] == new.get(n) for n in kept):
        count["new"] = 1
    else:
        count["mixed"] = 1  # some files saved, others not yet: each is whole
    if temporaries:
        count["temporary files"] = len(temporaries)
        # The next save, run to its end, sweeps away what the killed writer left.
        scenario.prepare(folder, 1)
        code = Run(program, folder, scenario.to_save + [PAUSE] + scenario.to_end).finish()
        files, left = snapshot(folder)
        if code != 0 or left or damaged(files, {}, new):
            return scenario.name, (f"FAIL  {scenario.name}, kill {kill}: after the next save "
                                   f"(exit {code}) {left or 'files differ from the new ones'} "
                                   f"(folder kept: {folder})")
        count["swept"] = len(temporaries)
    shutil.rmtree(folder)
    return scenario.name, count


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kills", type=int, default=1000)
    parser.add_argument("--seed", type=int, default=None)
    # The runs mostly wait on the program's own pace; as many side by side as processors.
    parser.add_argument("--jobs", type=int, default=len(os.sched_getaffinity(0)))
    parser.add_argument("program")
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    seed = args.seed if args.seed is not None else random.randrange(1 << 30)
    rng = random.Random(seed)
    with open(os.path.join(DIST, CONFIG), "rb") as f:
        config = f.read()
    scratch = tempfile.mkdtemp(prefix="bulleteer-stress-")
    SHARED.update(program=program, scratch=scratch, config=config)
    counts = {s.name: {"kills": 0, "old": 0, "new": 0, "mixed": 0, "temporary files": 0,
                       "swept": 0, "finished at start": 0, "between the replacements": 0}
              for s in SCENARIOS}
    context = multiprocessing.get_context("fork")
    runs = 3
    try:
        # Calibrated side by side as the kills run, so that both see the same busy machine.
        with context.Pool(max(1, args.jobs)) as pool:
            results = pool.map(calibration_job, [i for i in range(len(SCENARIOS))
                                                 for _ in range(runs)], chunksize=1)
        SHARED["calibration"] = calibration = {
            s.name: steady_calibration(results[i * runs:(i + 1) * runs], s)
            for i, s in enumerate(SCENARIOS)}
        print(f"seed {seed}; saves land after " + ", ".join(
            f"{name} {landed * 1000:.0f} ms" for name, (_, landed) in calibration.items()))
        # The moments are drawn in kill order, so that a seed gives the same kills.
        jobs = []
        for kill in range(args.kills):
            scenario = SCENARIOS[kill % len(SCENARIOS)]
            _, landed = calibration[scenario.name]
            close = rng.random() >= 0.5
            if not close:
                moment = rng.uniform(0, landed * 1.2)
            elif scenario.trigger:
                moment = rng.uniform(*scenario.spread)  # after the trigger file appears
            else:
                moment = max(0.0, landed + rng.uniform(*scenario.spread))
            jobs.append((kill, moment, close))
        with context.Pool(max(1, args.jobs)) as pool:
            for name, result in pool.imap(kill_job, jobs, chunksize=1):
                if isinstance(result, str):
                    print(result)
                    pool.terminate()
                    scratch = None
                    return 1
                for key, value in result.items():
                    counts[name][key] += value
        for name, count in counts.items():
            print(f"{name}: " + ", ".join(f"{value} {key}" for key, value in count.items()))
        print(f"{args.kills} kills, no damaged file")
        return 0
    finally:
        if scratch:
            shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
