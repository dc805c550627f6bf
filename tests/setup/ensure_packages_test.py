"""scripts/ensure-packages: waits for a package manager's lock and then goes on; without sudo it
says what to install as root; through sudo, DEBIAN_FRONTEND reaches apt.

Real apt runs only against a private state folder (APT_CONFIG, a local file repository and
download-only), never against this machine's own lock or lists.

Usage: python3 ensure_packages_test.py <source folder> [lock|user]  (both by default)
"""

import fcntl
import os
import shutil
import subprocess
import sys
import tempfile
import time

SCRIPT = None  # set from the command line
PROBE = "bulleteer-lock-probe"  # a package no machine has installed
SKIPPED = "skip"


class Failure(AssertionError):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


class PrivateApt:
    """An apt whose state, cache, dpkg status and sources all lie in one temporary folder, with
    one local package that it can fetch but never unpacks."""

    def __init__(self, root):
        self.root = root
        for sub in ("state/lists/partial", "cache/archives/partial", "dpkg/updates",
                    "etc/sources.list.d", "etc/preferences.d", "etc/apt.conf.d", "repo/pkg/DEBIAN"):
            os.makedirs(os.path.join(root, sub))
        open(os.path.join(root, "dpkg/status"), "w").close()
        with open(os.path.join(root, "repo/pkg/DEBIAN/control"), "w") as f:
            f.write(f"Package: {PROBE}\nVersion: 1\nArchitecture: all\n"
                    "Maintainer: test <test@localhost>\nDescription: lock probe\n")
        subprocess.run(["dpkg-deb", "-b", "pkg", "probe.deb"], cwd=os.path.join(root, "repo"),
                       check=True, stdout=subprocess.DEVNULL)
        with open(os.path.join(root, "repo/Packages"), "wb") as f:
            subprocess.run(["dpkg-scanpackages", ".", "/dev/null"],
                           cwd=os.path.join(root, "repo"), check=True, stdout=f,
                           stderr=subprocess.DEVNULL)
        with open(os.path.join(root, "etc/sources.list"), "w") as f:
            f.write(f"deb [trusted=yes] file:{root}/repo ./\n")
        self.config = os.path.join(root, "apt.conf")
        with open(self.config, "w") as f:
            f.write(f'Dir::State "{root}/state";\n'
                    f'Dir::State::status "{root}/dpkg/status";\n'
                    f'Dir::Cache "{root}/cache";\n'
                    f'Dir::Etc::sourcelist "{root}/etc/sources.list";\n'
                    f'Dir::Etc::sourceparts "{root}/etc/sources.list.d";\n'
                    f'Dir::Etc::preferencesparts "{root}/etc/preferences.d";\n'
                    f'Dir::Etc::parts "{root}/etc/apt.conf.d";\n'
                    'APT::Get::Download-Only "true";\n'
                    'APT::Sandbox::User "root";\n')
        self.env = dict(os.environ, APT_CONFIG=self.config)
        # Before any apt runs with it: the configuration must really point inside the folder.
        dump = subprocess.run(["apt-config", "dump"], env=self.env, check=True,
                              stdout=subprocess.PIPE).stdout.decode()
        for key in ("Dir::State", "Dir::State::status", "Dir::Cache"):
            check(f'{key} "{root}' in dump, f"apt does not take {key} from the private config")

    def lock(self, relative):
        """Holds apt's lock file as apt does (fcntl, not flock); close the file to release."""
        f = open(os.path.join(self.root, relative), "a")
        fcntl.lockf(f, fcntl.LOCK_EX | fcntl.LOCK_NB)
        return f


