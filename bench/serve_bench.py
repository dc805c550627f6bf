"""`bulleteer serve` beside Debian's nginx (the README's configuration) on loopback, measured by
wrk: requests a second for the index, asked afresh and with If-None-Match, the 99th percentile
of latency, and the server's peak memory with 1,000 connections open.

Usage: python3 serve_bench.py <path to the optimised bulleteer> <README.md> [seconds per run]
"""

import os
import re
import resource
import signal
import socket
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "serve"))

from served_folder import make_folder, start_server, stop_server  # noqa: E402
import nginx_test  # noqa: E402

SECONDS = int(sys.argv[3]) if len(sys.argv) > 3 else 5
THREADS, CONNECTIONS = 2, 64
NGINX_WORKERS = 4  # as many as the server's threads


def wrk(port, header=None):
    command = ["wrk", "-t%d" % THREADS, "-c%d" % CONNECTIONS, "-d%ds" % SECONDS, "--latency"]
    if header:
        command += ["-H", header]
    out = subprocess.run(command + ["http://127.0.0.1:%d/data/q!-news.idx" % port],
                         capture_output=True, text=True, timeout=SECONDS + 60, check=True).stdout
    rate = float(re.search(r"Requests/sec:\s+([\d.]+)", out).group(1))
    p99 = re.search(r"99%\s+([\d.]+)(us|ms|s)", out)
    scale = {"us": 0.001, "ms": 1.0, "s": 1000.0}[p99.group(2)]
    return rate, float(p99.group(1)) * scale


def etag(port):
    with socket.create_connection(("127.0.0.1", port)) as conn:
        conn.sendall(b"HEAD /data/q!-news.idx HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
        head = b""
        while chunk := conn.recv(4096):
            head += chunk
    return re.search(rb"(?i)etag:\s*(\S+)", head).group(1).decode()


def peak_memory_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        return int(re.search(r"VmHWM:\s+(\d+)", f.read()).group(1))


def hold_connections(port, count):
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (max(soft, min(hard, 4096)), hard))
    conns = []
    for _ in range(count):
        conn = socket.socket()
        conn.setblocking(False)
        conn.connect_ex(("127.0.0.1", port))
        conns.append(conn)
    time.sleep(0.5)
    for conn in conns:
        try:
            conn.send(b"GET /data/q!-news.idx HTTP/1.1\r\nHost: x\r\n\r\n")
        except OSError:
            pass
    time.sleep(2)
    return conns


def main():
    program = os.path.abspath(sys.argv[1])
    nginx_test.README = os.path.abspath(sys.argv[2])
    import served_folder
    served_folder.PROGRAM = program
    with tempfile.TemporaryDirectory(prefix="serve-bench-") as temp:
        os.chmod(temp, 0o755)
        folder, web = make_folder(temp)
        nginx_port = nginx_test.free_port()
        config = os.path.join(temp, "nginx.conf")
        user = "root root" if os.getuid() == 0 else None
        with open(config, "w", encoding="utf-8") as f:
            f.write(nginx_test.nginx_config(temp, folder, web, nginx_port, user)
                    .replace("worker_processes 1;", "worker_processes %d;" % NGINX_WORKERS)
                    .replace("worker_connections 64;", "worker_connections 2048;"))
        nginx = subprocess.Popen([nginx_test.NGINX, "-p", temp, "-c", config, "-e",
                                  temp + "/error.log"], stderr=subprocess.DEVNULL)
        server, port, _ = start_server(folder, web)
        try:
            time.sleep(0.5)
            print("serve against nginx (%d workers): GET data/q!-news.idx, wrk -t%d -c%d, %d s each"
                  % (NGINX_WORKERS, THREADS, CONNECTIONS, SECONDS))
            for name, target in (("bulleteer serve", port), ("nginx", nginx_port)):
                fresh = wrk(target)
                cached = wrk(target, "If-None-Match: " + etag(target))
                print("  %-16s %9.0f req/s (p99 %6.2f ms)   with If-None-Match: %9.0f req/s "
                      "(p99 %6.2f ms)" % (name, fresh[0], fresh[1], cached[0], cached[1]))
            conns = hold_connections(port, 1000)
            print("  bulleteer serve peak memory with 1,000 connections open: %.1f MB "
                  "(VmHWM, target under 16 MB)" % (peak_memory_kib(server.pid) / 1024))
            for conn in conns:
                conn.close()
        finally:
            stop_server(server, signal.SIGTERM)
            nginx.send_signal(signal.SIGQUIT)
            nginx.wait(timeout=10)


if __name__ == "__main__":
    main()
