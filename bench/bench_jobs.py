"""The jobs of the speed benchmark; bench/run_bench.sh builds what they need and runs this.

Every job runs on each corpus shape asked for (--corpora board,nodes,text), pinned to each count
of processors asked for (--cpus 1,2,all), and in each folder (--folders disk,shm):
- disk: a folder on a disk (--dir), whose files are settled in the page cache before each job:
  written back, dropped (posix_fadvise POSIX_FADV_DONTNEED) and read back once, as a file is
  after a read from disk. A file that users search has been read from disk: this is their case.
  Before every round and after the last, the job's files must still be wholly in the cache; a
  job whose files lost pages (a busy machine short of memory) runs once more, and is marked
  when they lose pages again, as some of its reads came from the disk.
- shm: /dev/shm (--shm-dir), where a file's pages are tmpfs memory, not the page cache.

Pinned to n processors, every command of the job (Quarl and its peers alike) may run only on
the last n of the processors this process may use, as `taskset -c` would pin it: the bench sets
its own affinity for the job's rounds and the commands inherit it, so that no taskset process is
timed. The display jobs' tmux server, started for each run on a socket of the bench's own,
inherits it too: the terminal shares the processors with Quarl, as on a machine that has no
more.

Every command writes its matching lines to a file in the folder of its corpus (> out for the
peers, /O for Quarl), removed when the job is done. The commands of a job run in turn, round
after round, in the reverse order every other round, so that a change in the machine's load
falls on all of them alike; a command's output file is removed before its clock starts.

Against ripgrep, Quarl is held against the faster (by median) of `rg`, which maps the file when
it expects that to be faster, and `rg --no-mmap`; `rg -n` stands beside them, as ripgrep counts
lines only when asked and Quarl always counts them. A ratio is the median of the rounds' pair
ratios: Quarl's time over the peer's in the same round.

The output is Markdown: the jobs that issue 25's targets are for, then every ratio against its
target, a column per processor count and folder, with whether Quarl's records are byte for byte
the peer's lines; then every command's median, Quarl's pace and its peak memory (the maximum
resident set size that /usr/bin/time reports, from a run of its own), how far the runs lay
apart, and a summary of that noise per column.

A job is a list of commands and the comparisons between them, with the files it reads (settled
before its rounds); a job over other inputs (a folder's tree, compressed files) is one more
entry in jobs_in with the list of its files.
"""

import argparse
import contextlib
import os
import platform
import re
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

# The corpus shapes (bench/corpus/make_corpus.cpp) and their units, found at known rates. A job
# runs on a shape that has the units it needs.
CORPORA = {
    "board": {  # bulletin-board records and prose, CR LF
        "rare": "velkspar",  # about 1 line in 2,000
        "letters": "hayes",  # about 1 line in 10
        "digits": "9600",  # about 1 line in 10
        "word": "modem",  # a word of the prose, about 1 line in 13
        "pair": ("9600", "555"),  # 555 in six lines in ten
    },
    "nodes": {  # node-list records of about 70 bytes, CR LF
        "rare": "quillmere",
        "letters": "kestrel",
        "digits": "9600",  # about 1 line in 12
        "pair": ("9600", "555"),  # 555 in six lines in seven
        "other_pair": ("9600", "xa"),  # the flag XA in four lines of 9600 in ten
    },
    "text": {  # today's text: documentation and C source, UTF-8, LF
        "rare": "marzipan",  # about 1 line in 2,300
        "letters": "window",  # the common word, about 1 line in 12
        "identifier": "bucket_count",  # about 1 line in 100
        "word": "the",  # about 1 line in 6
        "pair": ("window", "the"),
        "other_pair": ("include", "h"),  # #include <stdio.h>, about 1 line in 110
    },
}
JOB_TITLES = {
    1: "rare unit, 256 MiB",
    2: "common unit of letters",
    3: "common unit of digits (board, nodes)",
    4: "whole word /W",
    5: "exclusion only /N",
    6: "two units, the second in most lines",
    7: "display on in tmux, against quiet",
    8: "display on, a million lines with bells (board, nodes)",
    9: "rare unit, growth from 64 MiB to 1 GiB",
    10: "identifier (text)",
    11: "common word: modem (board), the (text)",
    12: "two units: 9600 + xa (nodes), include + h (text)",
}
FOLDER_TITLES = {"disk": "settled disk", "shm": "/dev/shm"}
BELL_FILE_LINES = 1_000_000
ALL = "all"  # the key of a target for all processors


