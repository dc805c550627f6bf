"""Every state a power cut may leave in each save, and the program's next start on each.

    python3 crash_states.py <path to bulleteer> <path to next_start> [--keep]

A kill leaves the kernel's page cache whole; a power cut loses what was not yet made durable.
Each save path runs once, the built program on a pseudo-terminal under strace, and the record
of its file-system calls is replayed on a model of the folder. At every point of the record a
power cut may fall, and it may leave, by the rules POSIX gives (nothing more is promised):

- of a file's data written since its last fsync (or fdatasync, sync, syncfs): none, all of it,
  or the file cut short (empty, or half of what it holds at that point);
- of the folder operations (create, rename, unlink, mkdir, link) since the last fsync of their
  folder: any of them dropped and the others kept, as long as the operations on one name are
  kept in their order (a rename of a file whose creation was lost cannot have happened; two
  different names may land in either order).

Every such state is made in a folder of its own, the program's next start runs on it (its
recovery included; next_start is the real start-up on a scripted host), and then the files
must hold the old pair (index and news file, as before the save) or the new pair (as the run
left them), never a mix, a torn file or a lost item, with no staged file left. Once the save
is done for its user (from the first screen drawn after its last change of the folder) a power
cut must leave the new pair: a save shown as made is durable. Where that
start changed the folder (it finished or withdrew an interrupted save), the start itself is
recorded and its states are started again in the same way: a power cut during the recovery.

The state space is bounded by the record itself: the points are the calls on the folder (a few
dozen a save), the subsets only those of the operations still pending at a point (a handful
while the protocol syncs as it goes), and states that come out alike are started once. Should a
change leave so many operations pending that one point gives more than MAX_SUBSETS subsets, the
test says so and fails rather than sample.

Prints a line per path with its states; names the first bad state of each path and exits
non-zero. With --keep the bad states stay in the temporary folder for a look.
"""

import hashlib
import itertools
import multiprocessing
import os
import posixpath
import re
import shlex
import shutil
import stat
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kill_stress as ks  # noqa: E402  the pty runner, the folders and the key scripts

MAX_SUBSETS = 20000
STAGED = ks.STAGED
TEMPORARY = ks.TEMPORARY

# The calls strace records: every call that can change a file or a folder, and those that give
# or take a descriptor. A call that changes the folder in a way the model does not know ends
# the test, so that a new protocol is never half-read.
TRACED = ("lseek,open,openat,openat2,creat,close,close_range,dup,dup2,dup3,fcntl,write,"
          "pwrite64,writev,pwritev,pwritev2,ftruncate,truncate,fallocate,fsync,fdatasync,sync,"
          "syncfs,sync_file_range,rename,renameat,renameat2,unlink,unlinkat,rmdir,mkdir,mkdirat,"
          "link,linkat,symlink,symlinkat,chdir,fchdir,copy_file_range,sendfile,splice,mmap")


# --- the save paths --------------------------------------------------------------------------

def index_of(slots, items, next_number):
    """An index of `slots` slots, the first `items` holding items numbered down from items."""
    lines = [b"%d" % next_number]
    for i in range(1, slots + 1):
        n = items + 1 - i
        if n >= 1:
            lines += [b"%03d" % n, b"ITEM %-20d" % n, b"231226", b"%d" % i]
        else:
            lines += [b"\xd3  ", b"\xd3" + b" " * 24, b"000000", b"0"]
    return b"".join(line + b"\r\n" for line in lines)


def news_text(n):
    return b"OLD TEXT OF %d\r\n" % n * 15


def prepare_items(folder):
    ks.write(folder, ks.INDEX, index_of(15, 3, 4))
    for n in range(1, 4):
        ks.write(folder, os.path.join("data", "%03d.dat" % n), news_text(n))


def prepare_damaged(folder):
    """An index the program would not write back the same (a line added by hand): the save
    first copies it aside whole."""
    prepare_items(folder)
    ks.write(folder, ks.INDEX, index_of(15, 3, 4) + b"A LINE ADDED BY HAND\r\n")


def prepare_full_ring(folder):
    ks.write(folder, ks.INDEX, index_of(15, 15, 16))
    for n in range(1, 16):
        ks.write(folder, os.path.join("data", "%03d.dat" % n), news_text(n))


def prepare_first_run(folder):
    shutil.rmtree(os.path.join(folder, "data"), ignore_errors=True)


def prepare_empty_data(folder):
    os.makedirs(os.path.join(folder, "data"))


