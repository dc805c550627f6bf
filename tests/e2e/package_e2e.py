"""The Debian package, as `make deb` builds it (scripts/build-deb): two builds of the same source
in two folders give the same bytes; unpacked into a throw-away root with `dpkg -x`, it holds
the program, the manual page, the default configuration, its README and copyright, depends on
the libraries the program links, runs, and lintian finds nothing but what is overridden. A
package without a maintainer, or with a placeholder one, is refused before anything is built.

Usage: python3 package_e2e.py <source folder>
"""

import concurrent.futures
import glob
import gzip
import hashlib
import io
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from tmux_harness import JourneyError  # noqa: E402

EXPECTED = [
    "usr/bin/bulleteer",
    "usr/share/man/man1/bulleteer.1.gz",
    "usr/share/bulleteer/q!-news.ini",
    "usr/share/bulleteer/web/index.html",
    "usr/share/bulleteer/web/page.css",
    "usr/share/bulleteer/web/page.js",
    "usr/share/bulleteer/web/show.js",
    "usr/share/bulleteer/web/show.wasm",
    "usr/share/doc/bulleteer/README",
    "usr/share/doc/bulleteer/copyright",
    "usr/share/doc/bulleteer/changelog.gz",
    "usr/share/lintian/overrides/bulleteer",
    "usr/share/bash-completion/completions/bulleteer",
]
MAINTAINER = "Package Test <package-test@bulleteer.invalid>"
# git's configuration from the environment outranks every file: empty names and addresses.
NO_GIT_IDENTITY = {"GIT_CONFIG_COUNT": "2", "GIT_CONFIG_KEY_0": "user.name", "GIT_CONFIG_VALUE_0": "",
                   "GIT_CONFIG_KEY_1": "user.email", "GIT_CONFIG_VALUE_1": ""}


def run(*command, cwd=None, env=None):
    r = subprocess.run(list(command), cwd=cwd, env=env, stdout=subprocess.PIPE,
                       stderr=subprocess.STDOUT, timeout=600)
    if r.returncode != 0:
        raise JourneyError(f"{' '.join(command)} failed:\n{r.stdout.decode()[-2000:]}")
    return r.stdout.decode()


def build(source, folder, env):
    run(os.path.join(source, "scripts", "build-deb"), folder, env=env)
    packages = glob.glob(os.path.join(folder, "bulleteer_*.deb"))
    if len(packages) != 1:
        raise JourneyError(f"one package expected in {folder}, found {packages}")
    return packages[0]


def refusals(source, scratch):
    """Problems with the refusal of a package without a real maintainer."""
    problems = []
    env = dict(os.environ, **NO_GIT_IDENTITY)
    for maintainer, why in (("", "BULLETEER_MAINTAINER="),
                            ("bulleteer maintainers <bulleteer@example.org>", "placeholder"),
                            ("nobody@localhost", "'Name <address>'")):
        folder = os.path.join(scratch, "refused")
        r = subprocess.run([os.path.join(source, "scripts", "build-deb"), folder],
                           env=dict(env, BULLETEER_MAINTAINER=maintainer), stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, timeout=60)
        err = r.stderr.decode()
        if r.returncode != 1 or err.count("\n") != 1 or why not in err or len(err) > 81:
            problems.append(f"maintainer {maintainer!r}: exit {r.returncode}, {err!r}")
        if os.path.exists(os.path.join(folder, "CMakeCache.txt")):
            problems.append(f"maintainer {maintainer!r}: configured before it refused")
    return problems


def stamps(package):
    """Every time stamp in the package: of its ar members and of each entry of their tars."""
    times = set()
    data = open(package, "rb").read()
    offset = 8  # after "!<arch>\n"
    while offset + 60 <= len(data):
        name, mtime, size = data[offset:offset + 16], data[offset + 16:offset + 28], data[offset + 48:offset + 58]
        times.add(int(mtime))
        body = data[offset + 60:offset + 60 + int(size)]
        if name.strip().rstrip(b"/").endswith((b".tar.gz", b".tar.xz", b".tar")):
            with tarfile.open(fileobj=io.BytesIO(body)) as tar:
                times.update(int(member.mtime) for member in tar.getmembers())
        offset += 60 + int(size) + (int(size) & 1)
    return times


