"""The jobs of the speed benchmark; bench/run_bench.sh builds what they need and runs this.

Every job runs on each corpus shape asked for (--corpora board,nodes,text) and in each folder
(--folders disk,shm):
- disk: a folder on a disk (--dir), whose files are settled in the page cache before each job:
  written back, dropped (posix_fadvise POSIX_FADV_DONTNEED) and read back once, as a file is
  after a read from disk. A file that users search has been read from disk: this is their case.
  Before every round and after the last, the job's files must still be wholly in the cache; a
  job whose files lost pages (a busy machine short of memory) runs once more, and is marked
  when they lose pages again, as some of its reads came from the disk.
- shm: /dev/shm (--shm-dir), where a file's pages are tmpfs memory, not the page cache.

Every command writes its matching lines to a file in the folder of its corpus (> out for the
peers, /O for Quarl), removed when the job is done. The commands of a job run in turn, round after round, in the reverse order
every other round, so that a change in the machine's load falls on all of them alike; a
command's output file is removed before its clock starts.

Against ripgrep, Quarl is held against the faster (by median) of `rg`, which maps the file when
it expects that to be faster, and `rg --no-mmap`; `rg -n` stands beside them, as ripgrep counts
lines only when asked and Quarl always counts them. A ratio is the median of the rounds' pair
ratios: Quarl's time over the peer's in the same round.

The output is Markdown: a table of the ratios against their targets, a column per folder, with
whether Quarl's records are byte for byte the peer's lines; then a table of every command's
median, Quarl's pace and its peak memory (the maximum resident set size that /usr/bin/time
reports, from a run of its own), and how far the runs lay apart.
"""

import argparse
import os
import platform
import re
import shlex
import shutil
import statistics
import subprocess
import sys
import time

# The corpus shapes (bench/corpus/make_corpus.cpp) and their units, found at known rates. A job
# runs on a shape that has the units it needs.
CORPORA = {
    "board": {  # bulletin-board records and prose, CR LF
        "rare": "velkspar",  # about 1 line in 2,000
        "letters": "hayes",  # about 1 line in 10
        "digits": "9600",  # about 1 line in 10
        "pair": ("9600", "555"),  # 555 in six lines in ten
    },
    "nodes": {  # node-list records of about 70 bytes, CR LF
        "rare": "quillmere",
        "letters": "kestrel",
        "digits": "9600",  # about 1 line in 12
        "pair": ("9600", "555"),  # 555 in six lines in seven
    },
    "text": {  # today's text: documentation and C source, UTF-8, LF
        "rare": "marzipan",  # about 1 line in 2,300
        "letters": "window",  # the common word, about 1 line in 12
        "identifier": "bucket_count",  # about 1 line in 100
        "pair": ("window", "the"),  # the in about 1 line in 6
    },
}
FOLDER_TITLES = {"disk": "settled disk", "shm": "/dev/shm"}
BELL_FILE_LINES = 1_000_000
PACE_TARGET = 40.0  # GB/s, for a rare unit


def corpus_name(shape, mebibytes):
    return f"corpus-{mebibytes}.txt" if shape == "board" else f"{shape}-{mebibytes}.txt"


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

    def __init__(self, label, argv, out, shell=False, tmux=False, lines_of=None, numbered=False):
        self.label, self.argv, self.out, self.shell, self.tmux = label, argv, out, shell, tmux
        self.lines_of = lines_of  # a file whose every line the command must write
        self.numbered = numbered  # its lines begin with their number and a colon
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


class Comparison:
    """Quarl against a peer: the fastest by median of `alternatives` (commands of the job), with
    the greatest ratio allowed where one is asked for."""

    def __init__(self, label, alternatives, target=None, target_text=None, check_lines=True):
        self.label, self.alternatives, self.target = label, alternatives, target
        self.target_text = target_text or (f"≤ {target:.2f}" if target else "")
        self.check_lines = check_lines

    def peer(self):
        return min(self.alternatives, key=Command.median)

    def ratio(self, quarl):
        peer = self.peer()
        return statistics.median(q / p for q, p in zip(quarl.times, peer.times))

    def holds(self, quarl):
        return None if self.target is None else self.ratio(quarl) <= self.target


