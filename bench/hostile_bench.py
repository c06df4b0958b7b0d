#!/usr/bin/env python3
"""What hostile pages cost a run, and what the browser asks for on its own.

  python3 bench/hostile_bench.py --batch build/cli/bildoro-batch [--frame-mib 800] [--page-memory 1024]
                                 [--proxy-seconds 30]

1. A page with four frames of other sites (127.0.0.2-5), each holding --frame-mib MiB, then a plain page,
   under --page-memory: the peak memory of the run's whole process tree (a control group) and each row's line.
2. A page that sends the program payloads of 64 MB (a replaced JSON.stringify, nine console messages, a
   dialog), then a plain page: the program's own peak memory (VmHWM) and each row's line.
3. A run of --proxy-seconds through a logging proxy (plain HTTP is passed on, CONNECT refused): every host
   the proxy was asked for.
"""
import argparse
import http.server
import os
import socket
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from web_bench import Groups  # noqa: E402

PAGES = {
    "frames.html": lambda a: "<!doctype html><body style='background:#0a0'>" + "".join(
        "<iframe src='http://127.0.0.%d:%d/frame.html?m=%d&s=%d'></iframe>" % (site, a.port, a.frame_mib,
                                                                               a.frame_step_mib)
        for site in (2, 3, 4, 5)) + "</body>",
    # At once, or in steps of ?s= MiB every 50 ms (a page that keeps taking more).
    "frame.html": lambda a: "<!doctype html><body>frame<script>const q = new URLSearchParams(location.search),"
                            "m = +q.get('m'), s = +q.get('s') || m; window.held = []; let n = 0;"
                            "const take = () => { const b = new Uint8Array(s << 20); b.fill(1); held.push(b);"
                            "if ((n += s) < m) setTimeout(take, 50); }; take();</script></body>",
    "flood.html": lambda a: "<!doctype html><body><p>x</p><script>const big = 'x'.repeat(64 << 20);"
                            "JSON.stringify = () => big; for (let i = 0; i < 9; i++) console.log(big);"
                            "alert(big);</script></body>",
    "green.html": lambda a: "<!doctype html><body style='background:#0a0'><p>plain</p></body>",
    "slow.html": lambda a: "<!doctype html><body style='background:#00a'><p>slow</p><img src='/green.html'>"
                           "</body>",
}


