"""The jobs of the speed benchmark; bench/run_bench.sh builds what they need and runs this.

Every job runs on both corpus shapes (--corpora board,nodes) in the same invocation. Every
command writes its matching lines to a file (> out for the peers, /O for Quarl). The commands of
a job run in turn, round after round, so that a change in the machine's load falls on all of
them alike; a command's output file is removed before its clock starts. The table gives medians,
the ratio of Quarl's median to each peer's against the ratio asked for, how far the runs lay
apart, Quarl's peak memory (the maximum resident set size that /usr/bin/time reports, from a run
of its own) and whether Quarl's records are byte for byte the peer's lines.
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

# The two corpus shapes (bench/corpus/make_corpus.cpp) and their units, found at known rates.
CORPORA = {
    "board": {  # bulletin-board records and prose
        "rare": "velkspar",  # about 1 line in 2,000
        "letters": "hayes",  # about 1 line in 10
        "digits": "9600",  # about 1 line in 10
        "second": "555",  # six lines in ten
    },
    "nodes": {  # node-list records of about 70 bytes
        "rare": "quillmere",
        "letters": "kestrel",
        "digits": "9600",  # about 1 line in 12
        "second": "555",  # six lines in seven
    },
}
BELL_FILE_LINES = 1_000_000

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

    def __init__(self, label, argv, out, shell=False, tmux=False, lines_of=None):
        self.label, self.argv, self.out, self.shell, self.tmux = label, argv, out, shell, tmux
        self.lines_of = lines_of  # a file whose every line the command must write
        self.times = []
        self.memory_kib = None

    def is_quarl(self):
        return self.label.startswith("quarl")

    def run(self, ctx):
        for path in (self.out, self.out + ".stdout"):
            if os.path.exists(path):
                os.unlink(path)
        if self.tmux:
            return ctx.time_in_tmux(self.argv, self.out + ".stdout")
        if self.shell:
            return time_one(["bash", "-c", self.argv], self.out + ".stdout")
        # A peer's matching lines are its standard output; Quarl's go to /O.
        return time_one(self.argv, self.out + ".stdout" if self.is_quarl() else self.out)

    def measure_memory(self, ctx):
        """Quarl's peak memory, from a run of its own under /usr/bin/time."""
        if self.tmux:
            report = self.out + ".time"
            ctx.time_in_tmux(["/usr/bin/time", "-f", "%M", "-o", report] + self.argv,
                             self.out + ".stdout")
            with open(report) as f:
                self.memory_kib = int(f.read().split()[-1])
        else:
            self.memory_kib = peak_memory_kib(self.argv, self.out + ".stdout")

    def median(self):
        return statistics.median(self.times)

    def spread(self):
        """How far the runs lay apart: (slowest - fastest) / median."""
        return (max(self.times) - min(self.times)) / self.median()


class Context:
    def __init__(self, args):
        self.quarl = os.path.abspath(args.quarl)
        self.make_corpus = os.path.abspath(args.make_corpus)
        self.dir = args.dir
        self.this_script = os.path.abspath(__file__)

    def corpus(self, shape, mebibytes):
        name = f"corpus-{mebibytes}.txt" if shape == "board" else f"{shape}-{mebibytes}.txt"
        path = os.path.join(self.dir, name)
        if not os.path.exists(path) or os.path.getsize(path) != mebibytes << 20:
            print(f"making {path}", file=sys.stderr)
            subprocess.run([self.make_corpus, path, str(mebibytes), shape], check=True)
        return path

    def bell_files(self, shape, corpus, unit):
        """A file of BELL_FILE_LINES lines that hold unit, taken in turn from the corpus's, and
        the same lines with a bell (byte 7) at the start of each."""
        plain = os.path.join(self.dir, f"{shape}-{unit}-lines.txt")
        bells = os.path.join(self.dir, f"{shape}-{unit}-bells.txt")
        if os.path.exists(plain) and os.path.exists(bells):
            return plain, bells
        needle = unit.lower().encode()
        found = []
        with open(corpus, "rb") as f:
            for line in f:
                if needle in line.lower():
                    found.append(line)
        lines = [found[i % len(found)] for i in range(BELL_FILE_LINES)]
        with open(plain, "wb") as f:
            f.writelines(lines)
        with open(bells, "wb") as f:
            f.writelines(b"\x07" + line for line in lines)
        return plain, bells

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


class Job:
    """Commands run in turn, and the ratios of the first (Quarl) to each of the others, with the
    ratio the issue asks for where it asks one."""

    def __init__(self, shape, number, name, commands, targets=None):
        self.shape, self.number, self.name, self.commands = shape, number, name, commands
        self.targets = targets or {}  # peer label -> greatest ratio allowed