class Job:
    """Commands run in turn; the first is Quarl, held against each comparison."""

    def __init__(self, shape, folder, number, name, commands, comparisons, inputs,
                 pace_target=None):
        self.shape, self.folder, self.number, self.name = shape, folder, number, name
        self.commands, self.comparisons = commands, comparisons
        self.inputs = inputs  # the files the commands read, Quarl's first
        self.input_bytes = os.path.getsize(inputs[0])
        self.pace_target = pace_target  # GB/s
        self.evicted = False  # some of the inputs' pages left the cache during the job

    def quarl(self):
        return self.commands[0]

    def pace(self):
        """Quarl's pace in GB/s."""
        return self.input_bytes / self.quarl().median() / 1e9


class Context:
    def __init__(self, args):
        self.quarl = os.path.abspath(args.quarl)
        self.make_corpus = os.path.abspath(args.make_corpus)
        self.this_script = os.path.abspath(__file__)

    def corpus(self, folder, shape, mebibytes):
        path = os.path.join(folder.path, corpus_name(shape, mebibytes))
        if not os.path.exists(path) or os.path.getsize(path) != mebibytes << 20:
            print(f"making {path}", file=sys.stderr)
            subprocess.run([self.make_corpus, path, str(mebibytes), shape], check=True)
        return path

    def bell_files(self, folder, shape, corpus, unit):
        """A file of BELL_FILE_LINES lines that hold unit, taken in turn from the corpus's, and
        the same lines with a bell (byte 7) at the start of each."""
        plain = os.path.join(folder.path, f"{shape}-{unit}-lines.txt")
        bells = os.path.join(folder.path, f"{shape}-{unit}-bells.txt")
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
        inner = " ".join(shlex.quote(a) for a in
                         [sys.executable, self.this_script, "--time-here", result, "--"] + argv)
        session = f"quarl-bench-{os.getpid()}"
        subprocess.run(["tmux", "new-session", "-d", "-s", session, "-x", "80", "-y", "25", inner],
                       check=True)
        while subprocess.run(["tmux", "has-session", "-t", session], stderr=subprocess.DEVNULL,
                             check=False).returncode == 0:
            time.sleep(0.01)
        with open(result) as f:
            return float(f.read())


class Folder:
    """Where a column's corpora and outputs are, and whether its files are settled."""

    def __init__(self, key, path):
        self.key, self.path, self.title = key, path, FOLDER_TITLES[key]
        self.settles = key == "disk"

    def file_system(self):
        found = subprocess.run(["stat", "-f", "-c", "%T", self.path], capture_output=True,
                               text=True, check=False)
        return found.stdout.strip() or "unknown"


def cached_bytes(path):
    """How much of the file is in the page cache (fincore), or None when that cannot be told."""
    found = subprocess.run(["fincore", "--bytes", "--noheadings", "--output", "RES", path],
                           capture_output=True, text=True, check=False)
    try:
        return int(found.stdout.split()[0])
    except (IndexError, ValueError):
        return None


def settle(path):
    """Leaves the file in the page cache as after a read from disk: written back, dropped, then
    read back once (the cache then holds its pages in large folios)."""
    size = os.path.getsize(path)
    fd = os.open(path, os.O_RDONLY)
    try:
        os.fsync(fd)
        os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
        dropped = cached_bytes(path)
        while os.read(fd, 1 << 20):
            pass
    finally:
        os.close(fd)
    read_back = cached_bytes(path)
    if dropped is None or read_back is None or size == 0:
        return "(fincore cannot tell how much is cached)"
    note = f"{dropped * 100 // size}% cached after the drop, {read_back * 100 // size}% read back"
    if dropped > size // 2:
        note += ": NOT DROPPED, the folder is not settled"
    return note


def room_needed(folder, shapes, wanted):
    """Bytes the corpora not yet made in folder take, and room for the outputs."""
    needed = 1 << 30
    for shape in shapes:
        for mebibytes in (256, 1024) if 9 in wanted else (256,):
            if not os.path.exists(os.path.join(folder.path, corpus_name(shape, mebibytes))):
                needed += mebibytes << 20
    return needed


def wholly_cached(paths):
    """Whether every page of the files is in the page cache (true where fincore cannot tell);
    the files that are not are named."""
    wholly = True
    for path in paths:
        cached, size = cached_bytes(path), os.path.getsize(path)
        if cached is not None and cached < size:
            print(f"  {os.path.basename(path)}: {cached * 100 / size:.1f}% cached",
                  file=sys.stderr)
            wholly = False
    return wholly


