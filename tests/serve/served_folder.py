"""An operator's folder and a page's folder for the server's tests, and a server started on them.

The index names six items, newest first: 004 (a title and text full of markup and control
bytes), 003 (its file gone), 002, 001 (its file in DOS's upper case), 005 (a link to a file
outside data/, owned by another user where the test runs as root), 006 (a sparse file far past
the read bound), 007 (a FIFO) and 008 (a folder).
"""

import os
import re
import subprocess
import sys

PROGRAM = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else "bulleteer"

CONFIG = b"15\r\n\r\n\r\n\r\n\r\n\r\n\r\n"
HOSTILE_TITLE = b"<b>&amp; ]]> \x01\x02\x08\x7f \xd3x\xff"
HOSTILE_LINE = b"\x01<&>\x20\x7f\x82\xb0 \xff"
SLOTS = [
    (b"004", HOSTILE_TITLE, b"251226", 4),
    (b"003", b"GONE", b"241226", 2),
    (b"002", b"SECOND", b"241226", 2),
    (b"001", b"FIRST", b"231226", 1),
    (b"005", b"LINKED", b"221226", 1),
    (b"006", b"HUGE", b"211226", 1),
    (b"007", b"A FIFO", b"201226", 1),
    (b"008", b"A FOLDER", b"191226", 1),
]
NOBODY = 65534


def lines(*texts):
    return b"".join(t + b"\r\n" for t in texts)


def make_folder(temp):
    """Makes temp/news (the operator's folder) and temp/web (the page's); returns both."""
    folder = os.path.join(temp, "news")
    data = os.path.join(folder, "data")
    web = os.path.join(temp, "web")
    outside = os.path.join(temp, "outside")
    for path in (data, os.path.join(web, "js"), outside):
        os.makedirs(path)
    with open(os.path.join(folder, "q!-news.ini"), "wb") as f:
        f.write(CONFIG)
    index = lines(b"7")
    for number, title, date, effect in SLOTS:
        index += lines(number, title, date, b"%d" % effect)
    with open(os.path.join(data, "q!-news.idx"), "wb") as f:
        f.write(index)
    news = {
        "004.dat": lines(HOSTILE_LINE, *[b"line %d" % k for k in range(2, 16)]),
        "002.dat": lines(*[b"SECOND ITEM, LINE %d" % k for k in range(1, 16)]),
        "001.DAT": lines(*[b"FIRST ITEM, LINE %d" % k for k in range(1, 16)]),
        # What the server must never serve.
        "q!-news.bak": b"an old index", "q!-news.new": b"a staged index",
        "004.new": b"a staged item", ".002.dat.tmp.1.abc": b"a temporary file",
        "099.dat": b"an item the index does not name",
    }
    for name, body in news.items():
        with open(os.path.join(data, name), "wb") as f:
            f.write(body)
    with open(os.path.join(outside, "secret.txt"), "wb") as f:
        f.write(lines(b"a secret of another user"))
    os.symlink(os.path.join(outside, "secret.txt"), os.path.join(data, "005.dat"))
    if os.getuid() == 0:  # a link planted by another user in a folder it may write
        os.lchown(os.path.join(data, "005.dat"), NOBODY, NOBODY)
    with open(os.path.join(data, "006.dat"), "wb") as f:
        f.truncate(64 << 20)
    os.mkfifo(os.path.join(data, "007.dat"))  # would hang a reader that waits for a writer
    os.mkdir(os.path.join(data, "008.dat"))
    with open(os.path.join(web, "index.html"), "wb") as f:
        f.write(b"<!doctype html><title>page</title><script src=js/app.js></script></html>")
    with open(os.path.join(web, "js", "app.js"), "wb") as f:
        f.write(b"fetch('q!-news.ini');\n")
    with open(os.path.join(web, ".secret"), "wb") as f:
        f.write(b"secret")
    with open(os.path.join(folder, "config.txt"), "wb") as f:
        f.write(b"secret")
    os.symlink(os.path.join(outside, "secret.txt"), os.path.join(web, "outside.html"))
    if os.getuid() == 0:
        os.lchown(os.path.join(web, "outside.html"), NOBODY, NOBODY)
    return folder, web


def start_server(folder, web, listen="127.0.0.1:0"):
    """Starts `bulleteer serve` on a free loopback port; the process, the port and its line."""
    server = subprocess.Popen([PROGRAM, "-C", folder, "serve", "--listen", listen, "--web", web],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    line = server.stdout.readline().decode().rstrip("\n")
    found = re.search(r"http://[^ ]*:(\d+)/", line)
    if not found:
        server.kill()
        raise AssertionError("no address from the server: %r %r" % (line, server.stderr.read()))
    return server, int(found.group(1)), line


def stop_server(server, sent):
    """Ends the server with a signal; its exit code."""
    server.send_signal(sent)
    try:
        return server.wait(timeout=10)
    finally:
        server.stdout.close()
        server.stderr.close()