def jobs(ctx, shapes, wanted):
    table = []
    for shape in shapes:
        units = CORPORA[shape]
        rare, letters, digits, second = (units[k] for k in ("rare", "letters", "digits", "second"))
        c256 = ctx.corpus(shape, 256)

        def out(name):
            return os.path.join(ctx.dir, f"{shape}-{name}")

        def job(number, name, commands, targets=None):
            if number in wanted:
                table.append(Job(shape, number, name, commands, targets))

        def quiet_search(number, name, tag, unit, rg_target=None, grep_target=None):
            job(number, name, [
                Command("quarl", quarl_cmd(ctx, out(f"q{tag}"), "/S" + unit, "/Q", corpus=c256),
                        out(f"q{tag}")),
                Command("rg -F -i", ["rg", "-F", "-i", unit, c256], out(f"r{tag}")),
                Command("grep -F -i", ["grep", "-F", "-i", unit, c256], out(f"g{tag}"))],
                {"rg -F -i": rg_target, "grep -F -i": grep_target})

        quiet_search(1, f"rare unit {rare}, quiet, /O", "1", rare, 1.0, 0.3)
        quiet_search(2, f"common unit of letters {letters}, quiet, /O", "2", letters, 0.8)
        quiet_search(3, f"common unit of digits {digits}, quiet, /O", "3", digits, 0.8)
        job(4, f"whole word /W {letters}", [
            Command("quarl", quarl_cmd(ctx, out("q4"), "/S" + letters, "/W", "/Q", corpus=c256),
                    out("q4")),
            Command("rg -F -i -w", ["rg", "-F", "-i", "-w", letters, c256], out("r4")),
            Command("grep -F -i -w", ["grep", "-F", "-i", "-w", letters, c256], out("g4"))],
            {"rg -F -i -w": 0.8})
        job(5, f"exclusion only /N {rare}", [
            Command("quarl", quarl_cmd(ctx, out("q5"), "/N" + rare, "/Q", corpus=c256), out("q5")),
            Command("grep -v -F -i", ["grep", "-v", "-F", "-i", rare, c256], out("g5")),
            Command("rg -v -F -i", ["rg", "-v", "-F", "-i", rare, c256], out("r5"))],
            {"grep -v -F -i": 0.8})
        job(6, f"two units {digits} and {second}, the second in most lines", [
            Command("quarl", quarl_cmd(ctx, out("q6"), "/S" + digits, "/S" + second, "/Q",
                                       corpus=c256), out("q6")),
            Command("rg A | rg B", f"rg -F -i {digits} {c256} | rg -F -i {second} > {out('r6')}",
                    out("r6"), shell=True),
            Command("grep A | grep B",
                    f"grep -F -i {digits} {c256} | grep -F -i {second} > {out('g6')}", out("g6"),
                    shell=True)],
            {"rg A | rg B": 0.8})
        if 7 in wanted:
            for tag, unit, target in (("r", rare, 1.15), ("l", letters, 1.15), ("d", digits, 1.15)):
                job(7, f"display on (tmux 80x25), {unit}", [
                    Command("quarl display", quarl_cmd(ctx, out(f"d7{tag}"), "/S" + unit,
                                                       corpus=c256), out(f"d7{tag}"), tmux=True),
                    Command("quarl quiet", quarl_cmd(ctx, out(f"e7{tag}"), "/S" + unit, "/Q",
                                                     corpus=c256), out(f"e7{tag}"), tmux=True)],
                    {"quarl quiet": target})
        if 8 in wanted:
            plain, bells = ctx.bell_files(shape, c256, digits)
            job(8, f"display on (tmux 80x25), {BELL_FILE_LINES:,} lines of {digits}, bells", [
                Command("quarl bells", quarl_cmd(ctx, out("d8b"), "/S" + digits, corpus=bells),
                        out("d8b"), tmux=True, lines_of=bells),
                Command("quarl no bells", quarl_cmd(ctx, out("d8p"), "/S" + digits, corpus=plain),
                        out("d8p"), tmux=True, lines_of=plain)],
                {"quarl no bells": 1.2})
        if 9 in wanted:
            c1024 = ctx.corpus(shape, 1024)
            job(9, f"rare unit {rare}, 1 GiB, quiet, /O", [
                Command("quarl 1 GiB", quarl_cmd(ctx, out("q9"), "/S" + rare, "/Q", corpus=c1024),
                        out("q9")),
                Command("rg -F -i", ["rg", "-F", "-i", rare, c1024], out("r9")),
                Command("wc -l", ["wc", "-l", c1024], out("w9")),
                Command("quarl 256 MiB", quarl_cmd(ctx, out("q9s"), "/S" + rare, "/Q",
                                                   corpus=c256), out("q9s"))],
                {"rg -F -i": 0.6, "wc -l": 0.6})
    return table


