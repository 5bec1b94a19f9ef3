#!/usr/bin/env python3
"""The program's costs on this machine, each beside a reference measured in
the same run.

usage: bench/bench.py [build dir [baseline build dir [baseline name]]]
       (make bench builds build-release first; make bench BASELINE=<commit>
       builds that commit's program too)

With a baseline, every row is measured for both programs in the same run,
their runs alternated, and shows the baseline's figure and the ratio of the
two beside it (above 1: the program got slower or bigger); the LORD
directories are laid out the same for both.

Every figure comes from the real binary on real pseudo-terminals against a
temporary LORD directory, laid out by tusk-lord-files (the program's own
record table and node-file writer):
  idle cost        CPU time of a node waiting 10 s at a key (schedstat, ns),
                   beside `sleep 10`
  start-up, visit  fork to first screen, and a whole scripted visit, beside
                   spawning and reaping /bin/true on a pseudo-terminal
  writes / screen  write(2) calls to the connection between two key waits
                   (strace -f -e trace=read,write)
  memory           peak resident set (wait4) of a whole visit with 149 and
                   10,000 records in player.dat
  many nodes       200 nodes idle at the bar menu: CPU per second across all
                   of them; 200 nodes started at once: the last first screen,
                   beside 200 `cat`s started the same way
  typed ahead      200 (and 50) callers who each send their whole visit,
                   a black-market purchase among it, as their first screen
                   shows, all on one LORD directory: the last first screen
                   and the last exit, beside the same visits each on its
                   own LORD directory (alternating rounds, median of five);
                   every record checked afterwards
  chain            the same with each node's whole visit on its terminal
                   before the program starts (start-up reads and saves of
                   different nodes interleave), on disk and on tmpfs (the
                   floor: no journal) in the same rounds
  report           `tuskden --report` over two full logs (tuskden.log.1 and
                   tuskden.log, 1 MiB each, the lines of many visits), and
                   `--player` over the same logs with a player file beside,
                   each beside `grep -c` on the same files (median of 31 runs)
"""
import fcntl
import os
import pty
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
import time
import tty

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build-release")
TUSKDEN = os.path.join(BUILD, "tuskden")
BASELINE_BUILD = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else None
BASELINE_NAME = sys.argv[3] if len(sys.argv) > 3 else "baseline"
# LORD's files through the program's own record table and node-file writer.
LORD_FILES = os.path.join(BUILD, "tusk-lord-files")
IDLE_SECONDS = float(os.environ.get("BENCH_IDLE_SECONDS", "10"))
MANY = int(os.environ.get("BENCH_NODES", "200"))
# BENCH_ONLY="size idle start writes memory nodes typed chain report micro" picks figures.

DEFAULT_CONFIG = [
    "", "L*L*300", "L*L*L*L*300", "L*L*300", "L*L*L*L*500", "L*L*L*L*1000", "10",
    "L*L*L*L*300", "L*L*L*L*300", "L*L*300", "L*L*L*L*100", "L*L*300", "L*L*L*L*3000",
    "L*L*L*L*3000", "L*L*L*L*700", "L*L*L*L*L*1000", "L*L*L*L*900", "L*L*L*L*1000",
    "L*L*L*L*L*10000", "L*L*L*L*10000", "L*L*L*L*10000", "", "",
]


# --- the programs measured ---------------------------------------------------

class Program:
    def __init__(self, name, path):
        self.name = name
        self.path = path
        self.has_report = b"--report" in subprocess.run(
            [path, "--help"], capture_output=True, stdin=subprocess.DEVNULL).stdout

    # The `text` figure of size(1): the program's code and constants.
    def text_bytes(self):
        out = subprocess.run(["size", self.path], capture_output=True, text=True, check=True)
        return int(out.stdout.splitlines()[1].split()[0])


PROGRAMS = []  # this tree's program first, then the baseline's


# The programs in the order of the `n`th run: alternated, so that neither
# always runs first after a pause or a settle.
def in_turn(n):
    return PROGRAMS if n % 2 == 0 else PROGRAMS[::-1]


# --- a LORD directory ------------------------------------------------------

# A caller's record by field name (kRecordFields); every other byte is 0.
def player_record(name, gold=100000, bank=0, level=1):
    return {"Name": name, "HitPoints": 50, "WeaponNumber": 1, "WeaponName": "Stick",
            "ForestFights": 20, "UserFights": 3, "Gold": gold, "Bank": bank, "Defense": 10,
            "Strength": 10, "Level": level, "ArmorName": "Coat", "ArmorNumber": 1,
            "SkillClass": 1}


def lord_files(args, lines=()):
    return subprocess.run([LORD_FILES] + args, input="".join(line + "\n" for line in lines),
                          capture_output=True, text=True, encoding="latin-1",
                          check=True).stdout.splitlines()


def write_players(path, records):
    lord_files(["write-players", path],
               ["\t".join(f"{field}={value}" for field, value in r.items()) for r in records])


# Each record of a player file as its bytes in hexadecimal.
def record_bytes(path):
    return lord_files(["records", path])


# The bytes each of `records` is written as.
def encoded(records):
    with tempfile.TemporaryDirectory(prefix="tusk-bench-records-") as scratch:
        path = os.path.join(scratch, "player.dat")
        write_players(path, records)
        return record_bytes(path)


