"""The jobs of the speed benchmark; bench/run_bench.sh builds what they need and runs this.

Every command writes its matching lines to a file (> out for the peers, /O for Quarl). The
commands of a job run in turn, round after round, so that a change in the machine's load falls
on all of them alike; a command's output file is removed before its clock starts. The table
gives medians, the ratio of Quarl's median to each peer's, and Quarl's peak memory (the maximum
resident set size that /usr/bin/time reports, from a run of its own).
"""

import argparse
import os
import platform
import re
import shutil
import statistics
import subprocess
import sys
import time

RARE = "velkspar"  # about 1 line in 2,000 of the corpus
COMMON = "hayes"  # about 1 line in 10


def time_one(argv, stdout_path):
    """Wall time of one run of argv, its standard output going to stdout_path."""
    if os.path.exists(stdout_path):
        os.unlink(stdout_path)
    with open(stdout_path, "wb") as out:
        start = time.perf_counter()
        subprocess.run(argv, stdout=out, stderr=subprocess.DEVNULL, check=False)
        return time.perf_counter() - start


def peak_memory_kib(argv, stdout_path):
    report = stdout_path + ".time"
    with open(stdout_path, "wb") as out:
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report] + argv, stdout=out,
                       stderr=subprocess.DEVNULL, check=False)
    with open(report) as f:
        return int(f.read().split()[-1])


class Command:
    """One command of a job: how to run it and where its matching lines go."""

    def __init__(self, label, argv, out, shell=False, tmux=False):
        self.label, self.argv, self.out, self.shell, self.tmux = label, argv, out, shell, tmux
        self.times = []

    def run(self, ctx):
        for path in (self.out, self.out + ".stdout"):
            if os.path.exists(path):
                os.unlink(path)
        if self.tmux:
            return ctx.time_in_tmux(self.argv, self.out + ".stdout")
        if self.shell:
            return time_one(["bash", "-c", self.argv], self.out + ".stdout")
        # A peer's matching lines are its standard output; Quarl's go to /O.
        target = self.out if self.label != "quarl" and not self.label.startswith("quarl") else (
            self.out + ".stdout")
        return time_one(self.argv, target)

    def median(self):
        return statistics.median(self.times)


class Context:
    def __init__(self, args):
        self.quarl = os.path.abspath(args.quarl)
        self.make_corpus = os.path.abspath(args.make_corpus)
        self.dir = args.dir
        self.this_script = os.path.abspath(__file__)

    def corpus(self, mebibytes):
        path = os.path.join(self.dir, f"corpus-{mebibytes}.txt")
        if not os.path.exists(path) or os.path.getsize(path) != mebibytes << 20:
            print(f"making {path}", file=sys.stderr)
            subprocess.run([self.make_corpus, path, str(mebibytes)], check=True)
        return path

    def time_in_tmux(self, argv, stdout_path):
        """Wall time of argv run in an 80x25 tmux window, timed inside the window."""
        result = stdout_path + ".seconds"
        if os.path.exists(result):
            os.unlink(result)
        inner = " ".join(shlex_quote(a) for a in
                         [sys.executable, self.this_script, "--time-here", result, "--"] + argv)
        session = f"quarl-bench-{os.getpid()}"
        subprocess.run(["tmux", "new-session", "-d", "-s", session, "-x", "80", "-y", "25", inner],
                       check=True)
        while subprocess.run(["tmux", "has-session", "-t", session], stderr=subprocess.DEVNULL,
                             check=False).returncode == 0:
            time.sleep(0.01)
        with open(result) as f:
            return float(f.read())


def shlex_quote(text):
    import shlex
    return shlex.quote(text)


def quarl_cmd(ctx, out, *switches, corpus):
    return [ctx.quarl] + list(switches) + ["/I" + corpus, "/O" + out]