class Target:
    """A bound on a figure: the same for every processor count (`every`), or one for some
    counts (`by_count`, keyed by ALL, 2 and 1); the least pace with `at_least`, otherwise the
    greatest ratio."""

    def __init__(self, every=None, by_count=None, at_least=False, unit=""):
        self.every, self.by_count = every, by_count or {}
        self.at_least, self.unit = at_least, unit

    def at(self, pinning):
        return self.every if self.every is not None else self.by_count.get(pinning.key)

    def met(self, value, pinning):
        bound = self.at(pinning)
        if bound is None:
            return None
        return value >= bound if self.at_least else value <= bound

    def text(self, pinnings):
        sign = "≥" if self.at_least else "≤"
        if self.every is not None:
            return f"{sign} {self.bound_text(self.every)}"
        return ", ".join(f"{p.short} {sign} {self.bound_text(self.at(p))}" for p in pinnings
                         if self.at(p) is not None)

    def bound_text(self, bound):
        return f"{bound:.0f}{self.unit}" if self.unit else f"{bound:.2f}"


def by_processors(everything, two, one):
    return Target(by_count={ALL: everything, 2: two, 1: one})


# Issue 25's targets, on all processors, on two and on one.
RARE_1GIB = by_processors(0.30, 0.80, 0.90)
RARE_256MIB = by_processors(0.40, 0.80, 0.90)
COMMON_UNIT = by_processors(0.30, 0.70, 0.90)
TWO_UNITS = by_processors(0.40, 0.80, 0.90)
DISPLAY = Target(1.04)
PACE_1GIB = Target(by_count={ALL: 50}, at_least=True, unit=" GB/s")
# Earlier targets, for the jobs that issue 25 does not name.
PACE_256MIB = Target(by_count={ALL: 40}, at_least=True, unit=" GB/s")

# The rows of issue 25's table, in its order: a comparison that stands for one of them is shown
# in the first table as well.
ISSUE_ROWS = ["rare unit, 256 MiB", "rare unit, 1 GiB", "common digits", "common letters",
              "two units", "LF text, a word", "LF text, two units", "display on / quiet"]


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


def fastest(commands):
    return min(commands, key=Command.median)


def spread(values):
    """How far values lay apart: (greatest - least) / median."""
    return (max(values) - min(values)) / statistics.median(values)


class Command:
    """One command of a job: how to run it and where its matching lines go."""

    def __init__(self, label, argv, out, shell=False, tmux=False, lines_of=None, numbered=False,
                 where=""):
        self.label, self.out, self.tmux = label, out, tmux
        self.argv = ["bash", "-c", argv] if shell else argv
        self.shell = shell
        self.lines_of = lines_of  # a file whose every line the command must write
        self.numbered = numbered  # its lines begin with their number and a colon
        self.where = where  # what the label leaves unsaid, as " on 64 MiB"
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
        # A peer's matching lines are its standard output; Quarl's go to /O.
        to_file = self.is_quarl() or self.shell
        return time_one(self.argv, self.out + ".stdout" if to_file else self.out)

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
        return spread(self.times)


class Comparison:
    """One of `subjects` (by default the job's Quarl) against one of `peers`, each the faster
    by median; `target` bounds the ratio, `note` says what to read it against where no target
    does, and `issue_row` names the row of issue 25's table the comparison stands for."""

    def __init__(self, label, peers, target=None, subjects=None, note="", check_lines=True,
                 issue_row=None):
        self.label, self.peers, self.target = label, peers, target
        self.subjects, self.note = subjects, note
        self.check_lines = check_lines
        self.issue_row = issue_row

    def peer(self):
        return fastest(self.peers)

    def pair_ratios(self, job):
        subject = fastest(self.subjects) if self.subjects else job.quarl()
        return [s / p for s, p in zip(subject.times, self.peer().times)]

    def ratio(self, job):
        return statistics.median(self.pair_ratios(job))

    def holds(self, job):
        return None if self.target is None else self.target.met(self.ratio(job), job.pinning)

    def target_text(self, pinnings):
        return self.target.text(pinnings) if self.target else self.note


