#!/usr/bin/env python3
"""A bounded soak of `lumivex explore` on 127.0.0.1 (run by explore-soak.sh).

Starts the program, then for a few seconds keeps hostile clients at it:
  - idle: connections that send nothing;
  - slow: connections that send a request's header a byte a second;
  - flood: headers of a million lines, sent as fast as the server takes them;
  - oversized: uploads that declare a gigabyte (some waiting to be asked for
    it with Expect: 100-continue) and send none of it;
  - slow body: an upload of a stated length sent a hundred bytes a second;
  - deaf: renders at full size whose answers are never read;
each reconnecting when the server closes it. Meanwhile a normal client asks
for the list, the page and renders, each of which must be answered within a
second; an oversized upload must be refused within a second. Then SIGTERM,
with all of them still connected, must end the program within two seconds
with status 0, leaving no file in its temporary folder.

  explore_soak.py LUMIVEX PICTURE [SECONDS]
"""

import http.client
import os
import random
import struct
import zlib
import select
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

ANSWER_BOUND = 1.0  # seconds, for every normal request and every refusal
STOP_BOUND = 2.0  # seconds, from SIGTERM to the program's exit


def write_noise_png(path, width, height):
    """An 8-bit RGB PNG of noise: its full-size renders are megabytes that do not compress."""
    rows = random.Random(1).randbytes(width * 3 * height)
    raw = b"".join(b"\0" + rows[y * width * 3 : (y + 1) * width * 3] for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 1)))
        f.write(chunk(b"IEND", b""))


def connect(port):
    s = socket.create_connection(("127.0.0.1", port), timeout=5)
    s.setblocking(False)
    return s