def contents(package, root, source):
    """Problems with what the unpacked package holds."""
    run("dpkg", "-x", package, root)
    found = sorted(os.path.relpath(os.path.join(d, f), root)
                   for d, _, files in os.walk(root) for f in files)
    problems = [] if found == sorted(EXPECTED) else [f"the package holds {found}"]
    fields = {name: run("dpkg-deb", "-f", package, name).strip()
              for name in ("Package", "Depends", "Description", "Section", "Maintainer")}
    if any(library not in fields["Depends"] for library in ("libc6", "libstdc++6", "libmicrohttpd")):
        problems.append(f"Depends does not name the linked libraries: {fields['Depends']!r}")
    if fields["Maintainer"] != MAINTAINER:
        problems.append(f"Maintainer is {fields['Maintainer']!r}")
    if "/usr/share/bulleteer/" not in fields["Description"]:
        problems.append("the description does not say where the configuration is")
    doc = os.path.join(root, "usr", "share", "doc", "bulleteer")
    readme = open(os.path.join(doc, "README"), encoding="utf-8").read()
    # It names the shipped configuration and nothing of the source tree.
    if "cp /usr/share/bulleteer/'q!-news.ini' ." not in readme:
        problems.append("the README does not copy the configuration from /usr/share/bulleteer/")
    for stray in re.findall(r"\b(?:docs/\S+|make \w+|build/\S*|dist/\S*|@\w+@)", readme):
        problems.append(f"the README names {stray!r}, which the package does not ship")
    if open(os.path.join(doc, "copyright")).read() != open(os.path.join(source, "dist", "copyright")).read():
        problems.append("copyright is not dist/copyright")
    commit_time = int(run("git", "-C", source, "log", "-1", "--format=%ct").strip())
    if stamps(package) != {commit_time}:
        problems.append(f"time stamps {sorted(stamps(package))}, not only the commit's {commit_time}")
    changelog = gzip.decompress(open(os.path.join(doc, "changelog.gz"), "rb").read()).decode()
    stamp = run("date", "-u", "-R", "-d", f"@{commit_time}").strip()
    # One entry per version of NEWS.md, the newest (this build) first.
    versions = re.findall(r"^## (\S+) ", open(os.path.join(source, "NEWS.md")).read(), re.M)
    entries = re.findall(r"^bulleteer \((\S+)\) unstable; urgency=medium$", changelog, re.M)
    if entries != versions or len(versions) < 2:
        problems.append(f"the changelog's versions {entries}, not NEWS.md's {versions}")
    signatures = [line for line in changelog.splitlines() if line.startswith(" -- ")]
    if not signatures or signatures[0] != f" -- {MAINTAINER}  {stamp}":
        problems.append(f"the changelog is not signed by the maintainer at the commit's time: "
                        f"{signatures[:1]!r}, not {stamp!r}")
    page = gzip.decompress(open(os.path.join(root, EXPECTED[1]), "rb").read()).decode()
    if re.search(r"@[A-Z_]+@", page) or "/usr/share/bulleteer/" not in page:
        problems.append("the manual page holds @...@ values or does not name /usr/share/bulleteer/")
    # The unpacked program runs from its throw-away root.
    version = run(os.path.join(root, "usr", "bin", "bulleteer"), "--version", cwd=root)
    if not version.startswith("bulleteer "):
        problems.append(f"--version printed {version!r}")
    return problems


def main(source):
    scratch = tempfile.mkdtemp(prefix="bulleteer-package-")
    try:
        problems = refusals(source, scratch)
        env = dict(os.environ, BULLETEER_MAINTAINER=MAINTAINER)
        env.pop("SOURCE_DATE_EPOCH", None)
        # Two folders of different names, built side by side: neither path nor time may show.
        with concurrent.futures.ThreadPoolExecutor(2) as pool:
            futures = [pool.submit(build, source, os.path.join(scratch, name), env)
                       for name in ("first", "second-build")]
            packages = [f.result() for f in futures]
        sums = [hashlib.sha256(open(p, "rb").read()).hexdigest() for p in packages]
        if sums[0] != sums[1]:
            diff = run("sh", "-c", 'cmp -l "$0" "$1" | head -5 || true', *packages)
            problems.append(f"two builds differ: {sums}; first bytes that differ:\n{diff}")
        problems += contents(packages[0], os.path.join(scratch, "root"), source)
        if shutil.which("lintian"):
            # lintian leaves its mldbm-elf-* caches behind in the temporary folder: it gets one
            # of its own, removed with the scratch folder.
            lintian_temp = os.path.join(scratch, "lintian-tmp")
            os.mkdir(lintian_temp)
            r = subprocess.run(["lintian", "--pedantic", "-I", "--fail-on",
                                "error,warning,info,pedantic", packages[0]],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=300,
                               env=dict(os.environ, TMPDIR=lintian_temp))
            if r.returncode != 0 or r.stdout.strip():
                problems.append(f"lintian: exit {r.returncode}:\n{r.stdout.decode()}")
        else:
            problems.append("lintian is not installed")
        if problems:
            raise JourneyError("; ".join(problems))
        print(f"ok    {os.path.basename(packages[0])}: two builds, sha256 {sums[0][:16]}..., "
              f"lintian clean")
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