def remove_outputs(job):
    for command in job.commands:
        for path in (command.out, command.out + ".stdout", command.out + ".time",
                     command.out + ".stdout.time", command.out + ".stdout.seconds"):
            if os.path.exists(path):
                os.unlink(path)


def quarl_cmd(ctx, out, *switches, corpus):
    return [ctx.quarl] + list(switches) + ["/I" + corpus, "/O" + out]


def ripgrep(flags, unit, corpus, out):
    """ripgrep's three ways: mapping the file or not as it expects faster, never mapping it, and
    counting lines."""
    text = " ".join(flags)
    return [Command(f"rg {text}", ["rg"] + flags + [unit, corpus], out("r")),
            Command(f"rg --no-mmap {text}", ["rg", "--no-mmap"] + flags + [unit, corpus],
                    out("m")),
            Command(f"rg -n {text}", ["rg", "-n"] + flags + [unit, corpus], out("n"),
                    numbered=True)]


def against_ripgrep(commands, target):
    """Quarl against the faster of ripgrep's first two ways, and beside its way that counts
    lines."""
    return [Comparison(commands[0].label, commands[:2], target),
            Comparison(commands[2].label, commands[2:])]


def jobs_in(ctx, shape, folder, wanted):
    """The jobs of one corpus shape in one folder, in the order they run."""
    units = CORPORA[shape]
    rare, letters, digits = units.get("rare"), units.get("letters"), units.get("digits")
    c256 = ctx.corpus(folder, shape, 256)
    table = []

    def out_of(tag):
        return lambda peer: os.path.join(folder.path, f"{shape}-{peer}{tag}")

    def job(number, name, commands, comparisons, inputs=(c256,), pace_target=None):
        if number in wanted:
            table.append(Job(shape, folder, number, name, commands, comparisons, list(inputs),
                             pace_target))

    def quarl(tag, *switches, corpus=c256, label="quarl", tmux=False):
        out = out_of(tag)("q")
        return Command(label, quarl_cmd(ctx, out, *switches, corpus=corpus), out, tmux=tmux)

    def grep(tag, flags, unit):
        return Command(" ".join(["grep"] + flags), ["grep"] + flags + [unit, c256],
                       out_of(tag)("g"))

    def search_job(number, name, tag, unit, switches, rg_flags, rg_target, grep_target=None):
        rg = ripgrep(rg_flags, unit, c256, out_of(tag))
        grep_command = grep(tag, rg_flags, unit)
        job(number, name, [quarl(tag, "/S" + unit, *switches)] + rg + [grep_command],
            against_ripgrep(rg, rg_target) +
            [Comparison(grep_command.label, [grep_command], grep_target)],
            pace_target=PACE_TARGET if number == 1 else None)

    if rare:
        search_job(1, f"rare unit {rare}, quiet, /O", "1", rare, ["/Q"], ["-F", "-i"], 0.30, 0.30)
    if letters:
        search_job(2, f"common unit of letters {letters}, quiet, /O", "2", letters, ["/Q"],
                   ["-F", "-i"], 0.70)
    if digits:
        search_job(3, f"common unit of digits {digits}, quiet, /O", "3", digits, ["/Q"],
                   ["-F", "-i"], 0.70)
    if letters:
        search_job(4, f"whole word /W {letters}", "4", letters, ["/W", "/Q"],
                   ["-F", "-i", "-w"], 0.80)
    if rare and 5 in wanted:
        rg = ripgrep(["-v", "-F", "-i"], rare, c256, out_of("5"))
        grep_command = grep("5", ["-v", "-F", "-i"], rare)
        job(5, f"exclusion only /N {rare}", [quarl("5", "/N" + rare, "/Q")] + rg + [grep_command],
            [Comparison(grep_command.label, [grep_command], 0.80)] + against_ripgrep(rg, None))
    if "pair" in units and 6 in wanted:
        first, second = units["pair"]
        out = out_of("6")
        piped = [
            Command("rg A | rg B", f"rg -F -i {first} {c256} | rg -F -i {second} > {out('r')}",
                    out("r"), shell=True),
            Command("rg --no-mmap A | rg B",
                    f"rg --no-mmap -F -i {first} {c256} | rg -F -i {second} > {out('m')}",
                    out("m"), shell=True),
            # Its lines begin with their numbers, in which the second unit may stand.
            Command("rg -n A | rg B",
                    f"rg -n -F -i {first} {c256} | rg -F -i {second} > {out('n')}", out("n"),
                    shell=True),
            Command("grep A | grep B",
                    f"grep -F -i {first} {c256} | grep -F -i {second} > {out('g')}", out("g"),
                    shell=True)]
        job(6, f"two units {first} and {second}",
            [quarl("6", "/S" + first, "/S" + second, "/Q")] + piped,
            [Comparison("rg A | rg B", piped[:2], 0.70),
             Comparison("rg -n A | rg B", piped[2:3], check_lines=False),
             Comparison("grep A | grep B", piped[3:])])
    if 7 in wanted:
        for tag, unit in (("r", rare), ("l", letters), ("d", digits)):
            if unit:
                shown = quarl(f"7{tag}", "/S" + unit, label="quarl display", tmux=True)
                quiet = quarl(f"7{tag}q", "/S" + unit, "/Q", label="quarl quiet", tmux=True)
                job(7, f"display on (tmux 80x25), {unit}", [shown, quiet],
                    [Comparison("Quarl, quiet", [quiet], 1.05)])
    if digits and 8 in wanted:
        plain, bells = ctx.bell_files(folder, shape, c256, digits)
        with_bells = quarl("8b", "/S" + digits, corpus=bells, label="quarl bells", tmux=True)
        without = quarl("8p", "/S" + digits, corpus=plain, label="quarl no bells", tmux=True)
        with_bells.lines_of, without.lines_of = bells, plain
        job(8, f"display on (tmux 80x25), {BELL_FILE_LINES:,} lines of {digits}, bells",
            [with_bells, without], [Comparison("Quarl, no bells", [without], 1.2)],
            (bells, plain))
    if rare and 9 in wanted:
        c1024 = ctx.corpus(folder, shape, 1024)
        rg = ripgrep(["-F", "-i"], rare, c1024, out_of("9"))
        lines = Command("wc -l", ["wc", "-l", c1024], out_of("9")("w"))
        small = quarl("9s", "/S" + rare, "/Q", label="quarl 256 MiB")
        beside = [Comparison("wc -l", [lines], 0.60, check_lines=False),
                  Comparison("Quarl, 256 MiB", [small], target_text="linear is 4",
                             check_lines=False)]
        job(9, f"rare unit {rare}, 1 GiB, quiet, /O",
            [quarl("9", "/S" + rare, "/Q", corpus=c1024, label="quarl 1 GiB")] + rg +
            [lines, small], against_ripgrep(rg, 0.30) + beside, (c1024, c256), PACE_TARGET)
    if "identifier" in units:
        search_job(10, f"identifier {units['identifier']}, quiet, /O", "10",
                   units["identifier"], ["/Q"], ["-F", "-i"], None)
    return table