class Job:
    """Commands run in turn; the first is Quarl, held against each comparison."""

    def __init__(self, shape, folder, pinning, number, name, commands, comparisons, inputs,
                 pace_target=None):
        self.shape, self.folder, self.pinning = shape, folder, pinning
        self.number, self.name = number, name
        self.commands, self.comparisons = commands, comparisons
        self.inputs = inputs  # the files the commands read, Quarl's first
        self.input_bytes = os.path.getsize(inputs[0])
        self.pace_target = pace_target
        self.evicted = False  # some of the inputs' pages left the cache during the job
        self.load = None  # the load average (1 minute) when the job began
        self.lines = {}

    def quarl(self):
        return self.commands[0]

    def pace(self):
        """Quarl's pace in GB/s."""
        return self.input_bytes / self.quarl().median() / 1e9

    def column(self):
        return (self.pinning.key, self.folder.key)


class Pinning:
    """The processors a job's commands may run on: the last `count` of those this process may
    use, or all of them."""

    def __init__(self, word, allowed):
        count = len(allowed) if word == ALL else int(word)
        if not 1 <= count <= len(allowed):
            raise ValueError(f"{word} processors: this process may use 1 to {len(allowed)}")
        self.processors = allowed[len(allowed) - count:]
        self.count = count
        self.key = ALL if count == len(allowed) else count
        self.short = ALL if self.key == ALL else str(count)
        if self.key == ALL:
            self.title = f"all {count}"
        else:
            self.title = "1 processor" if count == 1 else f"{count} processors"

    def listing(self):
        """The processors as taskset -c lists them."""
        return ",".join(str(p) for p in self.processors)


@contextlib.contextmanager
def pinned(pinning):
    """This process, and so every command it starts, pinned to the pinning's processors."""
    before = os.sched_getaffinity(0)
    os.sched_setaffinity(0, pinning.processors)
    try:
        yield
    finally:
        os.sched_setaffinity(0, before)


class Context:
    def __init__(self, args):
        self.quarl = os.path.abspath(args.quarl)
        self.make_corpus = os.path.abspath(args.make_corpus)
        self.this_script = os.path.abspath(__file__)
        self.tmux_runs = 0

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
        """Wall time of argv run in an 80x25 tmux window, timed inside the window; the tmux
        server is one of the bench's own (not one that other programs share), made for this run
        as this process is pinned."""
        result = stdout_path + ".seconds"
        if os.path.exists(result):
            os.unlink(result)
        inner = " ".join(shlex.quote(a) for a in
                         [sys.executable, self.this_script, "--time-here", result, "--"] + argv)
        # A server of its own for each run (the last run's may still be on its way out), whose
        # socket it leaves behind.
        self.tmux_runs += 1
        socket = os.path.join(tempfile.gettempdir(),
                              f"quarl-bench-{os.getpid()}-{self.tmux_runs}.tmux")
        tmux = ["tmux", "-S", socket]
        try:
            subprocess.run(tmux + ["new-session", "-d", "-s", "run", "-x", "80", "-y", "25",
                                   inner], check=True)
            while subprocess.run(tmux + ["has-session", "-t", "run"], stderr=subprocess.DEVNULL,
                                 check=False).returncode == 0:
                time.sleep(0.01)
        finally:
            if os.path.exists(socket):
                os.unlink(socket)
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


def sizes_needed(wanted):
    """The corpus sizes (MiB) the jobs read."""
    return (64, 256, 1024) if 9 in wanted else (256,)


def room_needed(folder, shapes, wanted):
    """Bytes the corpora not yet made in folder take, and room for the outputs."""
    needed = 1 << 30
    for shape in shapes:
        for mebibytes in sizes_needed(wanted):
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


def ripgrep_ways(flags, unit, corpus, out, where=""):
    """ripgrep's two ways of reading: mapping the file or not as it expects faster, and never
    mapping it."""
    text = " ".join(flags)
    return [Command(f"rg {text}{where}", ["rg"] + flags + [unit, corpus], out("r"), where=where),
            Command(f"rg --no-mmap {text}{where}", ["rg", "--no-mmap"] + flags + [unit, corpus],
                    out("m"), where=where)]


def ripgrep(flags, unit, corpus, out):
    """ripgrep's two ways of reading, and its way that counts lines."""
    text = " ".join(flags)
    return ripgrep_ways(flags, unit, corpus, out) + [
        Command(f"rg -n {text}", ["rg", "-n"] + flags + [unit, corpus], out("n"), numbered=True)]