class Wait:
    """In a key script: the keys after it go this many seconds later, so that an Esc before it
    is not read as Alt with the key after it."""

    def __init__(self, seconds):
        self.seconds = seconds


class Run(ks.Run):
    """The kill test's runner, with Wait in its key scripts."""

    until = None

    def type_keys(self):
        while self.answered and self.keys:
            key = self.keys[0]
            if isinstance(key, (ks.Pause, Wait)) and self.unread():
                return
            if isinstance(key, Wait):
                self.until = self.until or time.monotonic() + key.seconds
                if time.monotonic() < self.until:
                    return
                self.until = None
            elif not isinstance(key, ks.Pause):
                os.write(self.master, key)
            self.keys.pop(0)


def keys_of(name, after_save=()):
    """The keys of one of the kill test's scenarios, with more keys once the save is made."""
    scenario = next(s for s in ks.SCENARIOS if s.name == name)
    return scenario.to_save + [ks.PAUSE] + list(after_save) + scenario.to_end


# name, how the folder is laid out before the save, the keys through the save to the end.
PATHS = [
    ("enter news", prepare_items, keys_of("enter news")),
    ("enter news, ring wraps", prepare_full_ring, keys_of("enter news, ring wraps")),
    ("list esc", prepare_items, keys_of("list esc")),
    ("init news", prepare_items, keys_of("init news")),
    ("first run", prepare_first_run, keys_of("first run")),
    ("first run, data/ there", prepare_empty_data, keys_of("first run")),
    # Enter on the box that names the copy, once the Esc before it stands alone.
    ("damaged index copied aside", prepare_damaged,
     keys_of("list esc", [Wait(0.2), ks.ENTER, ks.PAUSE])),
    ("enter news over a damaged index", prepare_damaged,
     keys_of("enter news", [Wait(0.2), ks.ENTER, ks.PAUSE])),
]


# --- the record ------------------------------------------------------------------------------

LINE = re.compile(r"^(\d+)\s+(.*)$")
CALL = re.compile(r"^(\w+)\((.*)\)\s+=\s+(-?\d+|0x[0-9a-f]+|\?)(?:<([^>]*)>)?.*$")
HEX = re.compile(r"((?:\\x[0-9a-f]{2})+)")


def unhex(text):
    """strace -xx prints every byte of a string or a path as \\xNN."""
    return HEX.sub(lambda m: bytes.fromhex(m.group(1).replace("\\x", "")).decode("latin-1"),
                   text)


def split_arguments(text):
    """The top-level arguments of a call (strings hold no commas: every byte is \\xNN)."""
    parts, depth, current = [], 0, ""
    for ch in text:
        if ch in "{[":
            depth += 1
        elif ch in "}]":
            depth -= 1
        if ch == "," and depth == 0:
            parts.append(current.strip())
            current = ""
        else:
            current += ch
    if current.strip():
        parts.append(current.strip())
    return parts


def calls_of(log):
    """(pid, name, arguments, result, the path of the returned descriptor) of each call."""
    pending = {}
    for raw in log.splitlines():
        match = LINE.match(raw)
        if not match:
            continue
        pid, rest = int(match.group(1)), match.group(2)
        if rest.endswith("<unfinished ...>"):
            pending[pid] = rest[: -len("<unfinished ...>")].rstrip()
            continue
        resumed = re.match(r"^<\.\.\. \w+ resumed>(.*)$", rest)
        if resumed:
            rest = pending.pop(pid, "") + resumed.group(1)
        call = CALL.match(rest)
        if not call:
            continue  # signals, exits
        name, arguments, result, returned = call.groups()
        yield pid, name, split_arguments(arguments), result, returned


def string_argument(argument):
    assert argument.startswith('"'), argument
    return unhex(argument.strip('"').rstrip('"'))


def fd_argument(argument):
    """(the descriptor or None for AT_FDCWD, its path at the call)."""
    match = re.match(r"^(AT_FDCWD|-?\d+)(?:<(.*)>)?$", argument)
    assert match, argument
    fd = None if match.group(1) == "AT_FDCWD" else int(match.group(1))
    return fd, unhex(match.group(2)) if match.group(2) is not None else None


class Unmodelled(Exception):
    """A call that changes the folder in a way this model does not know."""