def matched_lines(command):
    """The matching lines a command wrote, without CRs (Quarl drops every CR it reads) and
    without ripgrep's line numbers, for comparing Quarl's with its peers'."""
    with open(command.out, "rb") as f:
        data = f.read()
    if command.is_quarl():
        start = data.find(b"\r\n\r\n") + 4  # after the file banner
        end = data.rfind(b"\r\n\"", start)  # the footer's empty first line
        if end < 0:
            end = data.rfind(b"\r\nI=", start)
        data = data[start:end] if end >= start else b""
    data = data.replace(b"\r", b"")
    if command.numbered:
        data = re.sub(rb"(?m)^[0-9]+:", b"", data)
    return data


def same_lines(quarl, comparison):
    """Whether the records are the lines they must be: the peer's, or those of a file all of
    whose lines match; None where nothing says which lines."""
    peer = comparison.peer()

    def check(command):
        with open(command.lines_of, "rb") as f:
            return matched_lines(command) == f.read().replace(b"\r", b"")

    if quarl.lines_of is not None:
        return check(quarl) and (peer.lines_of is None or check(peer))
    if not comparison.check_lines:
        return None
    return all(matched_lines(quarl) == matched_lines(c) for c in comparison.alternatives)


def run_rounds(job, runs, ctx):
    """The job's rounds, on its files settled first; whether they stayed in the cache."""
    if job.folder.settles:
        for path in job.inputs:
            print(f"  settled {os.path.basename(path)}: {settle(path)}", file=sys.stderr)
    stayed = True
    for command in job.commands:
        command.times = []
    for round_number in range(runs):
        if job.folder.settles:
            stayed = wholly_cached(job.inputs) and stayed
        order = job.commands if round_number % 2 == 0 else job.commands[::-1]
        times = {command.label: command.run(ctx) for command in order}
        for command in job.commands:
            command.times.append(times[command.label])
    return (not job.folder.settles or wholly_cached(job.inputs)) and stayed