def serve(folder, port):
    handler = lambda *args: http.server.SimpleHTTPRequestHandler(*args, directory=folder)  # noqa: E731
    http.server.SimpleHTTPRequestHandler.log_message = lambda *a: None
    server = http.server.ThreadingHTTPServer(("0.0.0.0", port), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def write_list(work, name, rows):
    path = os.path.join(work, name)
    with open(path, "w") as f:
        for url, picture in rows:
            f.write("%s;%s\r\n" % (url, picture))
    return path


def run(batch, args, group=None):
    """Runs bildoro-batch; returns its output and its own peak memory in MiB (VmHWM, sampled)."""
    proc = subprocess.Popen([batch] + args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                            preexec_fn=group.join if group else None)
    peak = 0
    while proc.poll() is None:
        try:
            for line in open("/proc/%d/status" % proc.pid):
                if line.startswith("VmHWM:"):
                    peak = max(peak, int(line.split()[1]) // 1024)
        except OSError:
            pass
        time.sleep(0.05)
    return proc.stdout.read(), peak


class LoggingProxy:
    """An HTTP proxy that notes the host of every request; plain HTTP to this machine is passed on."""

    def __init__(self):
        self.hosts = []
        self.sock = socket.socket()
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(64)
        self.port = self.sock.getsockname()[1]
        threading.Thread(target=self.accept, daemon=True).start()

    def accept(self):
        while True:
            conn, _ = self.sock.accept()
            threading.Thread(target=self.handle, args=(conn,), daemon=True).start()

    def handle(self, conn):
        try:
            data = b""
            while b"\r\n\r\n" not in data:
                chunk = conn.recv(65536)
                if not chunk:
                    return
                data += chunk
            method, target = data.split(b" ")[:2]
            if method == b"CONNECT":
                self.hosts.append(target.decode(errors="replace").rsplit(":", 1)[0])
                conn.sendall(b"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n")
                return
            url = target.decode(errors="replace")
            hostport = url.split("/")[2]
            host = hostport.rsplit(":", 1)[0]
            self.hosts.append(host)
            if not host.startswith("127."):
                conn.sendall(b"HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n")
                return
            port = int(hostport.rsplit(":", 1)[1]) if ":" in hostport else 80
            path = "/" + url.split("/", 3)[3] if url.count("/") >= 3 else "/"
            request = data.replace(target, path.encode(), 1)
            upstream = socket.create_connection((host, port))
            upstream.sendall(request)
            while True:
                chunk = upstream.recv(65536)
                if not chunk:
                    break
                conn.sendall(chunk)
            upstream.close()
        except (OSError, ValueError, IndexError):
            pass
        finally:
            conn.close()


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--batch", required=True)
    p.add_argument("--frame-mib", type=int, default=800)
    p.add_argument("--frame-step-mib", type=int, default=0, help="each frame takes this much every 50 ms (0: at once)")
    p.add_argument("--page-memory", type=int, default=1024)
    p.add_argument("--only-frames", action="store_true")
    p.add_argument("--proxy-seconds", type=int, default=30)
    p.add_argument("--port", type=int, default=0)
    a = p.parse_args()
    batch = os.path.abspath(a.batch)
    work = tempfile.mkdtemp(prefix="bildoro-hostile-")
    probe = socket.socket()
    probe.bind(("127.0.0.1", a.port))
    a.port = probe.getsockname()[1]
    probe.close()
    for name, page in PAGES.items():
        with open(os.path.join(work, name), "w") as f:
            f.write(page(a))
    server = serve(work, a.port)
    base = "http://127.0.0.1:%d/" % a.port

    print("## Four frames of other sites, %d MiB each (%s), --page-memory %d" % (
        a.frame_mib, "%d MiB every 50 ms" % a.frame_step_mib if a.frame_step_mib else "at once", a.page_memory))
    group = Groups("frames")
    out, own = run(batch, [write_list(work, "frames.csv", [(base + "frames.html", "frames"),
                                                           (base + "green.html", "green")]),
                           "-o", os.path.join(work, "out1"), "--page-memory", str(a.page_memory), "--jobs", "1"],
                   group)
    cpu, peak = group.finish()
    print(out.strip())
    print("peak of the run's process tree: %.0f MiB (program alone %d MiB, %.1f CPU-s)\n" % (peak, own, cpu))

    if a.only_frames:
        server.shutdown()
        return
    print("## Payloads of 64 MB")
    out, own = run(batch, [write_list(work, "flood.csv", [(base + "flood.html", "flood"),
                                                          (base + "green.html", "green")]),
                           "-o", os.path.join(work, "out2"), "--jobs", "1"])
    print(out.strip())
    print("the program's own peak (VmHWM): %d MiB\n" % own)

    print("## Through a logging proxy for %d s" % a.proxy_seconds)
    proxy = LoggingProxy()
    rows = [(base + "slow.html?%d" % i, "p%02d" % i) for i in range(max(1, a.proxy_seconds // 3))]
    out, _ = run(batch, [write_list(work, "proxy.csv", rows), "-o", os.path.join(work, "out3"), "--jobs", "1",
                         "--delay", "3000", "--proxy", "http://127.0.0.1:%d" % proxy.port])
    print(out.strip().splitlines()[-1])
    counts = {}
    for h in proxy.hosts:
        counts[h] = counts.get(h, 0) + 1
    for h, n in sorted(counts.items()):
        print("  %s: %d requests" % (h, n))
    server.shutdown()
    subprocess.call(["rm", "-rf", work])


if __name__ == "__main__":
    main()
