"""The Debian package: built by CPack from a fresh build of the source, unpacked into a
throw-away root with `dpkg -x`, it holds the program, the manual page, the default
configuration and the README, depends on the libraries the program links, and runs.

Usage: python3 package_e2e.py <source folder>
"""

import glob
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from tmux_harness import JourneyError  # noqa: E402

EXPECTED = [
    "usr/bin/bulleteer",
    "usr/share/man/man1/bulleteer.1.gz",
    "usr/share/doc/bulleteer/q!-news.ini",
    "usr/share/doc/bulleteer/README.md",
    "usr/share/doc/bulleteer/copyright",
    "usr/share/doc/bulleteer/changelog.gz",
]


def run(*command, cwd=None):
    r = subprocess.run(list(command), cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                       timeout=600)
    if r.returncode != 0:
        raise JourneyError(f"{' '.join(command)} failed:\n{r.stdout.decode()[-2000:]}")
    return r.stdout.decode()


def main(source):
    scratch = tempfile.mkdtemp(prefix="bulleteer-package-")
    try:
        build = os.path.join(scratch, "build")
        run("cmake", "-S", source, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
            "-DBUILD_TESTING=OFF", "-DCMAKE_INSTALL_PREFIX=/usr")
        run("cmake", "--build", build)
        run("cpack", "-G", "DEB", cwd=build)
        packages = glob.glob(os.path.join(build, "bulleteer_*.deb"))
        if len(packages) != 1:
            raise JourneyError(f"one package expected, found {packages}")
        package = packages[0]
        root = os.path.join(scratch, "root")
        run("dpkg", "-x", package, root)
        problems = [f"missing {p}" for p in EXPECTED if not os.path.isfile(os.path.join(root, p))]
        found = sorted(os.path.relpath(os.path.join(d, f), root)
                       for d, _, files in os.walk(root) for f in files)
        if found != sorted(EXPECTED):
            problems.append(f"the package holds {found}")
        fields = {name: run("dpkg-deb", "-f", package, name).strip()
                  for name in ("Package", "Depends", "Description", "Section")}
        if "libc6" not in fields["Depends"] or "libstdc++6" not in fields["Depends"]:
            problems.append(f"Depends does not name the linked libraries: {fields['Depends']!r}")
        if fields["Description"].count("\n") < 3:
            problems.append("the description has no long part")
        if fields["Package"] != "bulleteer":
            problems.append(f"Package is {fields['Package']!r}")
        # The unpacked program runs from its throw-away root, from any folder.
        version = run(os.path.join(root, "usr", "bin", "bulleteer"), "--version", cwd=scratch)
        if not version.startswith("bulleteer "):
            problems.append(f"--version printed {version!r}")
        if problems:
            raise JourneyError("; ".join(problems))
        print(f"ok    {os.path.basename(package)}: {len(found)} files, Depends: {fields['Depends']}")
        return 0
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print(f"usage: {sys.argv[0]} <source folder>", file=sys.stderr)
        sys.exit(2)
    try:
        sys.exit(main(os.path.abspath(sys.argv[1])))
    except JourneyError as e:
        print(f"FAIL  {e}")
        sys.exit(1)