class Soak:
    def __init__(self, port, seconds):
        self.port = port
        self.host = "127.0.0.1:%d" % port
        self.end = time.monotonic() + seconds
        self.stopping = threading.Event()  # the clients close their connections
        self.holding = threading.Event()  # the clients keep what they have but open no more
        self.lock = threading.Lock()
        self.failures = []
        self.latencies = []
        self.refusals = []
        self.closed = {}  # kind -> connections the server closed

    def fail(self, text):
        with self.lock:
            self.failures.append(text)

    def count_closed(self, kind):
        with self.lock:
            self.closed[kind] = self.closed.get(kind, 0) + 1

    # A pool of connections of one kind: `feed(sock, state)` is called every
    # `interval` seconds for each; a connection the server closes is opened again.
    def pool(self, kind, count, interval, start, feed=None, reads=True, pause=0.0):
        socks = []
        for _ in range(count):
            try:
                s = connect(self.port)
                socks.append([s, start(s)])
            except OSError as e:
                self.fail("%s: cannot connect: %s" % (kind, e))
        while not self.stopping.is_set():
            live = [s for s, _ in socks if s is not None]
            readable, _, _ = select.select(live if reads else [], [], [], interval)
            for entry in socks:
                s = entry[0]
                if s is None:
                    continue
                alive = True
                if s in readable:
                    try:
                        while True:
                            data = s.recv(65536)
                            if not data:
                                alive = False
                                break
                    except BlockingIOError:
                        pass
                    except OSError:
                        alive = False
                if alive and feed is not None:
                    try:
                        feed(s, entry)
                    except BlockingIOError:
                        pass
                    except OSError:
                        alive = False
                if not alive:
                    time.sleep(pause)
                    self.count_closed(kind)
                    s.close()
                    if self.holding.is_set():
                        entry[0] = None
                        break
                    try:
                        entry[0] = connect(self.port)
                        entry[1] = start(entry[0])
                    except OSError as e:
                        self.fail("%s: cannot connect again: %s" % (kind, e))
                        return
        for s, _ in socks:
            if s is not None:
                s.close()

    def idle(self):
        self.pool("idle", 200, 0.5, lambda s: None)

    def slow(self):
        header = ("GET /api/sources HTTP/1.1\r\nHost: %s\r\nX-Slow: " % self.host).encode()

        def feed(s, entry):
            k = entry[1]
            s.send(header[k : k + 1] if k < len(header) else b"a")
            entry[1] = k + 1

        self.pool("slow", 50, 1.0, lambda s: 0, feed)

    def flood(self):
        line = b"X-Flood: " + b"a" * 20 + b"\r\n"
        block = line * 1000

        def start(s):
            s.send(("GET /api/sources HTTP/1.1\r\nHost: %s\r\n" % self.host).encode())
            return 0

        def feed(s, entry):
            if entry[1] < 1000:  # a million lines in all
                s.send(block)
                entry[1] += 1

        self.pool("flood", 4, 0.01, start, feed, pause=0.02)

    def slow_body(self):
        def start(s):
            s.send(
                ("POST /api/upload HTTP/1.1\r\nHost: %s\r\nContent-Length: 10000000\r\n\r\n" % self.host).encode()
            )
            return 0

        self.pool("slow body", 10, 1.0, start, lambda s, entry: s.send(b"\0" * 100))

    def deaf(self):
        def start(s):
            s.send(
                ("GET /api/download?source=1&size=full&what=png HTTP/1.1\r\nHost: %s\r\n\r\n" % self.host).encode()
            )
            return 0

        # Never reads what comes: its answers, of megabytes, wait on the server.
        self.pool("deaf", 10, 1.0, start, lambda s, entry: None, reads=False)

    def oversized(self):
        k = 0
        while not self.holding.is_set():
            expect = "Expect: 100-continue\r\n" if k % 2 else ""
            k += 1
            began = time.monotonic()
            try:
                s = socket.create_connection(("127.0.0.1", self.port), timeout=5)
                s.sendall(
                    (
                        "POST /api/upload HTTP/1.1\r\nHost: %s\r\nContent-Length: 1073741824\r\n%s\r\n"
                        % (self.host, expect)
                    ).encode()
                )
                answer = s.recv(4096)
                took = time.monotonic() - began
                s.close()
            except OSError as e:
                self.fail("oversized upload: %s" % e)
                continue
            if not answer.startswith(b"HTTP/1.1 413 "):
                self.fail("oversized upload answered %r" % answer[:40])
            with self.lock:
                self.refusals.append(took)
            time.sleep(0.25)

    def normal(self):
        paths = [
            "/api/sources",
            "/",
            "/api/render?source=0&ratio=0.4",
            "/api/render?source=1&ratio=0.6&mode=camera",
            "/api/download?source=0&what=cube",
        ]
        k = 0
        while time.monotonic() < self.end:
            path = paths[k % len(paths)]
            k += 1
            began = time.monotonic()
            try:
                c = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
                c.request("GET", path)
                r = c.getresponse()
                r.read()
                took = time.monotonic() - began
                c.close()
            except OSError as e:
                self.fail("normal request %s: %s" % (path, e))
                continue
            if r.status != 200:
                self.fail("normal request %s: HTTP %d" % (path, r.status))
            with self.lock:
                self.latencies.append((took, path))
            time.sleep(0.1)


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    lumivex, picture = sys.argv[1], sys.argv[2]
    seconds = float(sys.argv[3]) if len(sys.argv) == 4 else 12.0
    temporary = tempfile.mkdtemp(prefix="explore-soak-")
    work = tempfile.mkdtemp(prefix="explore-soak-work-")
    noise = os.path.join(work, "noise.png")
    write_noise_png(noise, 1200, 900)
    env = dict(os.environ, TMPDIR=temporary)
    program = subprocess.Popen(
        [lumivex, "explore", "--no-samples", "--port", "0", picture, noise],
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        env=env,
        text=True,
    )
    line = program.stdout.readline()
    prefix = "lumivex explore: http://127.0.0.1:"
    if not line.startswith(prefix):
        program.kill()
        sys.exit("explore did not start: %r %s" % (line, program.stderr.read()))
    port = int(line[len(prefix) :].split("/")[0])

    soak = Soak(port, seconds)
    hostile = [threading.Thread(target=f) for f in (soak.idle, soak.slow, soak.flood, soak.slow_body, soak.deaf, soak.oversized)]
    for t in hostile:
        t.start()
    # The first answers of the non-reading clients are rendered before the measure begins.
    time.sleep(3)
    soak.end = time.monotonic() + seconds
    soak.normal()

    # The stop, with every hostile client still connected.
    soak.holding.set()
    time.sleep(0.2)
    began = time.monotonic()
    program.send_signal(signal.SIGTERM)
    try:
        status = program.wait(timeout=10)
    except subprocess.TimeoutExpired:
        program.kill()
        status = program.wait()
    stop_took = time.monotonic() - began
    soak.stopping.set()
    for t in hostile:
        t.join()
    errors = program.stderr.read()
    left = os.listdir(temporary)
    if not left:
        os.rmdir(temporary)
    os.remove(noise)
    os.rmdir(work)

    slowest = max(soak.latencies) if soak.latencies else (0, "none")
    print("normal requests: %d, slowest %.3f s (%s)" % (len(soak.latencies), slowest[0], slowest[1]))
    print("oversized uploads refused: %d, slowest %.3f s" % (len(soak.refusals), max(soak.refusals, default=0)))
    print("connections the server closed: %s" % ", ".join("%s %d" % kv for kv in sorted(soak.closed.items())))
    print("SIGTERM to exit: %.3f s, status %s" % (stop_took, status))

    failures = list(soak.failures)
    failures += ["%s took %.3f s" % (p, t) for t, p in soak.latencies if t > ANSWER_BOUND]
    failures += ["an oversized upload was refused after %.3f s" % t for t in soak.refusals if t > ANSWER_BOUND]
    if len(soak.latencies) < 10:
        failures.append("only %d normal requests were answered" % len(soak.latencies))
    if not soak.refusals:
        failures.append("no oversized upload was refused")
    for kind in ("slow", "flood", "slow body"):
        if soak.closed.get(kind, 0) == 0:
            failures.append("the server closed no %s connection" % kind)
    if stop_took > STOP_BOUND:
        failures.append("SIGTERM took %.3f s to end it" % stop_took)
    if status != 0:
        failures.append("exit status %s: %s" % (status, errors.strip()))
    if left:
        failures.append("files left in %s: %s" % (temporary, left))
    for f in failures:
        print("FAILED: " + f, file=sys.stderr)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
