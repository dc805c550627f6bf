"""The crash-state model: which states a power cut may leave, and the reading of strace's record.

    python3 crash_model_test.py

A model that allows too few states passes any protocol, so the cases here are the ones where
the rules bite: what a later fsync makes durable, what may be dropped while a name's order is
kept, and what the record of real calls (strace of small Python programs) gives.
"""

import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import crash_states as cs  # noqa: E402

ROOT, FOLDER = 1, 2  # inodes of the folder and of data/ in the hand-made records


class KeptSubsets(unittest.TestCase):
    CASES = [
        # (what is pending, the choices of kept ones allowed)
        ("a creation and the rename of what it made: never the rename alone",
         [("create", FOLDER, "t", 9), ("rename", FOLDER, "t", FOLDER, "x")],
         {(), (0,), (0, 1)}),
        ("renames of different names land in either order",
         [("rename", FOLDER, "a", FOLDER, "x"), ("rename", FOLDER, "b", FOLDER, "y")],
         {(), (0,), (1,), (0, 1)}),
        ("an unlink after the rename onto its name: never the unlink alone",
         [("rename", FOLDER, "t", FOLDER, "x"), ("unlink", FOLDER, "x")],
         {(), (0,), (0, 1)}),
        ("a file in a folder that a pending mkdir makes needs the mkdir",
         [("mkdir", ROOT, "d", 7), ("create", 7, "f", 8), ("create", ROOT, "g", 9)],
         {(), (0,), (0, 1), (2,), (0, 2), (0, 1, 2)}),
    ]

    def test_cases(self):
        for name, ops, allowed in self.CASES:
            with self.subTest(name):
                pending = list(enumerate(ops))
                self.assertEqual(set(cs.kept_subsets(pending)), allowed)


class DurableAt(unittest.TestCase):
    def test_a_sync_makes_only_what_came_before_it_in_its_own_file_or_folder_durable(self):
        model = cs.Model.__new__(cs.Model)
        model.ops = [
            ("create", FOLDER, "t", 9),
            ("data", 9, b"new"),
            ("sync", 9),  # the file's data, not its name
            ("rename", FOLDER, "t", FOLDER, "x"),
            ("create", ROOT, "r", 10),
            ("sync", FOLDER),  # data/'s names, not the folder above
            ("unlink", FOLDER, "x"),
            ("data", 9, b"newer"),
        ]
        self.assertEqual(cs.durable_at(model, len(model.ops)),
                         [True, True, False, True, False, False, False, False])
        self.assertEqual(cs.durable_at(model, 5)[:5], [False, True, False, False, False])

    def test_cuts_of_unsynced_data(self):
        self.assertEqual(cs.cuts(b"", b"abcd"), [b"", b"ab", b"abcd"])
        self.assertEqual(cs.cuts(b"old", b"abcd"), [b"old", b"", b"ab", b"abcd"])


# Small programs whose calls strace records: the model of the record must end as the folder did,
# and a power cut after the end may leave only that (all synced) or also the folder as it was
# (nothing synced).
PROGRAMS = [
    ("stage, sync, rename into place, sync the folder", True, """
fd = os.open("data/.x.tmp", os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o666)
os.write(fd, b"new bytes\\r\\n"); os.fsync(fd); os.close(fd)
os.rename("data/.x.tmp", "data/x")
d = os.open("data", os.O_RDONLY | os.O_DIRECTORY); os.fsync(d); os.close(d)
"""),
    ("written in place: truncated, positioned and appended writes", False, """
fd = os.open("data/old", os.O_WRONLY | os.O_TRUNC)
os.write(fd, b"abcdef"); os.lseek(fd, 2, os.SEEK_SET); os.write(fd, b"XY")
os.pwrite(fd, b"Z", 5); os.close(fd)
fd = os.open("data/old", os.O_WRONLY | os.O_APPEND); os.write(fd, b"!"); os.close(fd)
"""),
    ("a folder made, filled, renamed; a file unlinked; a descriptor duplicated", False, """
os.mkdir("fresh.tmp")
fd = os.open("fresh.tmp/f", os.O_WRONLY | os.O_CREAT, 0o666); d = os.dup(fd); os.close(fd)
os.write(d, b"through the copy"); os.close(d)
os.rename("fresh.tmp", "fresh"); os.unlink("data/old")
"""),
    ("a hard link, renamed", False, """
os.link("data/old", "data/second"); os.rename("data/second", "data/third")
"""),
]


class Record(unittest.TestCase):
    def test_the_model_of_a_record_ends_as_the_folder(self):
        for name, durable, program in PROGRAMS:
            with self.subTest(name), tempfile.TemporaryDirectory(
                    prefix="bulleteer-crash-model-") as scratch:
                folder = os.path.join(os.path.realpath(scratch), "folder")
                os.makedirs(os.path.join(folder, "data"))
                with open(os.path.join(folder, "data", "old"), "wb") as f:
                    f.write(b"old bytes\r\n")
                model = cs.Model(folder)
                log = os.path.join(scratch, "record.log")
                subprocess.run(cs.strace_command(log, [sys.executable, "-c", "import os\n" +
                                                       program]), cwd=folder, check=True)
                cs.read_record(model, log)
                after = cs.materialise_entries(model, model.entries, model.content)
                self.assertEqual(after, cs.snapshot_tree(folder))
                before = cs.materialise_entries(model, model.initial_entries,
                                                model.initial_content)
                states = [cs.materialise_entries(model, e, c)
                          for _, e, c in cs.states_at(model, len(model.ops))]
                self.assertIn(after, states)
                if durable:
                    self.assertEqual([s for s in states if s != after], [])
                else:
                    self.assertIn(before, states)


if __name__ == "__main__":
    unittest.main()
