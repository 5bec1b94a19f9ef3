#!/usr/bin/env python3
"""Where the lock's chain spends its time: rounds of the bench's typed-ahead
visits with the keys before the first screen, all on one LORD directory.

usage: bench/chain_trace.py [build dir [program]]
       CHAIN_NODES=200 CHAIN_ROUNDS=3 CHAIN_WHERE=/dev/shm CHAIN_TRACED=20,40,...

Each round prints the lock as a process of its own sees it through inotify
on the LORD directory (every create and removal of player.daX): the holds,
and the time the lock stood free between two of them. With CHAIN_TRACED
(node numbers), those nodes run under `strace -T` and the time each kind of
call took them is printed after the rounds (strace slows the nodes it
traces: their figures are upper bounds). CHAIN_WHERE puts the LORD
directory elsewhere than the system's temporary directory (/dev/shm: on
tmpfs).
"""
import collections
import ctypes
import os
import re
import select
import shutil
import statistics
import struct
import sys
import tempfile
import time

BENCH = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, BENCH)
build = sys.argv[1] if len(sys.argv) > 1 else "build-release"
program_path = sys.argv[2] if len(sys.argv) > 2 else None
sys.argv = [sys.argv[0], build]
import bench  # noqa: E402  (reads the build directory from sys.argv)

NODES = int(os.environ.get("CHAIN_NODES", "200"))
ROUNDS = int(os.environ.get("CHAIN_ROUNDS", "3"))
WHERE = os.environ.get("CHAIN_WHERE") or None
TRACED = [int(n) for n in os.environ.get("CHAIN_TRACED", "").split(",") if n]
CALLS = "openat,unlink,newfstatat,futex,fsync,fdatasync,getdents64,pwrite64,preadv,pread64,rename,write"

IN_CREATE, IN_DELETE = 0x100, 0x200
LIBC = ctypes.CDLL("libc.so.6", use_errno=True)


class LockWatch:
    """The creates and removals of the lock file in `directory`, each with
    the time it was read, from a process that does nothing else (a thread
    of this one would read them only when the bench lets go of the
    interpreter)."""

    def __init__(self, directory):
        self.out = tempfile.mkstemp(prefix="tusk-chain-events-")[1]
        ready, self.stop_pipe = os.pipe()
        self.pid = os.fork()
        if self.pid == 0:
            os.close(self.stop_pipe)
            try:
                watch_lock(directory, self.out, ready)
            finally:
                os._exit(0)
        os.close(ready)
        while os.path.getsize(self.out) == 0:  # the watch is set
            time.sleep(0.001)

    def stop(self):
        os.close(self.stop_pipe)
        os.waitpid(self.pid, 0)
        with open(self.out) as f:
            events = [(float(t), kind == "C") for t, kind in (line.split() for line in f)][1:]
        os.unlink(self.out)
        return events


def watch_lock(directory, out, stop):
    fd = LIBC.inotify_init1(0)
    if fd < 0 or LIBC.inotify_add_watch(fd, directory.encode(), IN_CREATE | IN_DELETE) < 0:
        return
    events = []
    with open(out, "w") as f:
        f.write("0 watching\n")
    while True:
        ready = select.select([fd, stop], [], [])[0]
        if stop in ready:
            break
        data = os.read(fd, 1 << 16)
        now = time.monotonic()
        at = 0
        while at < len(data):
            _, mask, _, size = struct.unpack_from("iIII", data, at)
            name = data[at + 16:at + 16 + size].rstrip(b"\0")
            at += 16 + size
            if name == b"player.daX":
                events.append(f"{now:.6f} {'C' if mask & IN_CREATE else 'D'}\n")
    with open(out, "a") as f:
        f.writelines(events)


def quantile(values, q):
    values = sorted(values)
    return values[min(len(values) - 1, int(q * len(values)))]


def spans(events):
    holds, free = [], []
    for (t, created), (t2, created2) in zip(events, events[1:]):
        if created and not created2:
            holds.append(t2 - t)
        elif not created and created2:
            free.append(t2 - t)
    return holds, free


PATTERN = re.compile(r"^\d+\.\d+ (\w+)\((.*)\) += (-?\d+|0x[0-9a-f]+)(?: (\w+))?.*<(\d+\.\d+)>$")