def jobs(ctx, wanted):
    c256 = ctx.corpus(256)
    d = ctx.dir

    def out(name):
        return os.path.join(d, name)

    table = []
    if 1 in wanted:
        table.append(("1 rare unit, quiet", [
            Command("quarl", quarl_cmd(ctx, out("q1"), "/S" + RARE, "/Q", corpus=c256), out("q1")),
            Command("rg -F -i", ["rg", "-F", "-i", RARE, c256], out("r1")),
            Command("grep -F -i", ["grep", "-F", "-i", RARE, c256], out("g1"))]))
    if 2 in wanted:
        table.append(("2 common unit, quiet", [
            Command("quarl", quarl_cmd(ctx, out("q2"), "/S" + COMMON, "/Q", corpus=c256), out("q2")),
            Command("rg -F -i", ["rg", "-F", "-i", COMMON, c256], out("r2")),
            Command("grep -F -i", ["grep", "-F", "-i", COMMON, c256], out("g2"))]))
    if 3 in wanted:
        table.append(("3 whole word /W", [
            Command("quarl", quarl_cmd(ctx, out("q3"), "/S" + COMMON, "/W", "/Q", corpus=c256),
                    out("q3")),
            Command("rg -F -i -w", ["rg", "-F", "-i", "-w", COMMON, c256], out("r3")),
            Command("grep -F -i -w", ["grep", "-F", "-i", "-w", COMMON, c256], out("g3"))]))
    if 4 in wanted:
        table.append(("4 exclusion only /N", [
            Command("quarl", quarl_cmd(ctx, out("q4"), "/N" + RARE, "/Q", corpus=c256), out("q4")),
            Command("grep -v -F -i", ["grep", "-v", "-F", "-i", RARE, c256], out("g4")),
            Command("rg -v -F -i", ["rg", "-v", "-F", "-i", RARE, c256], out("r4"))]))
    if 5 in wanted:
        table.append(("5 two units, any order", [
            Command("quarl", quarl_cmd(ctx, out("q5"), "/S" + RARE, "/S" + COMMON, "/Q",
                                       corpus=c256), out("q5")),
            Command("rg, then rg", f"rg -F -i {RARE} {c256} | rg -F -i {COMMON} > {out('r5')}",
                    out("r5"), shell=True),
            Command("grep, then grep",
                    f"grep -F -i {RARE} {c256} | grep -F -i {COMMON} > {out('g5')}", out("g5"),
                    shell=True)]))
    if 6 in wanted:
        for number, unit in ((1, RARE), (2, COMMON)):
            table.append((f"6 job {number} with the display, in tmux 80x25", [
                Command("quarl display", quarl_cmd(ctx, out(f"d{number}"), "/S" + unit,
                                                   corpus=c256), out(f"d{number}"), tmux=True),
                Command("quarl quiet", quarl_cmd(ctx, out(f"e{number}"), "/S" + unit, "/Q",
                                                 corpus=c256), out(f"e{number}"), tmux=True)]))
    if 7 in wanted:
        c1024 = ctx.corpus(1024)
        table.append(("7 rare unit, 1 GiB against 256 MiB", [
            Command("quarl 1 GiB", quarl_cmd(ctx, out("q7"), "/S" + RARE, "/Q", corpus=c1024),
                    out("q7")),
            Command("quarl 256 MiB", quarl_cmd(ctx, out("q7s"), "/S" + RARE, "/Q", corpus=c256),
                    out("q7s"))]))
    return table


def matched_lines(command):
    """The matching lines a command wrote, for comparing Quarl's with its peers'."""
    with open(command.out, "rb") as f:
        data = f.read()
    if command.label.startswith("quarl"):
        start = data.find(b"\r\n\r\n") + 4  # after the file banner
        end = data.rfind(b"\r\n\"", start)  # the footer's empty first line
        if end < 0:
            end = data.rfind(b"\r\nI=", start)
        data = data[start:end] if end >= start else b""
    return data


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quarl")
    parser.add_argument("--make-corpus")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--jobs", default="1,2,3,4,5,6,7")
    default_dir = "/dev/shm/quarl-bench" if shutil.disk_usage("/dev/shm").free > (4 << 30) \
        else "/tmp/quarl-bench"
    parser.add_argument("--dir", default=default_dir)
    parser.add_argument("--time-here", help=argparse.SUPPRESS)
    parser.add_argument("argv", nargs="*", help=argparse.SUPPRESS)
    args = parser.parse_args()

    if args.time_here:  # inside the tmux window: time the command with the window as terminal
        start = time.perf_counter()
        subprocess.run(args.argv, check=False)
        with open(args.time_here, "w") as f:
            f.write(str(time.perf_counter() - start))
        return

    os.makedirs(args.dir, exist_ok=True)
    ctx = Context(args)
    wanted = {int(j) for j in args.jobs.split(",")}
    table = jobs(ctx, wanted)

    rows = []
    for name, commands in table:
        print(f"job {name}: {args.runs} rounds", file=sys.stderr)
        for _ in range(args.runs):
            for command in commands:
                command.times.append(command.run(ctx))
        quarl = commands[0]
        quarl_memory = peak_memory_kib(quarl.argv, quarl.out + ".stdout") if not quarl.tmux \
            else None
        for peer in commands[1:]:
            same = ""
            if not peer.label.startswith("quarl"):
                same = "yes" if matched_lines(quarl) == matched_lines(peer) else "NO"
            rows.append((name, quarl.label, quarl.median(), peer.label, peer.median(),
                         quarl.median() / peer.median(), quarl_memory, same))
        if name.startswith("7"):
            small_memory = peak_memory_kib(commands[1].argv, commands[1].out + ".stdout")
            rows.append((name, "peak memory", None, "", None, None, small_memory, ""))

    cpu = "unknown processor"
    try:
        with open("/proc/cpuinfo") as f:
            found = re.search(r"model name\s*:\s*(.*)", f.read())
            cpu = found.group(1).strip() if found else cpu
    except OSError:
        pass
    print(f"\n{os.cpu_count()} cores ({cpu}), {platform.system()}, medians of {args.runs} runs\n")
    print("| Job | Quarl | median | Peer | median | Quarl/peer | Quarl peak memory | Same lines |")
    print("|---|---|---|---|---|---|---|---|")
    for name, q, qt, p, pt, ratio, memory, same in rows:
        memory_text = f"{memory / 1024:.1f} MiB" if memory else ""
        if qt is None:
            print(f"| {name} | 256 MiB corpus | | | | | {memory_text} | |")
            continue
        print(f"| {name} | {q} | {qt * 1000:.0f} ms | {p} | {pt * 1000:.0f} ms | {ratio:.2f} | "
              f"{memory_text} | {same} |")


if __name__ == "__main__":
    main()