def run_jobs(table, runs, ctx):
    for job in table:
        print(f"{job.shape} job {job.number} {job.name}, {job.folder.title}: {runs} rounds",
              file=sys.stderr)
        # A job whose files lost pages (the machine was short of memory) runs once more.
        job.evicted = not run_rounds(job, runs, ctx)
        if job.evicted:
            print("  files evicted from the cache during the job: once more", file=sys.stderr)
            job.evicted = not run_rounds(job, runs, ctx)
        for command in job.commands:
            if command.is_quarl():
                command.measure_memory(ctx)
        job.lines = {c.label: same_lines(job.quarl(), c) for c in job.comparisons}
        remove_outputs(job)


def machine_line(runs, folders, load_before):
    cpu = "unknown processor"
    try:
        with open("/proc/cpuinfo") as f:
            found = re.search(r"model name\s*:\s*(.*)", f.read())
            cpu = found.group(1).strip() if found else cpu
    except OSError:
        pass
    rg = subprocess.run(["rg", "--version"], capture_output=True, text=True, check=False)
    load = " ".join(f"{x:.1f}" for x in os.getloadavg())
    where = "; ".join(f"{f.title}: {f.path} ({f.file_system()})" for f in folders)
    return (f"{os.cpu_count()} cores ({cpu}), {platform.system()} {platform.release()}, "
            f"{rg.stdout.splitlines()[0] if rg.stdout else 'ripgrep'}; ratios are medians of "
            f"{runs} pair ratios; load average {load_before} at the start, {load} at the end; "
            f"{where}")


def cell(text):
    """Text for a cell of a Markdown table."""
    return text.replace("|", "\\|")


def command_text(label):
    """A command in a code span; Quarl held against itself as it is."""
    return label if label.lower().startswith("quarl") else f"`{cell(label)}`"


def evicted_mark(job):
    return " (evicted)" if job.evicted else ""


def ratio_text(value, holds):
    return f"{value:.2f}" + (" (no)" if holds is False else "")