def against_ripgrep(commands, target, issue_row=None):
    """Quarl against the faster of ripgrep's first two ways, and beside its way that counts
    lines."""
    return [Comparison(commands[0].label, commands[:2], target, issue_row=issue_row),
            Comparison(commands[2].label, commands[2:])]


def piped(first, second, corpus, out):
    """The lines that hold both units, as ripgrep's three ways and GNU grep find them: each
    piped into a search for the second unit."""
    second_search = f"rg -F -i {second}"
    return [
        Command("rg A | rg B", f"rg -F -i {first} {corpus} | {second_search} > {out('r')}",
                out("r"), shell=True),
        Command("rg --no-mmap A | rg B",
                f"rg --no-mmap -F -i {first} {corpus} | {second_search} > {out('m')}", out("m"),
                shell=True),
        # Its lines begin with their numbers, in which the second unit may stand.
        Command("rg -n A | rg B", f"rg -n -F -i {first} {corpus} | {second_search} > {out('n')}",
                out("n"), shell=True),
        Command("grep A | grep B",
                f"grep -F -i {first} {corpus} | grep -F -i {second} > {out('g')}", out("g"),
                shell=True)]


def jobs_in(ctx, shape, folder, pinning, wanted):
    """The jobs of one corpus shape in one folder and on one count of processors, in the order
    they run."""
    units = CORPORA[shape]
    rare, letters, digits = units.get("rare"), units.get("letters"), units.get("digits")
    c256 = ctx.corpus(folder, shape, 256)
    table = []

    def out_of(tag):
        return lambda peer: os.path.join(folder.path, f"{shape}-{peer}{tag}")

    def job(number, name, commands, comparisons, inputs=(c256,), pace_target=None):
        if number in wanted:
            table.append(Job(shape, folder, pinning, number, name, commands, comparisons,
                             list(inputs), pace_target))

    def quarl(tag, *switches, corpus=c256, label="quarl", tmux=False):
        out = out_of(tag)("q")
        return Command(label, quarl_cmd(ctx, out, *switches, corpus=corpus), out, tmux=tmux)

    def grep(tag, flags, unit):
        return Command(" ".join(["grep"] + flags), ["grep"] + flags + [unit, c256],
                       out_of(tag)("g"))

    def search_job(number, name, tag, unit, switches, rg_flags, rg_target, grep_target=None,
                   issue_row=None, pace_target=None):
        rg = ripgrep(rg_flags, unit, c256, out_of(tag))
        grep_command = grep(tag, rg_flags, unit)
        job(number, name, [quarl(tag, "/S" + unit, *switches)] + rg + [grep_command],
            against_ripgrep(rg, rg_target, issue_row) +
            [Comparison(grep_command.label, [grep_command], grep_target)],
            pace_target=pace_target)

    def two_unit_job(number, pair, issue_row=None):
        first, second = pair
        peers = piped(first, second, c256, out_of(str(number)))
        job(number, f"two units {first} and {second}",
            [quarl(str(number), "/S" + first, "/S" + second, "/Q")] + peers,
            [Comparison("rg A | rg B", peers[:2], TWO_UNITS, issue_row=issue_row),
             Comparison("rg -n A | rg B", peers[2:3], check_lines=False),
             Comparison("grep A | grep B", peers[3:])])

    if rare:
        search_job(1, f"rare unit {rare}, quiet, /O", "1", rare, ["/Q"], ["-F", "-i"],
                   RARE_256MIB, Target(0.30), "rare unit, 256 MiB", PACE_256MIB)
    if letters:
        search_job(2, f"common unit of letters {letters}, quiet, /O", "2", letters, ["/Q"],
                   ["-F", "-i"], COMMON_UNIT)
    if digits:
        search_job(3, f"common unit of digits {digits}, quiet, /O", "3", digits, ["/Q"],
                   ["-F", "-i"], COMMON_UNIT, issue_row="common digits")
    if letters:
        search_job(4, f"whole word /W {letters}", "4", letters, ["/W", "/Q"],
                   ["-F", "-i", "-w"], Target(0.80))
    if rare and 5 in wanted:
        rg = ripgrep(["-v", "-F", "-i"], rare, c256, out_of("5"))
        grep_command = grep("5", ["-v", "-F", "-i"], rare)
        job(5, f"exclusion only /N {rare}", [quarl("5", "/N" + rare, "/Q")] + rg + [grep_command],
            [Comparison(grep_command.label, [grep_command], Target(0.80))] +
            against_ripgrep(rg, None))
    if "pair" in units and 6 in wanted:
        two_unit_job(6, units["pair"])
    if 7 in wanted:
        for tag, unit in (("r", rare), ("l", letters), ("d", digits)):
            if unit:
                shown = quarl(f"7{tag}", "/S" + unit, label="quarl display", tmux=True)
                quiet = quarl(f"7{tag}q", "/S" + unit, "/Q", label="quarl quiet", tmux=True)
                row = "display on / quiet" if unit == digits else None
                job(7, f"display on (tmux 80x25), {unit}", [shown, quiet],
                    [Comparison("Quarl, quiet", [quiet], DISPLAY, issue_row=row)])
    if digits and 8 in wanted:
        plain, bells = ctx.bell_files(folder, shape, c256, digits)
        with_bells = quarl("8b", "/S" + digits, corpus=bells, label="quarl bells", tmux=True)
        without = quarl("8p", "/S" + digits, corpus=plain, label="quarl no bells", tmux=True)
        with_bells.lines_of, without.lines_of = bells, plain
        job(8, f"display on (tmux 80x25), {BELL_FILE_LINES:,} lines of {digits}, bells",
            [with_bells, without], [Comparison("Quarl, no bells", [without], Target(1.2))],
            (bells, plain))
    if rare and 9 in wanted:
        growth_job(ctx, rare, ctx.corpus(folder, shape, 64), c256,
                   ctx.corpus(folder, shape, 1024), out_of, job)
    if "identifier" in units:
        search_job(10, f"identifier {units['identifier']}, quiet, /O", "10",
                   units["identifier"], ["/Q"], ["-F", "-i"], None)
    if "word" in units:
        search_job(11, f"common word {units['word']}, quiet, /O", "11", units["word"], ["/Q"],
                   ["-F", "-i"], COMMON_UNIT,
                   issue_row="LF text, a word" if shape == "text" else "common letters")
    if "other_pair" in units and 12 in wanted:
        two_unit_job(12, units["other_pair"],
                     "LF text, two units" if shape == "text" else "two units")
    return table