def kind_of(call, args, result, error):
    lock = "lord/player.daX" in args or "lord/PLAYER.DAX" in args or "lord/player.dax" in args
    if call == "futex" and "FUTEX_WAIT" in args:
        return ("FUTEX_WAIT: slept its step out" if error == "ETIMEDOUT" else
                "FUTEX_WAIT: woken by a release" if result == "0" else
                "FUTEX_WAIT: a release came first")
    if call == "futex" and "FUTEX_WAKE" in args:
        return "FUTEX_WAKE: the release"
    if call == "openat" and lock and "O_CREAT" in args:
        return "the lock's create: " + ("found it taken" if error == "EEXIST" else "took it")
    if call == "unlink" and lock:
        return "the lock's unlink"
    if call == "newfstatat" and lock:
        return "lstat of the lock's spellings"
    if call in ("fsync", "fdatasync"):
        return call
    if call == "getdents64" and result != "0":
        return "getdents64: a reading of a directory"
    if call == "rename":
        return "rename"
    if call == "unlink":
        return "other unlinks"
    if call == "openat" and "O_CREAT" in args:
        return "other creates"
    if call in ("pwrite64", "preadv", "pread64"):
        return "the records' reads and writes"
    return None


def traced_calls(paths):
    kinds = collections.defaultdict(list)
    for path in paths:
        with open(path) as f:
            for line in f:
                m = PATTERN.match(line.strip())
                if m:
                    kind = kind_of(*m.groups()[:4])
                    if kind:
                        kinds[kind].append(float(m.group(5)))
    return kinds


def main():
    program = bench.Program("now", program_path or bench.TUSKDEN)
    bench.PROGRAMS.append(program)
    strace = shutil.which("strace")
    if TRACED and not strace:
        sys.exit("CHAIN_TRACED needs strace")
    traces = tempfile.mkdtemp(prefix="tusk-chain-trace-")
    try:
        for r in range(ROUNDS):
            d = bench.LordDir(players=NODES, nodes=NODES, remote=True, where=WHERE)
            try:
                bench.settle()
                watch = LockWatch(d.lord)
                since = bench.cpu_times()
                start = time.monotonic()
                nodes = []
                for n in range(1, NODES + 1):
                    prefix = ()
                    if n in TRACED:
                        prefix = (strace, "-T", "-ttt", "-o", f"{traces}/{r}.{n}",
                                  "-e", f"trace={CALLS}", "--")
                    nodes.append(bench.Pty(d.argv(n, program), prefix=prefix,
                                           keys_first=bench.TYPED_VISIT))
                last = bench.reap_nodes(nodes) - start
                steal = bench.steal_since(since)
                holds, free = spans(watch.stop())
                codes = [os.waitstatus_to_exitcode(p.status) for p in nodes]
                print(f"round {r + 1}: last exit {last * 1000:.0f} ms, exit codes 0: "
                      f"{codes.count(0)} of {NODES}, steal {steal:.1f}%, load average "
                      f"{os.getloadavg()[0]:.1f}; {len(holds)} holds, "
                      f"{sum(holds) * 1000:.0f} ms in all (median {statistics.median(holds) * 1e6:.0f} µs, "
                      f"90th percentile {quantile(holds, 0.9) * 1e6:.0f} µs); free between them "
                      f"{sum(free) * 1000:.0f} ms in all (median {statistics.median(free) * 1e6:.0f} µs, "
                      f"90th percentile {quantile(free, 0.9) * 1e6:.0f} µs)")
            finally:
                d.remove()
        if TRACED:
            kinds = traced_calls(os.path.join(traces, f) for f in os.listdir(traces))
            count = len(TRACED) * ROUNDS
            print(f"\n{count} traced nodes: | call | per node | median | 90th percentile | "
                  "longest | in all, per node |")
            for kind in sorted(kinds):
                v = kinds[kind]
                print(f"| {kind} | {len(v) / count:.1f} | {statistics.median(v) * 1e6:.0f} µs | "
                      f"{quantile(v, 0.9) * 1e6:.0f} µs | {max(v) * 1e6:.0f} µs | "
                      f"{sum(v) / count * 1000:.2f} ms |")
    finally:
        shutil.rmtree(traces, ignore_errors=True)


if __name__ == "__main__":
    main()