class Model:
    """The folder as the record changes it: inodes, the names in each folder, and the list of
    operations in their order, each of them data (a file's whole content after a write) or a
    folder operation, or a sync."""

    def __init__(self, root, cwd=None):
        self.root = root
        self.next_inode = 0
        self.entries = {}  # folder inode -> {name: inode}
        self.content = {}  # file inode -> bytes
        self.names = {}  # inode -> its path now, relative to the folder
        self.initial_entries, self.initial_content = {}, {}
        self.root_inode = self.scan(root)
        self.initial_entries = {d: dict(e) for d, e in self.entries.items()}
        self.initial_content = dict(self.content)
        self.fds = {}  # (pid, fd) -> inode
        self.offsets = {}  # (pid, fd) -> where the next write goes
        self.cwd = {}  # pid -> its current folder
        self.start_cwd = cwd or root
        self.ops = []
        self.shown = []  # how many operations had been made at each write to the terminal

    def new_inode(self):
        self.next_inode += 1
        return self.next_inode

    def scan(self, path):
        inode = self.new_inode()
        self.names[inode] = os.path.relpath(path, self.root)
        if os.path.isdir(path):
            self.entries[inode] = {n: self.scan(os.path.join(path, n)) for n in os.listdir(path)}
        else:
            with open(path, "rb") as f:
                self.content[inode] = f.read()
        return inode

    # Where a path lies: None outside the folder, else (its folder's inode, its name), with
    # (None, None) for the folder itself.
    def place(self, path):
        path = posixpath.normpath(path)
        if path == self.root:
            return None, None
        if not path.startswith(self.root + "/"):
            return None
        parts = path[len(self.root) + 1:].split("/")
        folder = self.root_inode
        for part in parts[:-1]:
            folder = self.entries.get(folder, {}).get(part)
            if folder is None or folder not in self.entries:
                raise Unmodelled(f"a path through a folder the model lacks: {path}")
        return folder, parts[-1]

    def inode_at(self, path):
        placed = self.place(path)
        if placed is None:
            return None
        folder, name = placed
        return self.root_inode if folder is None else self.entries[folder].get(name)

    def path_of(self, pid, at, name):
        """The absolute path a call names, from its folder descriptor's path and the name."""
        if name.startswith("/"):
            return posixpath.normpath(name)
        if at is None or at[0] is None:
            base = at[1] if at and at[1] else self.cwd.get(pid, self.start_cwd)
        else:
            base = at[1]
        return posixpath.normpath(posixpath.join(base, name))

    def record(self, op):
        self.ops.append(op)

    def apply(self, op, entries, content):
        """Carries out one operation on a state of the folder."""
        kind = op[0]
        if kind == "data":
            _, inode, data = op
            content[inode] = data
        elif kind in ("create", "mkdir", "link"):
            _, folder, name, inode = op
            if folder in entries:
                entries[folder][name] = inode
                if kind == "mkdir":
                    entries.setdefault(inode, {})
        elif kind == "rename":
            _, source, name, target, new_name = op
            if source in entries and name in entries[source] and target in entries:
                entries[target][new_name] = entries[source].pop(name)
        elif kind in ("unlink", "rmdir"):
            _, folder, name = op
            if folder in entries:
                entries[folder].pop(name, None)

    def change(self, op):
        if op[0] in ("create", "mkdir"):
            self.names[op[3]] = posixpath.normpath(posixpath.join(self.names[op[1]], op[2]))
        elif op[0] == "rename" and op[2] in self.entries.get(op[1], {}):
            # Named by where they are now: a renamed folder takes what it holds along.
            moved = self.names[self.entries[op[1]][op[2]]]
            to = posixpath.normpath(posixpath.join(self.names[op[3]], op[4]))
            for inode, name in self.names.items():
                if name == moved or name.startswith(moved + "/"):
                    self.names[inode] = to + name[len(moved):]
        self.record(op)
        self.apply(op, self.entries, self.content)

    def feed(self, pid, name, args, result, returned):
        """One recorded call: updates the descriptors and records what changes the folder."""
        if result == "?" or (result.startswith("-") and name != "mmap"):
            return  # failed, or cut off by the end of the process
        if pid not in self.cwd:
            self.cwd[pid] = self.cwd.get(next(iter(self.cwd), pid), self.start_cwd)
            for (owner, fd), inode in list(self.fds.items()):
                if owner != pid:
                    self.fds.setdefault((pid, fd), inode)
        if name in ("open", "openat", "openat2", "creat"):
            self.feed_open(pid, name, args, int(result))
        elif name == "close":
            self.fds.pop((pid, fd_argument(args[0])[0]), None)
        elif name == "lseek":
            fd = fd_argument(args[0])[0]
            if (pid, fd) in self.fds:
                self.offsets[(pid, fd)] = int(result)
        elif name in ("dup", "dup2", "dup3") or (name == "fcntl" and "F_DUPFD" in args[1]):
            inode = self.fds.get((pid, fd_argument(args[0])[0]))
            if inode is not None:
                self.fds[(pid, int(result))] = inode
        elif name in ("write", "pwrite64", "writev", "pwritev", "pwritev2"):
            self.feed_write(pid, name, args)
        elif name in ("ftruncate", "truncate"):
            inode = (self.fds.get((pid, fd_argument(args[0])[0])) if name == "ftruncate"
                     else self.inode_at(self.path_of(pid, None, string_argument(args[0]))))
            if inode in self.content:
                size = int(args[1])
                data = self.content[inode][:size].ljust(size, b"\0")
                self.change(("data", inode, data))
        elif name in ("fsync", "fdatasync"):
            inode = self.fds.get((pid, fd_argument(args[0])[0]))
            if inode is not None:
                self.record(("sync", inode))
        elif name in ("sync", "syncfs"):
            self.record(("sync all",))
        elif name in ("rename", "renameat", "renameat2"):
            self.feed_rename(pid, name, args)
        elif name in ("unlink", "unlinkat", "rmdir"):
            at = fd_argument(args[0]) if name == "unlinkat" else None
            path = self.path_of(pid, at, string_argument(args[1] if at else args[0]))
            placed = self.place(path)
            if placed is not None:
                folder = name == "rmdir" or (name == "unlinkat" and "AT_REMOVEDIR" in args[2])
                self.change(("rmdir" if folder else "unlink",) + placed)
        elif name in ("mkdir", "mkdirat"):
            at = fd_argument(args[0]) if name == "mkdirat" else None
            placed = self.place(self.path_of(pid, at, string_argument(args[1] if at else args[0])))
            if placed is not None:
                self.change(("mkdir",) + placed + (self.new_inode(),))
        elif name in ("link", "linkat"):
            self.feed_link(pid, name, args)
        elif name in ("chdir", "fchdir"):
            self.cwd[pid] = (self.path_of(pid, None, string_argument(args[0])) if name == "chdir"
                             else fd_argument(args[0])[1])
        elif name in ("symlink", "symlinkat", "copy_file_range", "sendfile", "splice",
                      "fallocate", "sync_file_range"):
            if any(self.root in unhex(a) for a in args):
                raise Unmodelled(f"{name}({', '.join(unhex(a) for a in args)})")
        elif name == "mmap":
            if "MAP_SHARED" in args[3] and "PROT_WRITE" in args[2] and self.root in unhex(args[4]):
                raise Unmodelled(f"a shared writable map of {unhex(args[4])}")

    def feed_open(self, pid, name, args, fd):
        if name == "creat":
            at, path_arg, flags = None, args[0], "O_CREAT|O_WRONLY|O_TRUNC"
        elif name == "open":
            at, path_arg, flags = None, args[0], args[1]
        else:
            at, path_arg, flags = fd_argument(args[0]), args[1], args[2]
        path = self.path_of(pid, at, string_argument(path_arg))
        if "O_TMPFILE" in flags and self.place(path) is not None:
            inode = self.new_inode()
            self.content[inode] = b""
            self.fds[(pid, fd)] = inode
            self.offsets[(pid, fd)] = 0
            return
        placed = self.place(path)
        if placed is None:
            return
        inode = self.inode_at(path)
        if inode is None:
            folder, entry = placed
            if "O_CREAT" not in flags:
                raise Unmodelled(f"{path} opened but unknown to the model")
            inode = self.new_inode()
            self.content[inode] = b""
            self.change(("create", folder, entry, inode))
        elif "O_TRUNC" in flags and inode in self.content and self.content[inode]:
            self.change(("data", inode, b""))
        self.fds[(pid, fd)] = inode
        self.offsets[(pid, fd)] = len(self.content.get(inode, b"")) if "O_APPEND" in flags else 0

    def feed_write(self, pid, name, args):
        fd, path = fd_argument(args[0])
        if path and path.startswith(("/dev/pts/", "/dev/tty")):
            self.shown.append(len(self.ops))
        inode = self.fds.get((pid, fd))
        if inode is None or inode not in self.content:
            return
        if name in ("write", "pwrite64"):
            data = string_argument(args[1]).encode("latin-1")
        else:
            data = "".join(unhex(m) for m in re.findall(r'iov_base="([^"]*)"', args[1]))
            data = data.encode("latin-1")
        fd = fd_argument(args[0])[0]
        positioned = name in ("pwrite64", "pwritev", "pwritev2")
        offset = int(args[3]) if positioned else self.offsets.get((pid, fd), 0)
        old = self.content[inode]
        if offset > len(old):
            old = old.ljust(offset, b"\0")
        self.change(("data", inode, old[:offset] + data + old[offset + len(data):]))
        if not positioned:
            self.offsets[(pid, fd)] = offset + len(data)

    def feed_rename(self, pid, name, args):
        if name == "rename":
            source = self.path_of(pid, None, string_argument(args[0]))
            target = self.path_of(pid, None, string_argument(args[1]))
        else:
            source = self.path_of(pid, fd_argument(args[0]), string_argument(args[1]))
            target = self.path_of(pid, fd_argument(args[2]), string_argument(args[3]))
            if name == "renameat2" and "RENAME_EXCHANGE" in args[4]:
                raise Unmodelled(f"renameat2 with RENAME_EXCHANGE of {source}")
        placed, new_place = self.place(source), self.place(target)
        if placed is None and new_place is None:
            return
        if placed is None or new_place is None:
            raise Unmodelled(f"a rename into or out of the folder: {source} -> {target}")
        self.change(("rename",) + placed + new_place)

    def feed_link(self, pid, name, args):
        if name == "link":
            source = self.inode_at(self.path_of(pid, None, string_argument(args[0])))
            target = self.path_of(pid, None, string_argument(args[1]))
        else:
            at = fd_argument(args[0])
            if "AT_EMPTY_PATH" in args[4]:
                source = self.fds.get((pid, at[0]))
            else:
                source = self.inode_at(self.path_of(pid, at, string_argument(args[1])))
            target = self.path_of(pid, fd_argument(args[2]), string_argument(args[3]))
        placed = self.place(target)
        if placed is not None:
            if source is None:
                raise Unmodelled(f"a link to a file the model lacks: {target}")
            self.change(("link",) + placed + (source,))