def growth_job(ctx, rare, c64, c256, c1024, out_of, job):
    """Job 9: the rare unit over 1 GiB against ripgrep and wc -l, and how Quarl's time and
    ripgrep's grow from 64 MiB to 256 MiB to 1 GiB of the same shape (linear is 4 a step)."""

    def quarl(tag, corpus, label):
        out = out_of(tag)("q")
        return Command(label, quarl_cmd(ctx, out, "/S" + rare, "/Q", corpus=corpus), out)

    big, middle, small = (quarl("9", c1024, "quarl 1 GiB"), quarl("9m", c256, "quarl 256 MiB"),
                          quarl("9s", c64, "quarl 64 MiB"))
    rg = ripgrep(["-F", "-i"], rare, c1024, out_of("9"))
    rg_middle = ripgrep_ways(["-F", "-i"], rare, c256, out_of("9m"), " on 256 MiB")
    rg_small = ripgrep_ways(["-F", "-i"], rare, c64, out_of("9s"), " on 64 MiB")
    lines = Command("wc -l", ["wc", "-l", c1024], out_of("9")("w"))
    growth = [
        Comparison("Quarl: 1 GiB / 256 MiB", [middle], subjects=[big], note="linear is 4",
                   check_lines=False),
        Comparison("Quarl: 256 MiB / 64 MiB", [small], subjects=[middle], note="linear is 4",
                   check_lines=False),
        Comparison("ripgrep: 1 GiB / 256 MiB", rg_middle, subjects=rg[:2], note="linear is 4",
                   check_lines=False),
        Comparison("ripgrep: 256 MiB / 64 MiB", rg_small, subjects=rg_middle,
                   note="linear is 4", check_lines=False)]
    job(9, f"rare unit {rare}, 1 GiB, growth from 64 MiB, quiet, /O",
        [big] + rg + [lines, middle, small] + rg_middle + rg_small,
        against_ripgrep(rg, RARE_1GIB, "rare unit, 1 GiB") +
        [Comparison("wc -l", [lines], Target(0.60), check_lines=False)] + growth,
        (c1024, c256, c64), PACE_1GIB)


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
    return all(matched_lines(quarl) == matched_lines(c) for c in comparison.peers)