def print_tables(table, folders, runs, load_before):
    print(f"\n{machine_line(runs, folders, load_before)}\n")
    print("Against ripgrep, the faster (by median) of `rg` and `rg --no-mmap`; `rg -n` counts "
          "lines, as Quarl always does. (no) marks a target missed; (evicted), a settled file "
          "that lost pages from the cache during its job, so that some reads came from the "
          "disk.\n")
    keys = []  # (shape, number, name) in the order run, each once
    by_key = {}
    for job in table:
        key = (job.shape, job.number, job.name)
        if key not in by_key:
            keys.append(key)
            by_key[key] = {}
        by_key[key][job.folder.key] = job

    print("| Corpus | Job | Quarl against | Target | "
          + " | ".join(f.title for f in folders) + " | Same lines |")
    print("|---|---|---|---|" + "---|" * len(folders) + "---|")
    for key in keys:
        jobs = by_key[key]
        some = next(iter(jobs.values()))
        for index, comparison in enumerate(some.comparisons):
            cells, lines = [], []
            for folder in folders:
                job = jobs.get(folder.key)
                if job is None:
                    cells.append("")
                    continue
                here = job.comparisons[index]
                cells.append(ratio_text(here.ratio(job.quarl()), here.holds(job.quarl())) +
                             evicted_mark(job))
                lines.append(job.lines[here.label])
            same = "" if not lines or None in lines else ("yes" if all(lines) else "NO")
            print(f"| {key[0]} | {key[1]} {cell(key[2])} | {command_text(comparison.label)} | "
                  f"{comparison.target_text} | {' | '.join(cells)} | {same} |")
        if some.pace_target:
            cells = []
            for folder in folders:
                job = jobs.get(folder.key)
                pace = job.pace() if job else None
                cells.append("" if pace is None else
                             f"{pace:.1f} GB/s" + (" (no)" if pace < job.pace_target else "") +
                             evicted_mark(job))
            print(f"| {key[0]} | {key[1]} {cell(key[2])} | Quarl's pace | "
                  f"≥ {some.pace_target:.0f} "
                  f"GB/s | {' | '.join(cells)} | |")

    print("\n| Corpus | Job | Folder | Medians | Quarl's pace | Peak memory | Spread |")
    print("|---|---|---|---|---|---|---|")
    worst_memory = 0
    for key in keys:
        for folder in folders:
            job = by_key[key].get(folder.key)
            if job is None:
                continue
            medians = ", ".join(f"{command_text(c.label)} {c.median() * 1000:.0f} ms"
                                for c in job.commands)
            pace = f"{job.pace():.1f} GB/s"
            memory = ", ".join(f"{c.memory_kib / 1024:.1f} MiB" for c in job.commands
                               if c.memory_kib)
            worst_memory = max([worst_memory] + [c.memory_kib or 0 for c in job.commands])
            spreads = f"Quarl {job.quarl().spread() * 100:.0f}%, greatest " \
                      f"{max(c.spread() for c in job.commands) * 100:.0f}%"
            print(f"| {key[0]} | {key[1]} {cell(key[2])} | {folder.title}{evicted_mark(job)} | "
                  f"{medians} | {pace} | "
                  f"{memory} | {spreads} |")
    print(f"\nQuarl's greatest peak memory: {worst_memory / 1024:.1f} MiB (at most 8 MiB: "
          f"{'yes' if worst_memory <= 8 << 10 else 'no'})")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quarl")
    parser.add_argument("--make-corpus")
    parser.add_argument("--runs", type=int, default=11)
    parser.add_argument("--jobs", default="1,2,3,4,5,6,7,8,9,10")
    parser.add_argument("--corpora", default="board,nodes,text")
    parser.add_argument("--folders", default="disk,shm")
    parser.add_argument("--dir", default="/var/tmp/quarl-bench", help="the folder on disk")
    parser.add_argument("--shm-dir", default="/dev/shm/quarl-bench")
    parser.add_argument("--time-here", help=argparse.SUPPRESS)
    parser.add_argument("argv", nargs="*", help=argparse.SUPPRESS)
    args = parser.parse_args()

    if args.time_here:  # inside the tmux window: time the command with the window as terminal
        start = time.perf_counter()
        subprocess.run(args.argv, check=False)
        with open(args.time_here, "w") as f:
            f.write(str(time.perf_counter() - start))
        return

    wanted = {int(j) for j in args.jobs.split(",")}
    shapes = [s for s in args.corpora.split(",") if s]
    for shape in shapes:
        if shape not in CORPORA:
            parser.error(f"no corpus shape {shape}; there are {', '.join(CORPORA)}")
    folders = []
    for key in [k for k in args.folders.split(",") if k]:
        if key not in FOLDER_TITLES:
            parser.error(f"no folder {key}; there are {', '.join(FOLDER_TITLES)}")
        folder = Folder(key, args.dir if key == "disk" else args.shm_dir)
        os.makedirs(folder.path, exist_ok=True)
        if folder.settles and folder.file_system() in ("tmpfs", "ramfs"):
            print(f"{folder.path} is on {folder.file_system()}, not on a disk", file=sys.stderr)
        needed = room_needed(folder, shapes, wanted)
        if shutil.disk_usage(folder.path).free < needed:
            print(f"{folder.path} has not the {needed >> 20} MiB the jobs need: no column for "
                  f"{folder.title}", file=sys.stderr)
            continue
        folders.append(folder)
    if not folders:
        sys.exit("no folder to run the jobs in")
    load_before = " ".join(f"{x:.1f}" for x in os.getloadavg())

    ctx = Context(args)
    table = []
    for shape in shapes:
        in_folders = [jobs_in(ctx, shape, folder, wanted) for folder in folders]
        # Each job in every folder before the next job, so that the columns share the load.
        for jobs in zip(*in_folders):
            table.extend(jobs)
    run_jobs(table, args.runs, ctx)
    print_tables(table, folders, args.runs, load_before)


if __name__ == "__main__":
    main()