def strace_command(log, command):
    """command under strace, which writes its record to log."""
    return ["strace", "-f", "-qq", "-y", "-xx", "-s", "1048576", "-o", log, "-e",
            f"trace={TRACED}", "--"] + command


def read_record(model, log):
    """Feeds the record in log to model, and removes it."""
    with open(log, encoding="latin-1") as f:
        for call in calls_of(f.read()):
            model.feed(*call)
    os.unlink(log)
    return model


def record_save(program, scratch, config, path):
    """Runs one save path under strace; (the model of its record, the folder before, after)."""
    name, prepare, keys = path
    folder = os.path.realpath(ks.fresh_folder(scratch, config))
    prepare(folder)
    before = snapshot_tree(folder)
    model = Model(folder)
    log = os.path.join(scratch, "record-%d.log" % PATHS.index(path))
    wrapper = os.path.join(scratch, "record-%d.sh" % PATHS.index(path))
    with open(wrapper, "w") as f:
        f.write(f"#!/bin/sh\nASAN_OPTIONS=detect_leaks=0 exec "
                f"{shlex.join(strace_command(log, [program]))}\n")
    os.chmod(wrapper, stat.S_IRWXU)
    code = Run(wrapper, folder, keys).finish()
    if code != 0:
        raise RuntimeError(f"{name}: the recorded run ended with {code}")
    read_record(model, log)
    after = snapshot_tree(folder)
    if materialise_entries(model, model.entries, model.content) != after:
        raise RuntimeError(f"{name}: the record does not explain what the run left in {folder}")
    shutil.rmtree(folder)
    return model, before, after


