#!/usr/bin/env python3
"""How much CPU the door kit burns while a caller sits at a key wait.

usage: bench/idle_cpu.py [build dir] [seconds]

Starts build/kit-driver for a local and a remote caller on a pseudo-terminal,
leaves each idle at its key prompt for the given time (default 10 s) and
prints the CPU time the process used, from /proc/<pid>/stat.
"""
import os
import pty
import select
import sys
import tempfile
import time

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build"
SECONDS = float(sys.argv[2]) if len(sys.argv) > 2 else 10.0
TICK = os.sysconf("SC_CLK_TCK")


def lord_dir(local):
    d = tempfile.mkdtemp(prefix="tusk-bench-")
    port, speed = ("0", "0") if local else ("1", "38400")
    lines = ["1", "1", "1", "", "60", "Idle Caller", "x", "x", port, speed, speed, "x", "x", "x"]
    with open(os.path.join(d, "info.1"), "w", newline="") as f:
        f.write("".join(line + "\r\n" for line in lines))
    with open(os.path.join(d, "node1.dat"), "w", newline="") as f:
        f.write("STATUS ON\r\n")
    return d


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK


def measure(local):
    d = lord_dir(local)
    pid, fd = pty.fork()
    if pid == 0:
        os.execv(os.path.join(BUILD, "kit-driver"), ["kit-driver", d, "/n1", "1"])
    out = b""
    deadline = time.time() + 10
    while b"Command?" not in out and time.time() < deadline:
        if select.select([fd], [], [], 0.5)[0]:
            out += os.read(fd, 4096)
    before = cpu_seconds(pid)
    end = time.time() + SECONDS
    while time.time() < end:  # keep draining the status line updates
        if select.select([fd], [], [], 0.5)[0]:
            os.read(fd, 4096)
    used = cpu_seconds(pid) - before
    os.write(fd, b"q")
    time.sleep(0.3)
    os.close(fd)
    os.waitpid(pid, 0)
    return used


for local in (True, False):
    used = measure(local)
    kind = "local (status line)" if local else "remote"
    print(f"{kind:20s} idle {SECONDS:.0f} s: {used * 1000:.0f} ms CPU")