def matched_lines(command):
    """The matching lines a command wrote, for comparing Quarl's with its peers'."""
    with open(command.out, "rb") as f:
        data = f.read()
    if command.is_quarl():
        start = data.find(b"\r\n\r\n") + 4  # after the file banner
        end = data.rfind(b"\r\n\"", start)  # the footer's empty first line
        if end < 0:
            end = data.rfind(b"\r\nI=", start)
        data = data[start:end] if end >= start else b""
    return data


def same_lines(quarl, peer):
    """Whether the records are the lines they must be: the peer's, or those of a file all of
    whose lines match; empty where nothing says which lines."""
    def check(command):
        if command.lines_of is None:
            return None
        with open(command.lines_of, "rb") as f:
            return matched_lines(command) == f.read()

    if quarl.lines_of is not None:
        return "yes" if check(quarl) and check(peer) is not False else "NO"
    if peer.label == "wc -l" or peer.label == "quarl 256 MiB":
        return ""
    return "yes" if matched_lines(quarl) == matched_lines(peer) else "NO"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quarl")
    parser.add_argument("--make-corpus")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--jobs", default="1,2,3,4,5,6,7,8,9")
    parser.add_argument("--corpora", default="board,nodes")
    default_dir = "/dev/shm/quarl-bench" if shutil.disk_usage("/dev/shm").free > (6 << 30) \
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
    shapes = [s for s in args.corpora.split(",") if s]
    for shape in shapes:
        if shape not in CORPORA:
            parser.error(f"no corpus shape {shape}; there are {', '.join(CORPORA)}")
    table = jobs(ctx, shapes, wanted)

    rows = []
    for job in table:
        commands = job.commands
        print(f"{job.shape} job {job.number} {job.name}: {args.runs} rounds", file=sys.stderr)
        for _ in range(args.runs):
            for command in commands:
                command.times.append(command.run(ctx))
        for command in commands:
            if command.is_quarl():
                command.measure_memory(ctx)
        quarl = commands[0]
        for peer in commands[1:]:
            target = job.targets.get(peer.label)
            ratio = quarl.median() / peer.median()
            rows.append((job, quarl, peer, ratio, target, same_lines(quarl, peer)))

    cpu = "unknown processor"
    try:
        with open("/proc/cpuinfo") as f:
            found = re.search(r"model name\s*:\s*(.*)", f.read())
            cpu = found.group(1).strip() if found else cpu
    except OSError:
        pass
    load = " ".join(f"{x:.1f}" for x in os.getloadavg())
    print(f"\n{os.cpu_count()} cores ({cpu}), {platform.system()}, medians of {args.runs} runs, "
          f"load average at the end {load}\n")
    print("| Corpus | Job | Quarl | median | Peer | median | Quarl/peer | Target | Holds "
          "| Spread Quarl, peer | Peak memory | Same lines |")
    print("|---|---|---|---|---|---|---|---|---|---|---|---|")

    def memory_text(command):
        return f"{command.memory_kib / 1024:.1f} MiB" if command.memory_kib else ""

    worst_memory = 0
    for job, quarl, peer, ratio, target, same in rows:
        memory = memory_text(quarl)
        if peer.is_quarl():
            memory += f", {memory_text(peer)}"
        worst_memory = max(worst_memory, quarl.memory_kib or 0, peer.memory_kib or 0)
        target_text = f"at most {target:.2f}" if target else ""
        holds = ("yes" if ratio <= target else "no") if target else ""
        print(f"| {job.shape} | {job.number} {job.name} | {quarl.label} | "
              f"{quarl.median() * 1000:.0f} ms | {peer.label} | {peer.median() * 1000:.0f} ms | "
              f"{ratio:.2f} | {target_text} | {holds} | "
              f"{quarl.spread() * 100:.0f}%, {peer.spread() * 100:.0f}% | {memory} | {same} |")
    print(f"\nQuarl's greatest peak memory: {worst_memory / 1024:.1f} MiB (at most 8 MiB: "
          f"{'yes' if worst_memory <= 8 << 10 else 'no'})")


if __name__ == "__main__":
    main()
