"""`bulleteer serve` over real sockets on loopback: what it serves and every request it refuses,
the 304s, the bounds (headers, idle clients, many connections), the ways it ends, and the feed
read by an XML parser.

Usage: python3 http_test.py <path to bulleteer>
"""

import os
import re
import resource
import select
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ElementTree

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from served_folder import PROGRAM, make_folder, start_server, stop_server  # noqa: E402

ATOM = "{http://www.w3.org/2005/Atom}"


def request(port, raw, timeout=10):
    """Sends raw request bytes; the status, the headers (lower-case names) and the body."""
    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as conn:
        conn.sendall(raw)
        data = b""
        while True:
            chunk = conn.recv(65536)
            if not chunk:
                break
            data += chunk
            head, _, body = data.partition(b"\r\n\r\n")
            length = re.search(rb"(?im)^content-length:\s*(\d+)", head)
            if _ and (length and len(body) >= int(length.group(1)) or raw.startswith(b"HEAD")
                      or b" 304 " in head.split(b"\r\n")[0]):
                break
    head, _, body = data.partition(b"\r\n\r\n")
    lines = head.decode("latin-1").split("\r\n")
    status = int(lines[0].split()[1])
    headers = {}
    for line in lines[1:]:
        name, _, value = line.partition(":")
        headers[name.strip().lower()] = value.strip()
    return status, headers, body


def get(port, path, extra=b"", method=b"GET"):
    return request(port, method + b" " + path + b" HTTP/1.1\r\nHost: x\r\nConnection: close\r\n" +
                   extra + b"\r\n")