def caller_name(node):
    return f"Caller {node}"


class LordDir:
    """A module directory and a LORD directory with `players` records, the
    first `nodes` of them callers on nodes 1..nodes; `node_files` picks the
    nodes whose info.N and nodeN.dat are written (all of them by default)."""

    def __init__(self, players=6, nodes=1, remote=False, node_files=None, where=None):
        self.root = tempfile.mkdtemp(prefix="tusk-bench-", dir=where)
        self.lord = os.path.join(self.root, "lord")
        self.bar = os.path.join(self.root, "bar")
        os.mkdir(self.lord)
        os.mkdir(self.bar)
        write_players(self.player_file(),
                      [player_record(caller_name(i + 1) if i < nodes else f"Player {i + 1}")
                       for i in range(players)])
        lord_files(["write-nodes"] + (["--remote"] if remote else []) + [self.lord],
                   [f"{node}\t{caller_name(node)}" for node in node_files or range(1, nodes + 1)])
        config = list(DEFAULT_CONFIG)
        config[0] = self.lord + "/"
        write_dos(os.path.join(self.bar, "tuskden.cfg"), config)

    def argv(self, node=1, program=None):
        return [(program or PROGRAMS[0]).path, self.bar, f"/n{node}", str(node)]

    def player_file(self):
        return os.path.join(self.lord, "player.dat")

    # Each record's bytes, in hexadecimal.
    def records(self):
        return record_bytes(self.player_file())

    # Each record's values of the named fields, as numbers.
    def fields(self, *names):
        return [tuple(int(v) for v in line.split("\t"))
                for line in lord_files(["fields", self.player_file()] + list(names))]

    def remove(self):
        shutil.rmtree(self.root, ignore_errors=True)


def write_dos(path, lines):
    with open(path, "w", newline="") as f:
        f.write("".join(line + "\r\n" for line in lines))


# --- a program on a pseudo-terminal ---------------------------------------