# --- the states a power cut may leave --------------------------------------------------------

def durable_at(model, point):
    """Which operations before point are durable: a data operation when its file was synced
    later (before point), a folder operation when its folder was."""
    ops = model.ops[:point]
    durable = [False] * point
    synced_files, synced_folders, everything = set(), set(), False
    for i in range(point - 1, -1, -1):
        op = ops[i]
        if op[0] == "sync":
            synced_files.add(op[1])
            synced_folders.add(op[1])
        elif op[0] == "sync all":
            everything = True
        elif op[0] == "data":
            durable[i] = everything or op[1] in synced_files
        else:
            folders = {op[1], op[3]} if op[0] == "rename" else {op[1]}
            durable[i] = everything or folders <= synced_folders
    return durable


def names_of(op):
    """(the names an operation changes, the names it needs): the kept operations on one name
    are kept in their order, and an operation inside a folder that a pending mkdir makes needs
    that mkdir."""
    if op[0] == "rename":
        return {(op[1], op[2]), (op[3], op[4])}, {("in", op[1]), ("in", op[3])}
    changed = {(op[1], op[2])}
    if op[0] == "mkdir":
        changed.add(("in", op[3]))
    return changed, {("in", op[1])}


def kept_subsets(pending):
    """Every choice of pending folder operations to keep, each name's kept ones a prefix of its
    own in order; as tuples of indexes into pending."""
    chosen = []

    def walk(i, kept, dropped_names):
        if len(chosen) > MAX_SUBSETS:
            return
        if i == len(pending):
            chosen.append(tuple(kept))
            return
        changed, needed = names_of(pending[i][1])
        walk(i + 1, kept, dropped_names | changed)
        if not (changed | needed) & dropped_names:
            walk(i + 1, kept + [i], dropped_names)

    walk(0, [], frozenset())
    if len(chosen) > MAX_SUBSETS:
        raise RuntimeError(f"more than {MAX_SUBSETS} ways to keep {len(pending)} pending "
                           "folder operations at one point")
    return chosen