class Served(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.temp = tempfile.TemporaryDirectory(prefix="serve-")
        cls.folder, cls.web = make_folder(cls.temp.name)
        cls.server, cls.port, cls.line = start_server(cls.folder, cls.web)

    @classmethod
    def tearDownClass(cls):
        stop_server(cls.server, signal.SIGTERM)
        cls.temp.cleanup()

    def test_serves_the_files_as_stored(self):
        cases = [
            (b"/", os.path.join(self.web, "index.html"), "text/html"),
            (b"/index.html", os.path.join(self.web, "index.html"), "text/html"),
            (b"/js/app.js", os.path.join(self.web, "js", "app.js"), "text/javascript"),
            (b"/q!-news.ini", os.path.join(self.folder, "q!-news.ini"), "text/plain"),
            (b"/q%21-news.ini", os.path.join(self.folder, "q!-news.ini"), "text/plain"),
            (b"/data/q!-news.idx", os.path.join(self.folder, "data", "q!-news.idx"), "text/plain"),
            (b"/data/002.dat", os.path.join(self.folder, "data", "002.dat"), "text/plain"),
            # Found ignoring case, as copied from a DOS disk.
            (b"/data/001.dat", os.path.join(self.folder, "data", "001.DAT"), "text/plain"),
        ]
        for path, file, kind in cases:
            with self.subTest(path=path):
                status, headers, body = get(self.port, path)
                self.assertEqual(status, 200)
                with open(file, "rb") as f:
                    self.assertEqual(body, f.read())
                self.assertTrue(headers["content-type"].startswith(kind), headers)
                self.assertEqual(headers["content-security-policy"],
                                 "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'")
                self.assertEqual(headers["x-content-type-options"], "nosniff")
                self.assertNotIn("access-control-allow-origin", headers)

    def test_refuses_everything_else(self):
        cases = [
            # No other name, no listing, no copy aside or staged file.
            (b"GET", b"/data/"), (b"GET", b"/data"), (b"GET", b"/js/"),
            (b"GET", b"/data/q!-news.bak"), (b"GET", b"/data/q!-news.new"),
            (b"GET", b"/data/004.new"), (b"GET", b"/data/.002.dat.tmp.1.abc"),
            (b"GET", b"/config.txt"), (b"GET", b"/web/index.html"),
            # A news file the index does not name, and names the index has only in another form.
            (b"GET", b"/data/099.dat"), (b"GET", b"/data/2.dat"), (b"GET", b"/DATA/002.DAT"),
            # An item the index names whose file is gone.
            (b"GET", b"/data/003.dat"),
            # Ways out of the folder, and names spelt another way.
            (b"GET", b"/../q!-news.ini"), (b"GET", b"/data/../q!-news.ini"),
            (b"GET", b"/js/../index.html"), (b"GET", b"//index.html"), (b"GET", b"/./index.html"),
            (b"GET", b"/data%2F002.dat"), (b"GET", b"/data%2f002.dat"), (b"GET", b"/data%5C002.dat"),
            (b"GET", b"/index.html%00"), (b"GET", b"/index.html%00.js"), (b"GET", b"/%zz"),
            (b"GET", b"/index.html/"), (b"GET", b"http://x/../../etc/passwd"),
            # What lies in the page's folder but is none of its files: hidden, a link.
            (b"GET", b"/.secret"), (b"GET", b"/outside.html"),
            # A link in the data folder to a file outside it; no regular file at all.
            (b"GET", b"/data/005.dat"), (b"GET", b"/data/007.dat"), (b"GET", b"/data/008.dat"),
            # Methods other than GET and HEAD.
            (b"POST", b"/"), (b"PUT", b"/data/002.dat"), (b"DELETE", b"/q!-news.ini"),
            (b"OPTIONS", b"/"), (b"PATCH", b"/"), (b"TRACE", b"/"),
        ]
        for method, path in cases:
            with self.subTest(method=method, path=path):
                status, headers, body = get(self.port, path, method=method)
                expected = 405 if method not in (b"GET", b"HEAD") else 404
                if path == b"/data/005.dat" and os.getuid() != 0:
                    expected = 200  # the operator's own link: only another user's is refused
                self.assertEqual(status, expected, body)
                self.assertEqual(headers.get("x-content-type-options"), "nosniff")
                if expected == 405:
                    self.assertEqual(headers.get("allow"), "GET, HEAD")
                if expected != 200:  # the operator's own link may lead to the operator's secret
                    self.assertNotIn(b"secret", body)

    def test_head_gives_the_headers_without_the_body(self):
        status, headers, body = get(self.port, b"/data/002.dat", method=b"HEAD")
        self.assertEqual((status, body), (200, b""))
        size = os.path.getsize(os.path.join(self.folder, "data", "002.dat"))
        self.assertEqual(int(headers["content-length"]), size)

    def test_asked_again_gives_304_until_the_file_changes(self):
        path = os.path.join(self.folder, "data", "q!-news.idx")
        status, headers, _ = get(self.port, b"/data/q!-news.idx")
        tag, modified = headers["etag"].encode(), headers["last-modified"].encode()
        cases = [
            (b"If-None-Match: " + tag + b"\r\n", 304),
            (b"If-None-Match: \"other\", " + tag + b"\r\n", 304),
            (b"If-None-Match: W/" + tag + b"\r\n", 304),
            (b"If-None-Match: *\r\n", 304),
            (b"If-None-Match: \"other\"\r\n", 200),
            (b"If-Modified-Since: " + modified + b"\r\n", 304),
            (b"If-Modified-Since: Thu, 01 Jan 1970 00:00:00 GMT\r\n", 200),
            (b"If-Modified-Since: yesterday\r\n", 200),
            # The tag decides where both are sent.
            (b"If-None-Match: \"other\"\r\nIf-Modified-Since: " + modified + b"\r\n", 200),
        ]
        for extra, expected in cases:
            with self.subTest(extra=extra):
                status, again, body = get(self.port, b"/data/q!-news.idx", extra)
                self.assertEqual(status, expected)
                self.assertEqual(again["etag"], headers["etag"])
                if expected == 304:
                    self.assertEqual(body, b"")
        # Written again (as the tool saves: a new file renamed over the old), even with the same
        # size and within the same second: another tag, and the new bytes.
        with open(path, "rb") as f:
            old = f.read()
        new = old.replace(b"SECOND", b"SECONd")
        with open(path + ".tmp", "wb") as f:
            f.write(new)
        os.replace(path + ".tmp", path)
        try:
            status, changed, body = get(self.port, b"/data/q!-news.idx",
                                        b"If-None-Match: " + tag + b"\r\n")
            self.assertEqual((status, body), (200, new))
            self.assertNotEqual(changed["etag"], headers["etag"])
        finally:
            with open(path + ".tmp", "wb") as f:
                f.write(old)
            os.replace(path + ".tmp", path)

    def test_a_huge_file_is_served_no_further_than_the_read_bound(self):
        status, headers, body = get(self.port, b"/data/006.dat", method=b"HEAD")
        self.assertEqual((status, int(headers["content-length"])), (200, 1 << 20))

    def test_headers_over_8_kb_get_431_and_the_connection_closed(self):
        for size, expected in [(7000, 200), (8100, 200), (8300, 431), (20000, 431), (200000, 431)]:
            with self.subTest(size=size):
                raw = (b"GET / HTTP/1.1\r\nHost: x\r\nX-Filler: " + b"a" * size + b"\r\n\r\n")
                with socket.create_connection(("127.0.0.1", self.port), timeout=10) as conn:
                    try:
                        conn.sendall(raw)
                    except (BrokenPipeError, ConnectionResetError):
                        pass
                    data = b""
                    try:
                        while chunk := conn.recv(65536):
                            data += chunk
                            if expected == 200 and b"</html>" in data:
                                break
                    except ConnectionResetError:
                        pass
                self.assertTrue(data.startswith(b"HTTP/1.1 %d " % expected), data[:200])

    def test_a_long_request_line_gets_refused(self):
        # Past the connection's memory the library itself answers, with 414 URI Too Long.
        for size, expected in [(8100, (404,)), (9000, (431,)), (100000, (414, 431))]:
            with self.subTest(size=size):
                self.assertIn(get(self.port, b"/" + b"a" * size)[0], expected)

    def test_keeps_the_connection_for_the_next_request(self):
        with socket.create_connection(("127.0.0.1", self.port), timeout=10) as conn:
            for _ in range(3):
                conn.sendall(b"GET /q!-news.ini HTTP/1.1\r\nHost: x\r\n\r\n")
                data = b""
                while b"\r\n\r\n" not in data:
                    data += conn.recv(65536)
                self.assertTrue(data.startswith(b"HTTP/1.1 200 "), data)
                head, _, body = data.partition(b"\r\n\r\n")
                length = int(re.search(rb"(?i)content-length:\s*(\d+)", head).group(1))
                while len(body) < length:
                    body += conn.recv(65536)

    def test_the_feed_is_atom_that_an_xml_parser_reads(self):
        status, headers, body = get(self.port, b"/feed.atom")
        self.assertEqual(status, 200)
        self.assertTrue(headers["content-type"].startswith("application/atom+xml"))
        feed = ElementTree.fromstring(body)
        self.assertEqual(feed.tag, ATOM + "feed")
        entries = feed.findall(ATOM + "entry")
        # Newest first; the item whose file is gone and the link of another user are left out.
        titles = [e.find(ATOM + "title").text for e in entries]
        expected = ["<b>&amp; ]]> \u263a\u263b\u25d8\u2302 \u2559x\u00a0", "SECOND", "FIRST"]
        expected += (["LINKED"] if os.getuid() != 0 else []) + ["HUGE"]
        self.assertEqual(titles, expected)
        links = [e.find(ATOM + "link").get("href") for e in entries]
        self.assertEqual(links[:3], ["./?item=4", "./?item=2", "./?item=1"])
        content = entries[0].find(ATOM + "content").text.split("\n")
        self.assertEqual(len(content), 15)
        self.assertEqual(content[0], "\u263a<&>\x20\u2302\u00e9\u2591 \u00a0")
        self.assertEqual(entries[1].find(ATOM + "updated").text, "2026-12-24T00:00:00Z")
        ids = [e.find(ATOM + "id").text for e in entries]
        self.assertEqual(len(set(ids)), len(ids))
        # The same items, the same ids, the same feed: asked again with its tag, a 304.
        self.assertEqual(get(self.port, b"/feed.atom")[2], body)
        again = get(self.port, b"/feed.atom", b"If-None-Match: " + headers["etag"].encode() +
                    b"\r\n")
        self.assertEqual((again[0], again[2]), (304, b""))
        # `bulleteer feed` writes the very same feed.
        printed = subprocess.run([PROGRAM, "-C", self.folder, "feed"], capture_output=True,
                                 timeout=30, check=True).stdout
        self.assertEqual(printed, body)


class Bounds(unittest.TestCase):
    def setUp(self):
        self.temp = tempfile.TemporaryDirectory(prefix="serve-")
        self.folder, self.web = make_folder(self.temp.name)
        self.server, self.port, _ = start_server(self.folder, self.web)

    def tearDown(self):
        stop_server(self.server, signal.SIGTERM)
        self.temp.cleanup()

    def test_a_client_that_sends_nothing_is_closed_after_10_s(self):
        cases = [b"", b"GET / HTTP/1.1\r\nHost:"]  # nothing, or a request begun and left
        conns = [socket.create_connection(("127.0.0.1", self.port)) for _ in cases]
        for conn, sent in zip(conns, cases):
            conn.sendall(sent)
        start = time.monotonic()
        for conn, sent in zip(conns, cases):
            with self.subTest(sent=sent):
                conn.settimeout(20)
                try:
                    data = conn.recv(100)
                except ConnectionResetError:
                    data = b""
                self.assertNotIn(b"200 OK", data)
                self.assertLess(time.monotonic() - start, 15)
                conn.close()
        self.assertGreaterEqual(time.monotonic() - start, 9)
        self.assertEqual(get(self.port, b"/")[0], 200)

    def test_1000_connections_at_once_are_all_answered_or_wait(self):
        soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
        resource.setrlimit(resource.RLIMIT_NOFILE, (max(soft, min(hard, 4096)), hard))
        raw = b"GET /data/q!-news.idx HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"
        conns = []
        for _ in range(1000):
            conn = socket.socket()
            conn.setblocking(False)
            conn.connect_ex(("127.0.0.1", self.port))
            conns.append(conn)
        pending = {conn: b"" for conn in conns}
        unsent = set(conns)
        deadline = time.monotonic() + 60
        while pending and time.monotonic() < deadline:
            _, writable, _ = select.select([], list(unsent), [], 0) if unsent else ([], [], [])
            for conn in writable:
                try:
                    conn.send(raw)
                    unsent.discard(conn)
                except BlockingIOError:
                    pass
            readable, _, _ = select.select(list(set(pending) - unsent), [], [], 0.2)
            for conn in readable:
                try:
                    chunk = conn.recv(65536)
                except ConnectionResetError:
                    chunk = b""
                if chunk:
                    pending[conn] += chunk
                else:
                    self.assertTrue(pending.pop(conn).startswith(b"HTTP/1.1 200 "))
                    conn.close()
        for conn in conns:
            conn.close()
        self.assertEqual(len(pending), 0, "connections neither answered nor closed in time")
        self.assertIsNone(self.server.poll())
        self.assertEqual(get(self.port, b"/")[0], 200)


class Ending(unittest.TestCase):
    def test_exit_codes(self):
        with tempfile.TemporaryDirectory(prefix="serve-") as temp:
            folder, web = make_folder(temp)
            for sent, code in [(signal.SIGINT, 255), (signal.SIGTERM, 0)]:
                with self.subTest(signal=sent):
                    server, port, line = start_server(folder, web)
                    self.assertRegex(line, r"^bulleteer: serving the show at "
                                           r"http://127\.0\.0\.1:\d+/ \(Ctrl-C ends\)$")
                    self.assertEqual(get(port, b"/")[0], 200)
                    self.assertEqual(stop_server(server, sent), code)

    def test_an_address_in_use_or_bad_is_one_line_and_exit_1(self):
        with tempfile.TemporaryDirectory(prefix="serve-") as temp:
            folder, web = make_folder(temp)
            holder = socket.socket()
            holder.bind(("127.0.0.1", 0))
            holder.listen()
            busy = "127.0.0.1:%d" % holder.getsockname()[1]
            cases = [busy, "127.0.0.1", "127.0.0.1:", ":8025", "127.0.0.1:65536",
                     "127.0.0.1:80a", "no such host.invalid:8025", "999.1.1.1:8025"]
            for listen in cases:
                with self.subTest(listen=listen):
                    done = subprocess.run([PROGRAM, "-C", folder, "serve", "--listen", listen,
                                           "--web", web], capture_output=True, timeout=30)
                    self.assertEqual(done.returncode, 1, done.stderr)
                    self.assertEqual(done.stdout, b"")
                    self.assertEqual(done.stderr.count(b"\n"), 1, done.stderr)
                    self.assertTrue(done.stderr.startswith(b"bulleteer: cannot listen on '"))
            holder.close()
            missing = subprocess.run([PROGRAM, "-C", folder, "serve", "--web",
                                      os.path.join(temp, "none")], capture_output=True, timeout=30)
            self.assertEqual(missing.returncode, 1)
            self.assertEqual(missing.stderr.count(b"\n"), 1, missing.stderr)
            self.assertTrue(missing.stderr.startswith(b"bulleteer: cannot list the page's folder"))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