def run_rounds(job, runs, ctx):
    """The job's rounds, on its files settled first; whether they stayed in the cache."""
    if job.folder.settles:
        for path in job.inputs:
            print(f"  settled {os.path.basename(path)}: {settle(path)}", file=sys.stderr)
    stayed = True
    for command in job.commands:
        command.times = []
    with pinned(job.pinning):
        for round_number in range(runs):
            if job.folder.settles:
                stayed = wholly_cached(job.inputs) and stayed
            order = job.commands if round_number % 2 == 0 else job.commands[::-1]
            times = {command.label: command.run(ctx) for command in order}
            for command in job.commands:
                command.times.append(times[command.label])
    return (not job.folder.settles or wholly_cached(job.inputs)) and stayed


def run_jobs(table, runs, ctx):
    for index, job in enumerate(table):
        print(f"[{index + 1}/{len(table)}] {job.shape} job {job.number} {job.name}, "
              f"{job.pinning.title}, {job.folder.title}: {runs} rounds", file=sys.stderr)
        job.load = os.getloadavg()[0]
        # A job whose files lost pages (the machine was short of memory) runs once more.
        job.evicted = not run_rounds(job, runs, ctx)
        if job.evicted:
            print("  files evicted from the cache during the job: once more", file=sys.stderr)
            job.evicted = not run_rounds(job, runs, ctx)
        with pinned(job.pinning):
            for command in job.commands:
                if command.is_quarl():
                    command.measure_memory(ctx)
        job.lines = {c.label: same_lines(job.quarl(), c) for c in job.comparisons}
        remove_outputs(job)


def machine_line(runs, folders, pinnings, load_before):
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
    pins = "; ".join(f"{p.title} on processors {p.listing()}" for p in pinnings)
    return (f"{os.cpu_count()} processors ({cpu}), {platform.system()} {platform.release()}, "
            f"{rg.stdout.splitlines()[0] if rg.stdout else 'ripgrep'}; ratios are medians of "
            f"{runs} pair ratios; load average {load_before} at the start, {load} at the end; "
            f"{where}; pinned: {pins}")


def cell(text):
    """Text for a cell of a Markdown table."""
    return text.replace("|", "\\|")


def command_text(label, where=""):
    """A command in a code span; Quarl held against itself as it is."""
    if label.lower().startswith(("quarl", "ripgrep:")):
        return label
    return f"`{cell(label[:len(label) - len(where)])}`{where}"


def comparison_text(comparison):
    peer = comparison.peers[0]
    return command_text(comparison.label, peer.where if comparison.label == peer.label else "")


def evicted_mark(job):
    return " (evicted)" if job.evicted else ""


def ratio_text(value, holds):
    return f"{value:.2f}" + (" (no)" if holds is False else "")


