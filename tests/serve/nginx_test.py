"""Debian's nginx with the README's configuration serves the same bytes as `bulleteer serve`, and
refuses what it refuses: run as root (workers as root, then as an unprivileged user) or as a user.

Usage: python3 nginx_test.py <path to bulleteer> <README.md>
"""

import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from served_folder import PROGRAM, make_folder, start_server, stop_server  # noqa: E402
from http_test import get  # noqa: E402

README = sys.argv[2] if len(sys.argv) > 2 else "README.md"
NGINX = shutil.which("nginx") or "/usr/sbin/nginx"

SAME = [b"/", b"/index.html", b"/js/app.js", b"/q!-news.ini", b"/data/q!-news.idx",
        b"/data/002.dat", b"/data/004.dat", b"/feed.atom"]
REFUSED = [b"/data/", b"/data/q!-news.bak", b"/data/q!-news.new", b"/data/004.new",
           b"/.secret", b"/config.txt", b"/data/..%2f..%2f..%2fnginx.conf", b"/../q!-news.ini"]
if os.getuid() == 0:  # links of another user
    REFUSED += [b"/data/005.dat", b"/outside.html"]


def readme_server_block():
    with open(README, encoding="utf-8") as f:
        text = f.read()
    found = re.search(r"<!-- nginx configuration:[^\n]*-->\n```nginx\n(.*?)```", text, re.S)
    if not found:
        raise AssertionError("no nginx configuration in " + README)
    return found.group(1)


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def nginx_config(temp, folder, web, port, user):
    server = readme_server_block()
    server = server.replace("listen 127.0.0.1:8080;", "listen 127.0.0.1:%d;" % port)
    server = server.replace("/usr/local/share/bulleteer/web", web).replace("/srv/news", folder)
    paths = "\n".join("  %s_temp_path %s/%s;" % (kind, temp, kind)
                      for kind in ("client_body", "proxy", "fastcgi", "uwsgi", "scgi"))
    return ("%sdaemon off;\nworker_processes 1;\npid %s/nginx.pid;\nerror_log %s/error.log;\n"
            "events { worker_connections 64; }\n"
            "http {\n  include /etc/nginx/mime.types;\n  access_log off;\n%s\n%s}\n"
            % ("user %s;\n" % user if user else "", temp, temp, paths, server))


class SameAsServe(unittest.TestCase):
    def run_nginx(self, user):
        with tempfile.TemporaryDirectory(prefix="nginx-") as temp:
            os.chmod(temp, 0o755)  # the workers of an unprivileged user must read the files
            folder, web = make_folder(temp)
            with open(os.path.join(folder, "feed.atom"), "wb") as f:
                subprocess.run([PROGRAM, "-C", folder, "feed"], stdout=f, check=True, timeout=30)
            port = free_port()
            config = os.path.join(temp, "nginx.conf")
            with open(config, "w", encoding="utf-8") as f:
                f.write(nginx_config(temp, folder, web, port, user))
            nginx = subprocess.Popen([NGINX, "-p", temp, "-c", config, "-e", temp + "/error.log"],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            server, serve_port, _ = start_server(folder, web)
            try:
                deadline = time.monotonic() + 10
                while True:
                    try:
                        socket.create_connection(("127.0.0.1", port), timeout=1).close()
                        break
                    except OSError:
                        if nginx.poll() is not None or time.monotonic() > deadline:
                            raise AssertionError(nginx.stderr.read().decode())
                        time.sleep(0.05)
                for path in SAME:
                    with self.subTest(user=user, path=path):
                        ours, theirs = get(serve_port, path), get(port, path)
                        self.assertEqual((theirs[0], theirs[2]), (200, ours[2]))
                        for name in ("content-security-policy", "x-content-type-options"):
                            self.assertEqual(theirs[1][name], ours[1][name])
                        # nginx's tag is its own; asked with it, it answers 304 as serve does.
                        again = get(port, path, b"If-None-Match: " +
                                    theirs[1]["etag"].encode() + b"\r\n")
                        self.assertEqual(again[0], 304)
                for path in REFUSED:
                    with self.subTest(user=user, path=path):
                        self.assertGreaterEqual(get(port, path)[0], 400)
                        self.assertEqual(get(serve_port, path)[0], 404)
                with self.subTest(user=user, method="POST"):
                    self.assertEqual(get(port, b"/", method=b"POST")[0], 405)
            finally:
                stop_server(server, signal.SIGTERM)
                nginx.send_signal(signal.SIGQUIT)
                nginx.wait(timeout=10)
                nginx.stderr.close()

    def test_nginx_serves_the_same_bytes(self):
        if not os.path.exists(NGINX):
            self.fail("nginx is not installed: the Makefile's TEST_PACKAGES name it")
        for user in (["root root", "nobody nogroup"] if os.getuid() == 0 else [None]):
            self.run_nginx(user)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