class Pty:
    """A program on a pseudo-terminal of its own. `keys_first` are written to
    the terminal before the program starts, in raw mode (as the program sets
    it), so they wait there for its first read."""

    def __init__(self, argv, prefix=(), keys_first=None):
        self.start = time.monotonic()
        if keys_first is None:
            self.pid, self.fd = pty.fork()
        else:
            self.pid, self.fd = self.fork_with_keys(keys_first)
        if self.pid == 0:
            try:
                os.execv(prefix[0] if prefix else argv[0], list(prefix) + list(argv))
            finally:
                os._exit(127)
        self.out = b""
        self.mark = 0
        self.status = None
        self.rusage = None

    @staticmethod
    def fork_with_keys(keys):
        master, slave = os.openpty()
        tty.setraw(slave)
        os.write(master, keys.encode())
        pid = os.fork()
        if pid == 0:
            os.close(master)
            os.setsid()
            fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
            for fd in (0, 1, 2):
                os.dup2(slave, fd)
            if slave > 2:
                os.close(slave)
            return 0, -1
        os.close(slave)
        return pid, master

    def pump(self, timeout):
        try:
            ready = select.select([self.fd], [], [], timeout)[0]
            if ready:
                data = os.read(self.fd, 65536)
                if not data:
                    return False
                self.out += data
        except OSError:
            return False
        return True

    def expect(self, marker, timeout=20.0):
        marker = marker.encode() if isinstance(marker, str) else marker
        deadline = time.monotonic() + timeout
        while True:
            at = self.out.find(marker, self.mark)
            if at >= 0:
                self.mark = at + len(marker)
                return time.monotonic()
            left = deadline - time.monotonic()
            if left <= 0 or not self.pump(min(left, 0.5)):
                raise RuntimeError(f"no {marker!r} from {self.pid}; got {self.out[-300:]!r}")

    def send(self, keys):
        os.write(self.fd, keys.encode() if isinstance(keys, str) else keys)

    def wait(self, timeout=20.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            pid, status, rusage = os.wait4(self.pid, os.WNOHANG)
            if pid == self.pid:
                self.status, self.rusage = status, rusage
                self.end = time.monotonic()
                try:
                    os.close(self.fd)
                except OSError:
                    pass
                return os.waitstatus_to_exitcode(status)
            self.pump(0.01)
        os.kill(self.pid, signal.SIGKILL)
        raise RuntimeError(f"{self.pid} did not end")

    # The peak resident set of the program itself: wait4's figure would
    # count the forking interpreter's memory from before the exec.
    def peak_rss_kib(self):
        with open(f"/proc/{self.pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        return 0

    def cpu_ns(self):
        with open(f"/proc/{self.pid}/schedstat") as f:
            return int(f.read().split()[0])


def rusage_cpu(rusage):
    return rusage.ru_utime + rusage.ru_stime


# The visit as a caller plays it: walk, buy 10 BarCoins, leave.
def plain_visit(node_pty, at_last_prompt=None):
    p = node_pty
    p.expect("MORE")
    p.send("x")
    p.expect("pal? ")
    p.send("10\r")
    p.expect("MORE")
    p.send("x")
    p.expect("Your Move")
    p.send("L")
    p.expect("exchange woman")
    p.expect("MORE")
    if at_last_prompt:
        at_last_prompt(p)
    p.send("x")
    return p.wait()


# --- the figures -----------------------------------------------------------

ROWS = []


# `met` None: a figure that only tells what the others ran on. `base` the
# baseline's figure, `ratio` this program's over it (both only with a
# baseline).
def row(figure, value, reference, goal, met, base="", ratio=""):
    ROWS.append((figure, value, base, ratio, reference, goal,
                 "-" if met is None else "yes" if met else "NO"))


# A figure of both programs: `values` maps each program to its number,
# `show` turns a number into its text; the goal is judged on this tree's.
# `number` picks what the ratio is of.
def rows_of(figure, values, show, reference, goal, met, number=lambda v: v):
    now = values[PROGRAMS[0]]
    if len(PROGRAMS) == 1:
        row(figure, show(now), reference, goal, met(now))
        return
    base = values[PROGRAMS[1]]
    row(figure, show(now), reference, goal, met(now), show(base), ratio(number(now), number(base)))


def ratio(now, base):
    numbers = all(isinstance(v, (int, float)) for v in (now, base))
    return f"x{now / base:.2f}" if numbers and base else "-"


# The share of this machine's CPU time that a virtual machine's host took
# for other work ("steal") since `since`, a reading of cpu_times(); 0 on
# real hardware. A chain of lock holds suffers it one hold after another.
def cpu_times():
    with open("/proc/stat") as f:
        fields = [int(v) for v in f.readline().split()[1:9]]
    return sum(fields), fields[7]


def steal_since(since):
    total, steal = cpu_times()
    return 100.0 * (steal - since[1]) / max(1, total - since[0])


def idle_cost():
    ref = subprocess.Popen(["sleep", str(IDLE_SECONDS)])
    _, _, ref_usage = os.wait4(ref.pid, 0)
    ref_cpu = rusage_cpu(ref_usage)
    for n, (where, marker, keys_before, remote) in enumerate((
            ("bar menu, local with status line", "Your Move", ["x", "10\r", "x"], False),
            ("bar menu, remote", "Your Move", ["x", "10\r", "x"], True),
            ("line prompt, remote", "pal? ", ["x"], True))):
        used = {}
        for program in in_turn(n):
            used[program] = idle_cpu(program, marker, keys_before, remote)
        rows_of(f"idle {IDLE_SECONDS:.0f} s at the {where}", used,
                lambda u: f"{u * 1000:.2f} ms CPU ({u / IDLE_SECONDS * 100:.4f}% of a core)",
                f"sleep: {ref_cpu * 1000:.2f} ms", "< 0.05% of a core",
                lambda u: u / IDLE_SECONDS * 100 < 0.05)


# The CPU seconds a node of `program` uses in IDLE_SECONDS at `marker`.
def idle_cpu(program, marker, keys_before, remote):
    d = LordDir(remote=remote)
    p = Pty(d.argv(program=program))
    markers = ["MORE", "pal? ", "MORE", "Your Move"]
    for m, k in zip(markers, keys_before):
        p.expect(m)
        p.send(k)
    p.expect(marker)
    before = p.cpu_ns()
    time.sleep(IDLE_SECONDS)
    used = (p.cpu_ns() - before) / 1e9
    os.kill(p.pid, signal.SIGHUP)
    p.wait()
    d.remove()
    return used


def spawn_true():
    p = Pty(["/bin/true"])
    p.wait()
    return p.end - p.start


def median(values):
    values = sorted(values)
    return values[len(values) // 2]


def start_and_visit(runs=15):
    true_times = []
    first = {program: [] for program in PROGRAMS}
    whole = {program: [] for program in PROGRAMS}
    for n in range(runs):
        true_times.append(spawn_true())
        for program in in_turn(n):
            d = LordDir()
            p = Pty(d.argv(program=program))
            shown = p.expect("MORE")
            p.mark = 0
            first[program].append(shown - p.start)
            plain_visit(p)
            whole[program].append(p.end - p.start)
            d.remove()
    t = median(true_times)
    rows_of("start-up to first screen", {k: median(v) for k, v in first.items()},
            lambda f: f"{f * 1000:.2f} ms ({f / t:.1f}x)", f"/bin/true: {t * 1000:.2f} ms",
            "<= 2x", lambda f: f <= 2 * t)
    rows_of("whole visit, flushes included", {k: median(v) for k, v in whole.items()},
            lambda w: f"{w * 1000:.2f} ms ({w / t:.1f}x)", f"/bin/true: {t * 1000:.2f} ms",
            "<= 3x", lambda w: w <= 3 * t)


def memory():
    peaks = {}
    for players in (149, 10000):
        d = LordDir(players=players)
        size_kib = os.path.getsize(d.player_file()) / 1024
        kib = {}
        for program in in_turn(players):
            p = Pty(d.argv(program=program))
            peak = []
            plain_visit(p, at_last_prompt=lambda q: peak.append(q.peak_rss_kib()))
            kib[program] = peak[0]
        d.remove()
        peaks[players] = (kib, size_kib)
        rows_of(f"peak RSS, {players} records", kib, lambda k: f"{k / 1024:.2f} MiB",
                f"records: {size_kib / 1024:.2f} MiB",
                "< 4 MiB for 149" if players == 149 else "base + records",
                lambda k: k < 4096 if players == 149 else True)
    (small, small_size), (large, large_size) = peaks[149], peaks[10000]
    extra = large_size - small_size
    rows_of("RSS growth 149 -> 10000 records", {p: large[p] - small[p] for p in PROGRAMS},
            lambda g: f"{g / 1024:.2f} MiB", f"the records themselves: {extra / 1024:.2f} MiB",
            "about the records", lambda g: g <= 2.5 * extra + 256)


def text_size():
    rows_of("the program's text (size)", {p: p.text_bytes() for p in PROGRAMS},
            lambda b: f"{b / 1000:.0f} KB", "", "", lambda b: None)


# Writes between two key waits, for the screens a visit passes through.
def writes_per_screen(scripts):
    if shutil.which("strace") is None:
        row("writes per screen", "strace missing", "", "<= 2", False)
        return
    for n, (label, marker, drive) in enumerate(scripts):
        worst = {}
        for program in in_turn(n):
            # A screen that a card game may skip (a natural ends the deal) is
            # played for again a few times.
            for _ in range(10):
                counts = screen_writes(program, marker, drive)
                if counts:
                    break
            worst[program] = ("script failed" if counts is None else
                              "screen not seen" if not counts else max(counts))
        rows_of(f"writes per screen: {label}", worst, str, "all sent between two key waits",
                "<= 2", lambda w: isinstance(w, int) and w <= 2)


# The write calls of each stretch between two reads of a key that holds
# `marker`; None when the script did not get through.
def screen_writes(program, marker, drive):
    d = LordDir()
    log = os.path.join(d.root, "strace.log")
    p = Pty(d.argv(program=program), prefix=["/usr/bin/strace", "strace", "-f", "-qq", "-e", "trace=read,write",
                              "-s", "4096", "-o", log])
    try:
        drive(p)
        p.wait()
    except RuntimeError:
        os.kill(p.pid, signal.SIGKILL)
        p.wait()
        d.remove()
        return None
    groups, current = [], []
    with open(log, errors="replace") as f:
        for line in f:
            parts = line.split(None, 1)
            if len(parts) < 2:
                continue
            call = parts[1]
            if call.startswith("read(0,"):
                if current:
                    groups.append(current)
                current = []
            elif call.startswith("write(1,"):
                current.append(call)
    if current:
        groups.append(current)
    d.remove()
    return [len(g) for g in groups if any(marker in w for w in g)]


def plain(data):
    return ANSI.sub(b"", data)


ANSI = re.compile(rb"\x1b\[[0-9;?]*[A-Za-z]|\x1b[78]")


def steps(pairs):
    def drive(p):
        for expect, send in pairs:
            p.expect(expect)
            p.send(send)
    return drive


WALK_IN = [("MORE", "x"), ("pal? ", "5000\r"), ("MORE", "x")]
LEAVE = [("Your Move", "L"), ("exchange woman", "x")]
BUY_A_DRINK = [("do?", "B"), ("BarCoins.", "N"), ("MORE", "x")]


# Walks to the table until the game of the moment is Blackjack, plays one
# hand standing on the first two cards and leaves.
def blackjack_round(p):
    steps(WALK_IN)(p)
    for _ in range(60):
        p.expect("Your Move")
        p.send("h")
        p.expect("Wanna Play?")
        shown = p.out[:p.mark]
        game_at = shown.rfind(b"Currently the game is")
        if b"Blackjack" in shown[game_at:]:
            break
        p.send("n")
    else:
        raise RuntimeError("the table never offered Blackjack")
    p.send("y")
    answers = [(b"rules?", b"n"), (b"(0 to quit)", b"3\r"), (b"tay? ", b"s"), (b"MORE", b"x"),
               (b"play again?", b"n"), (b"Your Move", None)]
    seen = len(plain(p.out[:p.mark]))
    while True:
        deadline = time.monotonic() + 20
        while True:
            text = plain(p.out)
            hits = [(text.find(prompt, seen), prompt, keys) for prompt, keys in answers]
            hits = [h for h in hits if h[0] >= 0]
            if hits:
                break
            if time.monotonic() > deadline or not p.pump(0.5):
                raise RuntimeError("no prompt in the game")
        at, prompt, keys = min(hits, key=lambda h: h[0])
        seen = at + len(prompt)
        if keys is None:
            break
        p.send(keys)
    p.mark = len(p.out)
    p.send("L")
    p.expect("exchange woman")
    p.expect("MORE")
    p.send("x")


VISIT_SCRIPT = [("MORE", "x"), ("pal? ", "10\r"), ("MORE", "x"), ("Your Move", "L"),
                ("exchange woman", "x")]


# Starts one node per command line, all at once; returns the nodes, the
# seconds from the first spawn until the last of them showed its first
# screen, and the time of the first spawn. `on_first_screen(p)` runs as each
# one shows it.
def start_nodes(argvs, on_first_screen=None, keys_first=None):
    start = time.monotonic()
    nodes = [Pty(argv, keys_first=keys_first) for argv in argvs]
    pending = {p.fd: p for p in nodes}
    while pending:
        ready = select.select(list(pending), [], [], 20)[0]
        if not ready:
            raise RuntimeError("nodes stalled before their first screen")
        for fd in ready:
            p = pending[fd]
            p.pump(0)
            if b"MORE" in p.out:
                del pending[fd]
                if on_first_screen:
                    on_first_screen(p)
    return nodes, time.monotonic() - start, start


# Reads every node's output until all have ended; returns the time the last
# one was reaped. A node's hang-up wakes the select, so the reaping follows
# the exit within a couple of milliseconds.
def reap_nodes(nodes, timeout=60.0):
    by_pid = {p.pid: p for p in nodes}
    reading = {p.fd: p for p in nodes}
    deadline = time.monotonic() + timeout
    while by_pid:
        if time.monotonic() > deadline:
            for p in by_pid.values():
                os.kill(p.pid, signal.SIGKILL)
            raise RuntimeError(f"{len(by_pid)} nodes did not end")
        ready = select.select(list(reading), [], [], 0.002)[0] if reading else []
        if not reading:
            time.sleep(0.001)
        for fd in ready:
            if not reading[fd].pump(0):
                del reading[fd]
        while by_pid:
            pid, status, rusage = os.wait4(-1, os.WNOHANG)
            if pid == 0:
                break
            p = by_pid.pop(pid, None)
            if p is None:
                continue
            p.status, p.rusage, p.end = status, rusage, time.monotonic()
            reading.pop(p.fd, None)
            try:
                os.close(p.fd)
            except OSError:
                pass
    return max(p.end for p in nodes)


def many_nodes():
    root = tempfile.mkdtemp(prefix="tusk-bench-cats-")
    try:
        # 200 `cat`s on pseudo-terminals, each showing a line: the reference.
        marker = os.path.join(root, "screen.txt")
        with open(marker, "w") as f:
            f.write("FIRST SCREEN\n")
        start = time.monotonic()
        cats = [Pty(["/bin/cat", marker]) for _ in range(MANY)]
        for c in cats:
            c.expect("FIRST SCREEN")
        cat_time = time.monotonic() - start
        for c in cats:
            c.wait()
    finally:
        shutil.rmtree(root, ignore_errors=True)
    runs = {program: many_nodes_of(program) for program in in_turn(0)}
    rows_of(f"{MANY} nodes started at once: last first screen", {p: r[0] for p, r in runs.items()},
            lambda t: f"{t * 1000:.0f} ms ({t / cat_time:.1f}x)",
            f"{MANY} cats: {cat_time * 1000:.0f} ms", "<= 2x", lambda t: t <= 2 * cat_time)
    rows_of(f"{MANY} remote nodes idle at the bar menu", {p: r[1] for p, r in runs.items()},
            lambda share: f"{share:.3f}% of a core", "", "< 1% of a core", lambda share: share < 1.0)
    rows_of(f"{MANY} whole visits at once: records right", {p: r[2] for p, r in runs.items()},
            lambda r: f"{r[0]} of {MANY}, exit codes 0: {r[1]}" + (", a lock left" if r[2] else ""),
            "", "all, no lock left", lambda r: r[0] == MANY and not r[2])


# 200 nodes of `program` on one LORD directory: the last first screen, the
# share of a core they use idle, and (records right, exit codes 0, a lock
# left) after their visits.
def many_nodes_of(program):
    d = LordDir(players=MANY, nodes=MANY, remote=True)
    try:
        nodes, node_time, _ = start_nodes([d.argv(n + 1, program) for n in range(MANY)])
        for p in nodes:
            p.mark = 0
            p.expect("MORE")
            p.send("x")
        for p in nodes:
            p.expect("pal? ")
            p.send("10\r")
        for p in nodes:
            p.expect("MORE")
            p.send("x")
        for p in nodes:
            p.expect("Your Move")
        before = sum(p.cpu_ns() for p in nodes)
        time.sleep(IDLE_SECONDS)
        used = (sum(p.cpu_ns() for p in nodes) - before) / 1e9
        share = used / IDLE_SECONDS * 100
        for p in nodes:
            p.send("L")
        for p in nodes:
            p.expect("exchange woman")
            p.expect("MORE")
            p.send("x")
        codes = [p.wait() for p in nodes]
        right = sum(gold == 0 and bank == 100000 and fights == 19
                    for gold, bank, fights in d.fields("Gold", "Bank", "ForestFights")[:MANY])
        lock_left = any(name.lower() == "player.dax" for name in os.listdir(d.lord))
        return node_time, share, (right, codes.count(0), lock_left)
    finally:
        d.remove()


# A whole visit typed ahead, sent in one write as the first screen shows: the
# walk, 600 BarCoins, two hit points at the black market, the way out. The
# save then writes a changed record: these fields, the rest as it was.
TYPED_VISIT = "x600\rxBCH2\rxRLx"
TYPED_FIELDS = {"HitPoints": 52, "ForestFights": 19, "Gold": 0, "Bank": 94000}
TYPED_ROUNDS = 5


# The bytes of each caller's record, (untouched, after the typed visit), of
# callers 1..count.
TYPED_RECORDS = {}


def typed_records(count):
    if count not in TYPED_RECORDS:
        untouched = [player_record(caller_name(n)) for n in range(1, count + 1)]
        visited = [dict(r, **TYPED_FIELDS) for r in untouched]
        both = encoded(untouched + visited)
        TYPED_RECORDS[count] = list(zip(both[:count], both[count:]))
    return TYPED_RECORDS[count]


# The records of `count` callers' player file after the visits of `visited`.
def typed_file(count, visited):
    return [pair[n in visited] for n, pair in enumerate(typed_records(count), 1)]


# Writes out what earlier rounds left to the disk (their files, the removal
# of their directories) and lets the file system's journal catch up, so a
# round does not wait on the commits of the one before: the lock's create
# and remove are journalled, and a round on one directory makes 2 * count
# of them one after another.
def settle():
    os.sync()
    time.sleep(0.3)


# One round of `count` typed-ahead visits started together, on one LORD
# directory or each on its own, made in `where` (None: the system's
# temporary directory, on the disk): the last first screen, the last exit
# (both from the first spawn), and how many records and exit codes came out
# right. `keys_first`: each node's whole visit is on its terminal before the
# program starts, so the start-up reads and the saves of different nodes
# interleave; else each sends it as its first screen shows.
def typed_round(count, shared, program, keys_first=False, where=None):
    if shared:
        dirs = [LordDir(players=count, nodes=count, remote=True, where=where)]
        argvs = [dirs[0].argv(n, program) for n in range(1, count + 1)]
    else:
        dirs = [LordDir(players=count, nodes=count, remote=True, node_files=[n], where=where)
                for n in range(1, count + 1)]
        argvs = [dirs[n - 1].argv(n, program) for n in range(1, count + 1)]
    try:
        settle()
        since = cpu_times()
        if keys_first:
            nodes, first, start = start_nodes(argvs, keys_first=TYPED_VISIT)
        else:
            nodes, first, start = start_nodes(argvs, on_first_screen=lambda p: p.send(TYPED_VISIT))
        last_exit = reap_nodes(nodes) - start
        steal = steal_since(since)
        codes = [os.waitstatus_to_exitcode(p.status) for p in nodes]
        if shared:
            records = dirs[0].records()
            right = sum(rec == exp for rec, exp in
                        zip(records, typed_file(count, range(1, count + 1))))
            right = right if len(records) == count else 0
        else:
            # A whole file per directory: its caller's record, the rest untouched.
            right = sum(d.records() == typed_file(count, [n]) for n, d in enumerate(dirs, 1))
        locks = sum(any(name.lower() == "player.dax" for name in os.listdir(d.lord)) for d in dirs)
        return first, last_exit, right, codes.count(0), locks, steal
    finally:
        for d in dirs:
            d.remove()


# Where the LORD directories of the typed-ahead rows are made: on the disk
# (the file system of the system's temporary directory, the tree's own here)
# and on tmpfs, which has no journal: the floor of the chain.
TMPFS = "/dev/shm"
PLACES = (("on disk", None), ("on tmpfs", TMPFS))


# The typed-ahead rows of one way of sending the keys, at BENCH_NODES (200)
# and at 50 nodes, in each of `places`; `goals` maps a count to the bound
# of the rows on disk (tmpfs is the floor, with none). Each round runs every
# program on one directory and on separate ones, in each place.
def typed_rows(title, keys_first, goals, places, rounds=TYPED_ROUNDS):
    for count in sorted({MANY, 50}, reverse=True):
        runs = {(program, shared, place): [] for program in PROGRAMS for shared in (True, False)
                for place, _ in places}
        for r in range(rounds):
            for place, where in (places if r % 2 == 0 else places[::-1]):
                for program in in_turn(r):
                    for shared in ((True, False) if r % 2 == 0 else (False, True)):
                        runs[program, shared, place].append(
                            typed_round(count, shared, program, keys_first, where))
        for place, where in places:
            goal = goals(count) if where is None else None
            of = f"{count} visits typed ahead{title}"
            at = "" if len(places) == 1 else " " + place
            med = {k[:2]: (median([x[0] for x in v]), median([x[1] for x in v]))
                   for k, v in runs.items() if k[2] == place}
            for i, what in enumerate(("last first screen", "last exit")):
                # (one directory, separate ones) of each program
                times = {p: (med[p, True][i], med[p, False][i]) for p in PROGRAMS}
                apart = times[PROGRAMS[0]][1]
                rows_of(f"{of} on one LORD directory{at}: {what}", times,
                        lambda t: f"{t[0] * 1000:.0f} ms ({t[0] / t[1]:.2f}x)",
                        f"{count} separate directories: {apart * 1000:.0f} ms",
                        f"<= {goal}x" if goal else "the floor",
                        (lambda t: t[0] <= goal * t[1]) if goal else (lambda t: None),
                        number=lambda t: t[0])
            bad = {p: [x for k, v in runs.items() if k[0] == p and k[2] == place for x in v
                       if x[2] != count or x[3] != count or x[4]] for p in PROGRAMS}
            rows_of(f"{of}{at}: records right, every round", bad,
                    lambda b: "all" if not b else f"{len(b)} rounds wrong: {b}",
                    f"{rounds} rounds each way", "all, exit 0, no lock left", lambda b: not b,
                    number=len)
            rows_of(f"{of}{at}: CPU time the host took (steal)",
                    {p: (median([x[5] for x in runs[p, True, place]]),
                         median([x[5] for x in runs[p, False, place]])) for p in PROGRAMS},
                    lambda st: f"one directory: {st[0]:.1f}%, separate: {st[1]:.1f}%",
                    f"load average {os.getloadavg()[0]:.1f}", "", lambda st: None,
                    number=lambda st: None)


# Keys sent as the first screen shows, on disk; the smaller figure has the
# tighter goal.
def typed_ahead():
    typed_rows("", False, lambda count: 1.2 if count <= 50 else 1.5, PLACES[:1])


# The chain of holds: keys on the terminal before each program starts, on
# disk and on tmpfs in the same rounds.
def typed_first():
    places = PLACES if os.path.isdir(TMPFS) else PLACES[:1]
    typed_rows(", keys before the first screen,", True,
               lambda count: 1.3 if count <= 50 else 1.5, places)


# --- the sysop's report ------------------------------------------------------

GAMES = ("Blackjack", "Elimination", "Five Card Draw")
SPELLS = ("Curse", "Mind Fry", "Dwarf")


def quoted(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


# The lines of one visit as the program logs them: the exchange, a
# purchase, a spell, a drink, two games, the way out or a hang-up.
def visit_lines(stamp, node, caller, victim, n):
    head = f"{stamp} node {node} {quoted(caller)}: "
    coins = 500 + n % 700
    balance = coins - 8 - 100 - 10
    lines = [f"visit starts: {coins * 10} gold on hand, {coins} BarCoins bought for {coins * 10} gold",
             f'black market: 4 {quoted("Hit points")} for 8 BarCoins',
             f"witch: {SPELLS[n % 3]} on {quoted(victim)} for 100 BarCoins",
             "bartender: 10 BarCoins spent"]
    for g in range(2):
        bet = 3 + (n + g) % 20
        game = GAMES[(n + g) % 3]
        balance -= bet
        if (n + g) % 3 == 0:
            balance += bet * 2
            lines.append(f"{game}: bet {bet}, paid {bet * 2}, balance {balance} BarCoins")
        else:
            lines.append(f"{game}: bet {bet}, lost, balance {balance} BarCoins")
    lines.append(f"changes back {balance} BarCoins for {balance * 10} gold")
    how = "" if n % 5 else " after a hang-up"
    lines.append(f"visit ends, saved{how}: {balance * 10} gold in the bank, 0 on hand")
    return [head + line + "\n" for line in lines]


# A log file of about `size` bytes; returns its lines and visits.
def write_log(path, size, first_visit):
    lines = visits = 0
    with open(path, "w", encoding="latin-1") as f:
        written = 0
        n = first_visit
        while written < size:
            stamp = time.strftime("%Y-%m-%d %H:%M:%S +0000", time.gmtime(1_797_000_000 + n * 7))
            for line in visit_lines(stamp, 1 + n % 8, f"Caller {n % 150}", f"Caller {(n * 7) % 150}", n):
                f.write(line)
                written += len(line)
                lines += 1
            visits += 1
            n += 1
    return lines, visits


# tuskden.cfg naming a LORD directory beside the logs, whose player file
# holds the 150 callers of write_log (a name is a length byte and 20
# characters at the start of a 236-byte record).
def write_lord_for_story(root):
    lord = os.path.join(root, "lord")
    os.makedirs(lord, exist_ok=True)
    with open(os.path.join(root, "tuskden.cfg"), "w", encoding="latin-1", newline="") as f:
        f.write(lord + "/\r\n")
    with open(os.path.join(lord, "player.dat"), "wb") as f:
        for i in range(150):
            name = f"Caller {i}".encode("latin-1")
            f.write(bytes([len(name)]) + name.ljust(20, b"\0") + bytes(236 - 21))


# The median time of each command, the commands run in turn.
def timed_runs(argvs, runs=31):
    times = {k: [] for k in argvs}
    for n in range(runs):
        for k in (list(argvs) if n % 2 == 0 else list(argvs)[::-1]):
            start = time.monotonic()
            subprocess.run(argvs[k], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           stdin=subprocess.DEVNULL, check=False)
            times[k].append(time.monotonic() - start)
    return {k: median(v) for k, v in times.items()}


# A program without the report (an older baseline) shows "no report".
def report():
    root = tempfile.mkdtemp(prefix="tusk-bench-report-")
    try:
        old_lines, old_visits = write_log(os.path.join(root, "tuskden.log.1"), 1 << 20, 0)
        new_lines, new_visits = write_log(os.path.join(root, "tuskden.log"), (1 << 20) - 200,
                                          old_visits)
        logs = [os.path.join(root, "tuskden.log.1"), os.path.join(root, "tuskden.log")]
        with_report = [p for p in PROGRAMS if p.has_report]
        got = {p: "no report" for p in PROGRAMS}
        for p in with_report:
            out = subprocess.run([p.path, "--report", root], capture_output=True, text=True,
                                 encoding="latin-1", stdin=subprocess.DEVNULL).stdout
            read = re.search(r"Lines: (\d+) read, (\d+) could not be read", out)
            got[p] = (int(read.group(1)), int(read.group(2))) if read else "no report"
        want = old_lines + new_lines
        rows_of("report of two full logs: lines read", got,
                lambda g: g if isinstance(g, str) else f"{g[0]} read, {g[1]} not",
                f"{want} lines of {old_visits + new_visits} visits written", "all, none unread",
                lambda g: g == (want, 0), number=lambda g: None)
        bulletin = os.path.join(root, "bulletin.ans")
        times = timed_runs({"grep": ["grep", "-c", "visit ends"] + logs,
                            **{p: [p.path, "--report", root] for p in with_report},
                            **{(p, "bulletin"): [p.path, "--report", "--bulletin", bulletin, root]
                               for p in with_report}})
        g = times["grep"]
        rows_of("report of two full logs (2 MiB)", {p: times.get(p, "no report") for p in PROGRAMS},
                lambda t: t if isinstance(t, str) else f"{t * 1000:.1f} ms ({t / g:.1f}x)",
                f"grep -c: {g * 1000:.1f} ms", "<= 10x",
                lambda t: not isinstance(t, str) and t <= 10 * g)
        rows_of("the same with the bulletin written",
                {p: times.get((p, "bulletin"), "no report") for p in PROGRAMS},
                lambda t: t if isinstance(t, str) else f"{t * 1000:.1f} ms",
                "the file flushed to disk", "", lambda t: None)
        # One player's story, by this tree's program (older ones have none).
        write_lord_for_story(root)
        story = [TUSKDEN, "--report", "--player", "caller 7", root]
        told = subprocess.run(story, capture_output=True, text=True, encoding="latin-1",
                              stdin=subprocess.DEVNULL)
        visits = re.search(r"Visits: (\d+),", told.stdout)
        want_visits = sum(1 for n in range(old_visits + new_visits) if n % 150 == 7)
        row("one player's story: visits told", visits.group(1) if visits else "no story",
            f"{want_visits} of Caller 7 written", "all, and the record",
            told.returncode == 0 and visits is not None and int(visits.group(1)) == want_visits
            and "Now, as record " in told.stdout)
        p = timed_runs({"story": story, "grep": ["grep", "-c", "visit ends"] + logs})
        row("--player over the same logs", f"{p['story'] * 1000:.1f} ms ({p['story'] / p['grep']:.1f}x)",
            f"grep -c: {p['grep'] * 1000:.1f} ms", "<= 10x", p["story"] <= 10 * p["grep"])
    finally:
        shutil.rmtree(root, ignore_errors=True)


def micro():
    path = os.path.join(BUILD, "tusk-micro-bench")
    if not os.path.exists(path):
        print("(micro-benchmarks not built: Google Benchmark missing)")
        return
    subprocess.run([path, "--benchmark_counters_tabular=true"], check=True)


def main():
    for program in (TUSKDEN, LORD_FILES):
        if not os.path.exists(program):
            sys.exit(f"{program} is missing: run make bench")
    PROGRAMS.append(Program("now", TUSKDEN))
    if BASELINE_BUILD:
        baseline = os.path.join(BASELINE_BUILD, "tuskden")
        if not os.path.exists(baseline):
            sys.exit(f"{baseline} is missing: run make bench BASELINE=<commit>")
        PROGRAMS.append(Program(BASELINE_NAME, baseline))
    figures = {"size": text_size, "idle": idle_cost, "start": start_and_visit,
               "writes": lambda: writes_per_screen(SCREEN_SCRIPTS), "memory": memory,
               "nodes": many_nodes, "typed": typed_ahead, "chain": typed_first, "report": report}
    only = os.environ.get("BENCH_ONLY", "").split()
    since = cpu_times()
    for name, figure in figures.items():
        if not only or name in only:
            figure()
    row("CPU time the host took (steal), the whole run", f"{steal_since(since):.2f}%",
        f"load average {os.getloadavg()[0]:.1f}", "", None)
    header = HEADER if BASELINE_BUILD else HEADER[:2] + HEADER[4:]
    rows = [r if BASELINE_BUILD else r[:2] + r[4:] for r in ROWS]
    if BASELINE_BUILD:
        header = header[:2] + (BASELINE_NAME,) + header[3:]
    width = [max(len(str(r[i])) for r in rows + [header]) for i in range(len(header))]
    print()
    for r in [header] + rows:
        print("  ".join(str(c).ljust(width[i]) for i, c in enumerate(r)).rstrip())
    print()
    if not only or "micro" in only:
        micro()


HEADER = ("figure", "measured", "baseline", "ratio", "reference", "goal", "met")

SCREEN_SCRIPTS = [
    ("bar menu", "Your Move", steps(VISIT_SCRIPT)),
    ("black market weapons", "interested in Weapons",
     steps(WALK_IN + [("Your Move", "B"), ("inquiringly", "W"), ("twiddling", "R")] + LEAVE)),
    ("Blackjack standings", "Standings...", blackjack_round),
    ("a page of a story", "Halder was born",
     steps(WALK_IN + [("Your Move", "T"), ("MORE", "x")] + BUY_A_DRINK +
           [("] ", "stories\r"), ("MORE", "x")] + BUY_A_DRINK +
           [("story, my child", "H"), ("MORE", "x"), ("MORE", "x"), ("] ", "quit\r")] + LEAVE)),
]

if __name__ == "__main__":
    main()