class Report:
    """The jobs run, grouped by (shape, number, name) in the order run, each group's jobs by
    column (processor count, folder)."""

    def __init__(self, table, folders, pinnings):
        self.folders, self.pinnings = folders, pinnings
        self.columns = [(p, f) for p in pinnings for f in folders]
        self.keys, self.groups = [], {}
        for job in table:
            key = (job.shape, job.number, job.name)
            if key not in self.groups:
                self.keys.append(key)
                self.groups[key] = {}
            self.groups[key][job.column()] = job

    def header(self, first):
        titles = [f"{p.title}, {f.title}" for p, f in self.columns]
        print(f"| {first} | Target | " + " | ".join(titles) + " | Same lines |")
        print("|" + "---|" * (first.count("|") + 3 + len(self.columns)))

    def jobs_of(self, key):
        """The group's job in each column, None where it did not run."""
        return [self.groups[key].get((p.key, f.key)) for p, f in self.columns]

    def comparison_row(self, key, index):
        jobs = self.jobs_of(key)
        cells, lines = [], []
        for job in jobs:
            if job is None:
                cells.append("")
                continue
            here = job.comparisons[index]
            cells.append(ratio_text(here.ratio(job), here.holds(job)) + evicted_mark(job))
            lines.append(job.lines[here.label])
        same = "" if not lines or None in lines else ("yes" if all(lines) else "NO")
        comparison = next(j for j in jobs if j).comparisons[index]
        return comparison, cells, same

    def pace_row(self, key):
        cells = []
        for job in self.jobs_of(key):
            if job is None:
                cells.append("")
                continue
            met = job.pace_target.met(job.pace(), job.pinning)
            cells.append(f"{job.pace():.1f} GB/s" + (" (no)" if met is False else "") +
                         evicted_mark(job))
        return cells

    def print_issue_table(self):
        """The comparisons that stand for the rows of issue 25's table, in its order."""
        rows = []
        for key in self.keys:
            some = next(iter(self.groups[key].values()))
            for index, comparison in enumerate(some.comparisons):
                if comparison.issue_row:
                    rows.append((ISSUE_ROWS.index(comparison.issue_row), key, index))
        if not rows:
            return
        print("Issue 25's jobs, Quarl against the peer its target is for:\n")
        self.header("Issue 25's row | Corpus | Job | Quarl against")
        for _, key, index in sorted(rows, key=lambda row: row[0]):
            comparison, cells, same = self.comparison_row(key, index)
            print(f"| {comparison.issue_row} | {key[0]} | {key[1]} {cell(key[2])} | "
                  f"{comparison_text(comparison)} | "
                  f"{comparison.target_text(self.pinnings)} | {' | '.join(cells)} | {same} |")
        print()

    def print_ratios(self):
        self.header("Corpus | Job | Quarl against")
        for key in self.keys:
            some = next(iter(self.groups[key].values()))
            for index in range(len(some.comparisons)):
                comparison, cells, same = self.comparison_row(key, index)
                print(f"| {key[0]} | {key[1]} {cell(key[2])} | {comparison_text(comparison)} | "
                      f"{comparison.target_text(self.pinnings)} | {' | '.join(cells)} | {same} |")
            if some.pace_target:
                print(f"| {key[0]} | {key[1]} {cell(key[2])} | Quarl's pace | "
                      f"{some.pace_target.text(self.pinnings)} | "
                      f"{' | '.join(self.pace_row(key))} | |")

    def print_medians(self):
        print("\n| Corpus | Job | Processors | Folder | Medians | Quarl's pace | Peak memory "
              "| Spread |")
        print("|---|---|---|---|---|---|---|---|")
        for key in self.keys:
            for pinning, folder in self.columns:
                job = self.groups[key].get((pinning.key, folder.key))
                if job is None:
                    continue
                medians = ", ".join(f"{command_text(c.label, c.where)} {c.median() * 1000:.0f} ms"
                                    for c in job.commands)
                memory = ", ".join(f"{c.memory_kib / 1024:.1f} MiB" for c in job.commands
                                   if c.memory_kib)
                ratios = spread(job.comparisons[0].pair_ratios(job))
                spreads = (f"Quarl {job.quarl().spread() * 100:.0f}%, greatest "
                           f"{max(c.spread() for c in job.commands) * 100:.0f}%, first ratio "
                           f"{ratios * 100:.0f}%")
                print(f"| {key[0]} | {key[1]} {cell(key[2])} | {pinning.title} | "
                      f"{folder.title}{evicted_mark(job)} | {medians} | {job.pace():.1f} GB/s | "
                      f"{memory} | {spreads} |")

    def print_noise(self):
        """Per column: how far Quarl's runs and the first comparison's pair ratios lay apart,
        over the jobs, and the load average when they began."""
        print("\nThe noise, per column: the spread, (slowest - fastest) / median, of Quarl's "
              "times and of the pair ratios of each job's first comparison, as the median and "
              "the greatest over the jobs; the load average (1 minute) as the jobs began.\n")
        print("| Column | Jobs | Quarl's spread | Ratios' spread | Ratios' spread above 30% "
              "| Load average |")
        print("|---|---|---|---|---|---|")
        for pinning, folder in self.columns:
            jobs = [g[(pinning.key, folder.key)] for g in self.groups.values()
                    if (pinning.key, folder.key) in g]
            if not jobs:
                continue
            quarl = [j.quarl().spread() * 100 for j in jobs]
            ratios = [spread(j.comparisons[0].pair_ratios(j)) * 100 for j in jobs]
            loads = [j.load for j in jobs]
            print(f"| {pinning.title}, {folder.title} | {len(jobs)} | "
                  f"{statistics.median(quarl):.0f}%, {max(quarl):.0f}% | "
                  f"{statistics.median(ratios):.0f}%, {max(ratios):.0f}% | "
                  f"{sum(r > 30 for r in ratios)} of {len(ratios)} | "
                  f"{min(loads):.1f} to {max(loads):.1f} |")

    def print_memory(self):
        worst = max(c.memory_kib or 0 for g in self.groups.values() for j in g.values()
                    for c in j.commands)
        print(f"\nQuarl's greatest peak memory: {worst / 1024:.1f} MiB (at most 8 MiB: "
              f"{'yes' if worst <= 8 << 10 else 'no'})")