def wait_for(predicate, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(0.05)
    return predicate()


def lock_cases(scratch):
    """Each lock is held while the script starts and released after it has said it waits."""
    if os.geteuid() != 0:
        # As a user the script would reach apt through sudo, which drops APT_CONFIG: apt would
        # then take the machine's own lock.
        return SKIPPED
    for relative, stage in (("state/lists/lock", "apt-get update"),
                            ("dpkg/lock-frontend", "apt-get install")):
        apt = PrivateApt(tempfile.mkdtemp(dir=scratch))
        out_path = os.path.join(apt.root, "out")
        held = apt.lock(relative)
        with open(out_path, "w") as out:
            proc = subprocess.Popen(["sh", SCRIPT, PROBE], env=apt.env, stdout=out,
                                    stderr=subprocess.STDOUT)
        try:
            said = wait_for(lambda: "Waiting" in open(out_path).read(), 30)
            check(said, f"{stage}: no word that it waits: {open(out_path).read()!r}")
            time.sleep(1.5)
            check(proc.poll() is None, f"{stage}: ended while the lock was held: "
                                       f"{open(out_path).read()!r}")
        finally:
            held.close()
        code = proc.wait(timeout=60)
        text = open(out_path).read()
        check(code == 0, f"{stage}: exit {code} after the lock was released: {text!r}")
        waits = [line for line in text.splitlines() if line.startswith("Waiting")]
        check(len(waits) == 1, f"{stage}: says it waits {len(waits)} times: {text!r}")
        check(f"held by process {os.getpid()}" in waits[0], f"{stage}: names no holder: {waits}")
        lists = os.listdir(os.path.join(apt.root, "state/lists"))
        check(any(name.endswith("_Packages") for name in lists),
              f"{stage}: the lists were not read after the wait: {lists}")

    # A lock that stays past the wait: apt's own message, and its failure, come through.
    apt = PrivateApt(tempfile.mkdtemp(dir=scratch))
    held = apt.lock("state/lists/lock")
    try:
        r = subprocess.run(["sh", SCRIPT, PROBE], env=dict(apt.env, BULLETEER_LOCK_WAIT="2"),
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
    finally:
        held.close()
    check(r.returncode == 100, f"a lock that stays: exit {r.returncode}")
    check("Could not get lock" in r.stderr.decode(), f"a lock that stays: {r.stderr!r}")
    return None


def fake_tools(folder, with_sudo):
    """A PATH of the tools the script needs; apt-get records what reaches it, and sudo (if
    any) resets the environment as sudo's env_reset does."""
    os.makedirs(folder)
    for tool in ("sh", "env", "id", "date", "mktemp", "rm", "cat", "grep", "sed", "head",
                 "sleep", "dpkg-query"):
        os.symlink(shutil.which(tool), os.path.join(folder, tool))
    record = os.path.join(folder, "apt-get.log")
    with open(os.path.join(folder, "apt-get"), "w") as f:
        f.write(f'#!/bin/sh\necho "DEBIAN_FRONTEND=${{DEBIAN_FRONTEND-}} $*" >> {record}\n')
    if with_sudo == "refuses":
        # As sudo answers a user who is not in the sudoers file.
        with open(os.path.join(folder, "sudo"), "w") as f:
            f.write('#!/bin/sh\necho "user is not in the sudoers file." >&2\nexit 1\n')
    elif with_sudo:
        with open(os.path.join(folder, "sudo"), "w") as f:
            f.write(f'#!/bin/sh\n[ "$1" = -v ] && exit 0\nexec /usr/bin/env -i PATH="{folder}" "$@"\n')
    for name in ("apt-get", "sudo"):
        if os.path.exists(os.path.join(folder, name)):
            os.chmod(os.path.join(folder, name), 0o755)
    return record


def as_user():
    """The command prefix that runs something as a user who is not root."""
    if os.geteuid() != 0:
        return []
    return [shutil.which("setpriv"), "--reuid=65534", "--regid=65534", "--clear-groups"]


def user_cases(scratch):
    # (with sudo, exit code, standard error, what apt-get saw)
    options = "-o APT::Status-Fd=1 -o Dpkg::Use-Pty=0"
    cases = [
        (False, 1, "ensure-packages: no sudo here; as root, run: apt-get install "
                   f"{PROBE} {PROBE}-two\n", None),
        ("refuses", 1, "ensure-packages: sudo refused; as root, run: apt-get install "
                       f"{PROBE} {PROBE}-two\n", None),
        (True, 0, "", [f"DEBIAN_FRONTEND=noninteractive {options} update -qq",
                       f"DEBIAN_FRONTEND=noninteractive {options} install -y -qq {PROBE} {PROBE}-two"]),
    ]
    for with_sudo, code, err, seen in cases:
        folder = tempfile.mkdtemp(dir=scratch)
        os.chmod(folder, 0o755)
        tools = os.path.join(folder, "bin")
        record = fake_tools(tools, with_sudo)
        os.chmod(tools, 0o777)  # the user's fake apt-get writes its record here
        script = os.path.join(folder, "ensure-packages")
        shutil.copy(SCRIPT, script)
        r = subprocess.run(as_user() + [shutil.which("sh"), script, PROBE, f"{PROBE}-two"],
                           env={"PATH": tools, "DEBIAN_FRONTEND": "noninteractive"},
                           cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30)
        where = {False: "without sudo", True: "with sudo", "refuses": "refused by sudo"}[with_sudo]
        check(r.returncode == code, f"{where}: exit {r.returncode}, {r.stderr!r}")
        check(r.stderr.decode() == err, f"{where}: standard error {r.stderr!r}")
        got = open(record).read().splitlines() if os.path.exists(record) else None
        check(got == seen, f"{where}: apt-get saw {got}")
        if with_sudo is True:
            check(r.stdout.decode() == f"Installing: {PROBE} {PROBE}-two\n",
                  f"{where}: standard output {r.stdout!r}")


SKIP_EXIT_CODE = 77  # registered as ctest's SKIP_RETURN_CODE: every case asked for was skipped


def main(cases):
    scratch = tempfile.mkdtemp(prefix="bulleteer-ensure-")
    os.chmod(scratch, 0o755)
    failed = skipped = 0
    try:
        for case in cases:
            try:
                result = case(scratch)
                skipped += result == SKIPPED
                print(f"{'skip' if result == SKIPPED else 'ok'}    {case.__name__}")
            except Failure as e:
                failed += 1
                print(f"FAIL  {case.__name__}: {e}")
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    return 1 if failed else SKIP_EXIT_CODE if skipped == len(cases) else 0


CASES = {"lock": lock_cases, "user": user_cases}

if __name__ == "__main__":
    if len(sys.argv) not in (2, 3) or sys.argv[2:] and sys.argv[2] not in CASES:
        print(f"usage: {sys.argv[0]} <source folder> [{'|'.join(CASES)}]", file=sys.stderr)
        sys.exit(2)
    SCRIPT = os.path.join(os.path.abspath(sys.argv[1]), "scripts", "ensure-packages")
    sys.exit(main([CASES[sys.argv[2]]] if sys.argv[2:] else list(CASES.values())))
