#!/usr/bin/env python3
"""Runs a command as a busy, small machine would: on two cores that busy loops also use, with
the test programs it starts paused now and then for a moment, as a CPU quota, a page fault or an
I/O stall pauses a process on a shared CI machine. Tests that wait for something by sleeping a
fixed time instead of waiting for the thing itself fail here.

    run-disturbed.py [options] -- COMMAND [ARGS...]

for example

    tests/support/run-disturbed.py --repeat 10 -- ctest --test-dir build -L editor -j2

Every process below the command whose program name is one of --names is stopped (SIGSTOP) for
--pause-ms, then continued (SIGCONT), at random moments --min-gap to --max-gap seconds apart.
The command, its children and the load all run on --cpus. The exit status is the command's
(with --repeat, that of the first run that failed, else 0); a summary goes to standard error.
"""

import argparse
import os
import random
import signal
import subprocess
import sys
import threading
import time

DEFAULT_NAMES = "DirevezuzU2vEditorTests,DirevezuzU2vHostTests,DirevezuzU2vHost,DirevezuzU2vTests"


def parse_arguments():
    parser = argparse.ArgumentParser(
        description=__doc__.split("\n\n")[0], formatter_class=argparse.RawDescriptionHelpFormatter
    )
    parser.add_argument("--cpus", default="0,1", help="cores for the command and the load (default 0,1)")
    parser.add_argument("--load", type=int, default=2, help="busy loops beside the command (default 2)")
    parser.add_argument("--pause-ms", type=float, default=80.0, help="length of each pause (default 80)")
    parser.add_argument("--min-gap", type=float, default=0.2, help="shortest time between pauses, s (default 0.2)")
    parser.add_argument("--max-gap", type=float, default=1.0, help="longest time between pauses, s (default 1.0)")
    parser.add_argument("--names", default=DEFAULT_NAMES, help="programs to pause, comma-separated")
    parser.add_argument("--repeat", type=int, default=1, help="runs of the command (default 1)")
    parser.add_argument("--seed", type=int, help="seed of the random moments (default: from the clock)")
    parser.add_argument("command", nargs=argparse.REMAINDER, help="the command, after --")
    arguments = parser.parse_args()

    if arguments.command[:1] == ["--"]:
        arguments.command = arguments.command[1:]

    if not arguments.command:
        parser.error("no command given")

    if not 0 < arguments.min_gap <= arguments.max_gap:
        parser.error("need 0 < --min-gap <= --max-gap")

    return arguments


def parse_cpus(text):
    cpus = set()

    for part in text.split(","):
        if "-" in part:
            first, last = part.split("-")
            cpus.update(range(int(first), int(last) + 1))
        else:
            cpus.add(int(part))

    return cpus


def process_table():
    """Parent and program name of every process we can see."""
    table = {}

    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue

        pid = int(entry)

        try:
            with open(f"/proc/{pid}/stat", "rb") as stat:
                # "pid (comm) state ppid ...": comm may hold spaces and is cut to 15 bytes, so the
                # name is taken from the program file, or from argv[0] when that cannot be read.
                fields = stat.read().rsplit(b")", 1)[1].split()
            parent = int(fields[1])

            try:
                name = os.path.basename(os.readlink(f"/proc/{pid}/exe"))
            except OSError:
                with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
                    name = os.path.basename(cmdline.read().split(b"\0", 1)[0].decode(errors="replace"))
        except (OSError, IndexError, ValueError):
            continue  # gone meanwhile

        table[pid] = (parent, name)

    return table


def matching_descendants(root, names):
    table = process_table()
    children = {}

    for pid, (parent, _) in table.items():
        children.setdefault(parent, []).append(pid)

    found, stack = [], [root]

    while stack:
        for child in children.get(stack.pop(), []):
            stack.append(child)

            if table[child][1] in names:
                found.append(child)

    return found


def send(pid, sig):
    try:
        os.kill(pid, sig)
        return True
    except ProcessLookupError:
        return False


class Pauser(threading.Thread):
    """Pauses the matching processes below the command until told to stop."""

    def __init__(self, root, names, pause_s, min_gap, max_gap, rng):
        super().__init__(daemon=True)
        self.root, self.names, self.pause_s = root, names, pause_s
        self.min_gap, self.max_gap, self.rng = min_gap, max_gap, rng
        self.finished = threading.Event()
        self.stopped = []  # processes stopped and not yet continued
        self.lock = threading.Lock()
        self.pauses = 0
        self.paused_processes = set()

    def run(self):
        while not self.finished.wait(self.rng.uniform(self.min_gap, self.max_gap)):
            targets = matching_descendants(self.root, self.names)

            if not targets:
                continue

            with self.lock:
                self.stopped = [pid for pid in targets if send(pid, signal.SIGSTOP)]
                paused = list(self.stopped)

            time.sleep(self.pause_s)
            self.continue_all()

            if paused:
                self.pauses += 1
                self.paused_processes.update(paused)

    def continue_all(self):
        with self.lock:
            for pid in self.stopped:
                send(pid, signal.SIGCONT)

            self.stopped = []

    def finish(self):
        self.finished.set()
        self.join()
        self.continue_all()


def start_load(count, cpus):
    def pin():
        os.sched_setaffinity(0, cpus)

    return [
        subprocess.Popen([sys.executable, "-c", "while True: pass"], preexec_fn=pin, stdin=subprocess.DEVNULL)
        for _ in range(count)
    ]


def run_once(arguments, cpus, names, rng, run_number):
    def pin():
        os.sched_setaffinity(0, cpus)

    started = time.monotonic()
    command = subprocess.Popen(arguments.command, preexec_fn=pin)
    pauser = Pauser(command.pid, names, arguments.pause_ms / 1000.0, arguments.min_gap, arguments.max_gap, rng)
    pauser.start()

    try:
        status = command.wait()
    except KeyboardInterrupt:
        command.send_signal(signal.SIGINT)
        status = command.wait()
    finally:
        pauser.finish()

    print(
        f"run-disturbed: run {run_number}: exit status {status} after {time.monotonic() - started:.1f} s; "
        f"{pauser.pauses} pauses of {arguments.pause_ms:g} ms, {len(pauser.paused_processes)} processes paused",
        file=sys.stderr,
        flush=True,
    )
    return status


def main():
    arguments = parse_arguments()
    cpus = parse_cpus(arguments.cpus)
    names = {name for name in arguments.names.split(",") if name}
    seed = arguments.seed if arguments.seed is not None else int(time.time() * 1000) % 1000000
    rng = random.Random(seed)
    print(
        f"run-disturbed: cores {sorted(cpus)}, {arguments.load} busy loops, seed {seed}, pausing {sorted(names)}",
        file=sys.stderr,
        flush=True,
    )

    load = start_load(arguments.load, cpus)
    statuses = []

    try:
        for run in range(1, arguments.repeat + 1):
            statuses.append(run_once(arguments, cpus, names, rng, run))
    finally:
        for loop in load:
            loop.kill()
            loop.wait()

    failed = [i + 1 for i, status in enumerate(statuses) if status != 0]
    print(
        f"run-disturbed: {len(statuses)} runs, {len(failed)} failed" + (f" (runs {failed})" if failed else ""),
        file=sys.stderr,
        flush=True,
    )
    return next((status for status in statuses if status != 0), 0)


if __name__ == "__main__":
    sys.exit(main())