def print_tables(table, folders, pinnings, runs, load_before):
    print(f"\n{machine_line(runs, folders, pinnings, load_before)}\n")
    print("Against ripgrep, the faster (by median) of `rg` and `rg --no-mmap`; `rg -n` counts "
          "lines, as Quarl always does. A target names the processor counts it is for (all, 2, "
          "1) unless it is for every count. (no) marks a target missed; (evicted), a settled "
          "file that lost pages from the cache during its job, so that some reads came from "
          "the disk.\n")
    report = Report(table, folders, pinnings)
    report.print_issue_table()
    report.print_ratios()
    report.print_medians()
    report.print_noise()
    report.print_memory()


def time_here(result, argv):
    """Inside the tmux window: argv timed, with the window as its terminal."""
    start = time.perf_counter()
    subprocess.run(argv, check=False)
    with open(result, "w") as f:
        f.write(str(time.perf_counter() - start))


def parse_folders(parser, args, shapes, wanted):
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
    return folders


def parse_pinnings(parser, text):
    allowed = sorted(os.sched_getaffinity(0))
    pinnings = []
    for word in [w for w in text.split(",") if w]:
        try:
            pinning = Pinning(word, allowed)
        except ValueError as error:
            parser.error(f"--cpus: {error}")
        if pinning.key not in [p.key for p in pinnings]:
            pinnings.append(pinning)
    if not pinnings:
        parser.error("--cpus: no processor count")
    return pinnings


def main():
    parser = argparse.ArgumentParser(
        epilog="jobs: " + "; ".join(f"{n} {title}" for n, title in JOB_TITLES.items()))
    parser.add_argument("--quarl")
    parser.add_argument("--make-corpus")
    parser.add_argument("--runs", type=int, default=11)
    parser.add_argument("--jobs", default=",".join(str(n) for n in JOB_TITLES))
    parser.add_argument("--corpora", default="board,nodes,text")
    parser.add_argument("--cpus", default="1,2,all",
                        help="processor counts to pin the jobs to: numbers and all")
    parser.add_argument("--folders", default="disk,shm")
    parser.add_argument("--dir", default="/var/tmp/quarl-bench", help="the folder on disk")
    parser.add_argument("--shm-dir", default="/dev/shm/quarl-bench")
    parser.add_argument("--time-here", help=argparse.SUPPRESS)
    parser.add_argument("argv", nargs="*", help=argparse.SUPPRESS)
    args = parser.parse_args()

    if args.time_here:
        time_here(args.time_here, args.argv)
        return

    wanted = {int(j) for j in args.jobs.split(",") if j}
    unknown = wanted - set(JOB_TITLES)
    if unknown:
        parser.error(f"no job {', '.join(map(str, sorted(unknown)))}")
    shapes = [s for s in args.corpora.split(",") if s]
    for shape in shapes:
        if shape not in CORPORA:
            parser.error(f"no corpus shape {shape}; there are {', '.join(CORPORA)}")
    pinnings = parse_pinnings(parser, args.cpus)
    folders = parse_folders(parser, args, shapes, wanted)
    load_before = " ".join(f"{x:.1f}" for x in os.getloadavg())

    ctx = Context(args)
    table = []
    for shape in shapes:
        columns = [jobs_in(ctx, shape, folder, pinning, wanted)
                   for pinning in pinnings for folder in folders]
        # Each job in every column before the next job, so that the columns share the load.
        for jobs in zip(*columns):
            table.extend(jobs)
    run_jobs(table, args.runs, ctx)
    print_tables(table, folders, pinnings, args.runs, load_before)


if __name__ == "__main__":
    main()