def cuts(durable_data, final):
    """What a file may hold whose last data is not durable: its durable bytes, none, half of
    what it holds, or all of it."""
    return list(dict.fromkeys([durable_data, b"", final[: len(final) // 2], final]))


def states_at(model, point):
    """(a description, entries, content) of every state a power cut at point may leave."""
    durable = durable_at(model, point)
    durable_content = dict(model.initial_content)
    final_content = dict(model.initial_content)
    pending_dirs = []
    for i, op in enumerate(model.ops[:point]):
        if op[0] == "data":
            final_content[op[1]] = op[2]
            if durable[i]:
                durable_content[op[1]] = op[2]
        elif op[0] not in ("sync", "sync all") and not durable[i]:
            pending_dirs.append((i, op))
    unsynced = sorted(i for i in final_content
                      if final_content[i] != durable_content.get(i, b""))
    for kept in kept_subsets(pending_dirs):
        # Durable and kept ones in the record's order, as the per-name order asks.
        state_entries = {d: dict(e) for d, e in model.initial_entries.items()}
        keep = {pending_dirs[k][0] for k in kept}
        for i, op in enumerate(model.ops[:point]):
            if op[0] not in ("data", "sync", "sync all") and (durable[i] or i in keep):
                model.apply(op, state_entries, {})
        reachable = reachable_files(model, state_entries)
        choices = [(i, cuts(durable_content.get(i, b""), final_content[i]))
                   for i in unsynced if i in reachable]
        for picked in itertools.product(*(c for _, c in choices)):
            state_content = dict(durable_content)
            for (i, _), data in zip(choices, picked):
                state_content[i] = data
            cut = [f"{model.names[i]} {len(d)} of {len(final_content[i])} bytes"
                   for (i, _), d in zip(choices, picked)]
            description = (f"a power cut after operation {point} of {len(model.ops)}; "
                           f"pending {[describe(model, op) for _, op in pending_dirs] or 'none'}, "
                           f"kept {[describe(model, pending_dirs[k][1]) for k in kept] or 'none'}; "
                           f"unsynced data {cut or 'none'}")
            yield description, state_entries, state_content


def describe(model, op):
    """An operation as the names it changes."""
    def where(folder, name):
        return posixpath.normpath(posixpath.join(model.names.get(folder, "?"), name))

    if op[0] == "rename":
        return f"rename {where(op[1], op[2])} to {where(op[3], op[4])}"
    return f"{op[0]} {where(op[1], op[2])}"


def reachable_files(model, entries):
    found, folders = set(), [model.root_inode]
    while folders:
        for inode in entries.get(folders.pop(), {}).values():
            if inode in entries:
                folders.append(inode)
            else:
                found.add(inode)
    return found


def materialise_entries(model, entries, content, into=None):
    """The state's files by name (relative path -> bytes, folders -> None); written below into
    when given."""
    files = {}

    def walk(inode, relative):
        for name, child in entries.get(inode, {}).items():
            path = posixpath.join(relative, name) if relative else name
            if child in entries:
                files[path] = None
                if into:
                    os.mkdir(os.path.join(into, path))
                walk(child, path)
            else:
                files[path] = content.get(child, b"")
                if into:
                    with open(os.path.join(into, path), "wb") as f:
                        f.write(files[path])

    walk(model.root_inode, "")
    return files


def snapshot_tree(folder):
    files = {}
    for directory, folders, names in os.walk(folder):
        for name in folders:
            files[os.path.relpath(os.path.join(directory, name), folder)] = None
        for name in names:
            path = os.path.join(directory, name)
            with open(path, "rb") as f:
                files[os.path.relpath(path, folder)] = f.read()
    return files


# --- the check -------------------------------------------------------------------------------

LOCK_FILE = "q!-news.lck"

def kept_files(files):
    """The files that the program keeps: neither folders nor temporary or staged files, nor the
    folder lock's empty file, which holds no news and which every start makes again."""
    return {n: b for n, b in files.items()
            if b is not None and not TEMPORARY.match(posixpath.basename(n))
            and not STAGED.match(posixpath.basename(n)) and posixpath.basename(n) != LOCK_FILE}


def verdict(files, before, after):
    """"old" or "new" when the files after the next start are one whole pair, else what is
    wrong. Old: every file as before, and a file the save adds absent or whole (a copy made, or
    a text written, before the save's commit); new: every file as the run left it."""
    files, old, new = kept_files(files), kept_files(before), kept_files(after)
    names = set(files) | set(old) | set(new)
    if all(files.get(n) == new.get(n) for n in names):
        return "new"
    if all(files.get(n) == old[n] for n in old) and all(
            files[n] == new.get(n) for n in files if n not in old):
        return "old"
    torn = sorted(n for n in names if files.get(n) not in (old.get(n), new.get(n)))
    if torn:
        return f"{torn} hold neither their old nor their new bytes"
    return (f"a mix: {sorted(n for n in names if files.get(n) != old.get(n))} are new, "
            f"{sorted(n for n in names if files.get(n) != new.get(n))} old")


def done_at(model):
    """From which point on the save was done for its user: the first screen drawn after the
    last change of the folder (the menu or the notice that follows a save), else the end."""
    changes = [i for i, op in enumerate(model.ops) if op[0] not in ("sync", "sync all")]
    last = changes[-1] if changes else -1
    return next((p for p in model.shown if p > last), len(model.ops))


def distinct_states(model):
    """The distinct states of a record, each [description, entries, content, whether a power
    cut after the save was done leaves it]; and how many states there were before alike ones
    were merged."""
    states, generated = {}, 0
    done = done_at(model)
    for point in range(len(model.ops) + 1):
        for description, entries, content in states_at(model, point):
            generated += 1
            files = materialise_entries(model, entries, content)
            key = hashlib.sha256(repr(sorted(files.items())).encode("latin-1")).hexdigest()
            if key not in states:
                states[key] = [description, entries, content, False]
            if point >= done and not states[key][3]:
                states[key][0] = description.replace(
                    "a power cut after", "a power cut once the save was done, after")
                states[key][3] = True
    return list(states.values()), generated


def start_on_states(model, states, next_start, scratch, tag):
    """Makes each state in a folder of its own and runs the next start on all of them; yields
    (the state, its folder, the files before the start, the start's exit code, its screen)."""
    folders = []
    for number, state in enumerate(states):
        folder = os.path.join(scratch, f"state-{tag}-{number}")
        os.mkdir(folder)
        materialise_entries(model, state[1], state[2], into=folder)
        folders.append((state, folder, snapshot_tree(folder)))
    for first in range(0, len(folders), 200):
        batch = folders[first:first + 200]
        output = subprocess.run([next_start] + [f for _, f, _ in batch], capture_output=True,
                                text=True, env=dict(os.environ, ASAN_OPTIONS="detect_leaks=0"),
                                check=True).stdout
        for (state, folder, files), line in zip(batch, output.splitlines()):
            _, code, screen = line.split("\t")
            yield state, folder, files, code, screen


def problem_after_start(files, code, screen, before, after):
    """(what is wrong after the next start, or None; "old" or "new")."""
    outcome = verdict(files, before, after)
    first_run_again = screen == "first run" and ks.INDEX not in before
    if code != "0" or not (screen == "menu" or first_run_again):
        return f"the next start ended {code} at the {screen} screen", outcome
    if any(STAGED.match(posixpath.basename(n)) for n in files):
        return f"the next start left a staged file: {sorted(files)}", outcome
    if outcome not in ("old", "new"):
        return outcome, outcome
    return None, outcome


def record_starts(next_start, scratch, folders):
    """The next start on each of folders, all in one process under strace; a model of what it
    did in each. Each model reads only the calls on its own folder."""
    models = [Model(os.path.realpath(folder), cwd=os.getcwd()) for folder in folders]
    log = os.path.join(scratch, f"{os.path.basename(folders[0])}.log")
    # The leak check of a sanitized build cannot run under ptrace.
    subprocess.run(strace_command(log, [next_start] + [m.root for m in models]),
                   capture_output=True, env=dict(os.environ, ASAN_OPTIONS="detect_leaks=0"),
                   check=True)
    with open(log, encoding="latin-1") as f:
        calls = list(calls_of(f.read()))
    os.unlink(log)
    for model in models:
        for call in calls:
            model.feed(*call)
    return models


def check_recoveries(state_model, recovered, next_start, scratch, tag, before, after):
    """A power cut during the start's own recovery of each of recovered ((state, the pair the
    start gave)): every state it may leave, and a start again on each, must give the old or the
    new pair, and, once the recovering start has ended, the pair it gave. (the states, the
    failure)."""
    folders = []
    for number, (state, _) in enumerate(recovered):
        folders.append(os.path.join(scratch, f"recovery-{tag}-{number}"))
        os.mkdir(folders[-1])
        materialise_entries(state_model, state[1], state[2], into=folders[-1])
    models = record_starts(next_start, scratch, folders)
    for folder in folders:
        shutil.rmtree(folder)
    count = 0
    for number, (model, (state, outcome)) in enumerate(zip(models, recovered)):
        states, _ = distinct_states(model)
        count += len(states)
        for inner, folder, _, code, screen in start_on_states(model, states, next_start, scratch,
                                                              f"{tag}-{number}-inner"):
            problem, inner_outcome = problem_after_start(snapshot_tree(folder), code, screen,
                                                         before, after)
            if not problem and inner[3] and inner_outcome != outcome:
                problem = f"the recovery's {outcome} pair was lost once it was done"
            if problem:
                return count, (f"{problem}\n      {state[0]}; then during the next start's "
                               f"recovery {inner[0]}\n      (the state: {folder})")
            shutil.rmtree(folder)
    return count, None


def check_path(args):
    """The states of one save path and the next start on each; (its line, the failure)."""
    program, next_start, scratch, config, index = args
    path = PATHS[index]
    name = path[0]
    model, before, after = record_save(program, scratch, config, path)
    states, generated = distinct_states(model)
    failure = None
    counts = {"old": 0, "new": 0}
    recovered = []
    for state, folder, files, code, screen in start_on_states(model, states, next_start,
                                                                scratch, index):
        started = snapshot_tree(folder)
        problem, outcome = problem_after_start(started, code, screen, before, after)
        if not problem and state[3] and outcome != "new":
            problem = "the save was lost after the program showed it done"
        if not problem and started != files:
            recovered.append((state, outcome))
        if problem:
            failure = failure or (f"FAIL  {name}: {problem}\n      {state[0]}\n"
                                  f"      (the state: {folder})")
        else:
            counts[outcome] += 1
            shutil.rmtree(folder)
    recovery_states = 0
    if recovered and not failure:
        recovery_states, problem = check_recoveries(model, recovered, next_start, scratch, index,
                                                    before, after)
        if problem:
            failure = f"FAIL  {name}: {problem}"
    line = (f"{name}: {len(model.ops)} operations on the folder, {generated} crash states, "
            f"{len(states)} distinct: {counts['old']} old and {counts['new']} new pairs after "
            f"the next start; {len(recovered)} recovered by it, {recovery_states} states of a "
            "power cut during that recovery")
    return line, failure


def main():
    program, next_start = (os.path.abspath(a) for a in sys.argv[1:3])
    keep = "--keep" in sys.argv[3:]
    if shutil.which("strace") is None:
        print("strace is missing: install it (make build-test does)")
        return 1
    with open(os.path.join(ks.DIST, ks.CONFIG), "rb") as f:
        config = f.read()
    scratch = tempfile.mkdtemp(prefix="bulleteer-crash-states-")
    failed = True
    try:
        jobs = [(program, next_start, scratch, config, i) for i in range(len(PATHS))]
        with multiprocessing.Pool(min(len(PATHS), os.cpu_count() or 1)) as pool:
            results = pool.map(check_path, jobs)
        failed = False
        for line, failure in results:
            print(line)
            if failure:
                print(failure)
                failed = True
    finally:
        if failed and keep:
            print(f"the states that failed are kept in {scratch}")
        else:
            if failed:
                print("(run with --keep to keep the states that failed)")
            shutil.rmtree(scratch, ignore_errors=True)
    return 1 if failed else 0

if __name__ == "__main__":
    sys.exit(main())
