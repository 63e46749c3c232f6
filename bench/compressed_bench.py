"""The speed of a search over a folder of compressed logs; bench/compressed_bench.sh builds what
it needs and runs this.

It makes (once, and keeps for later runs) a folder of 100 rotated system logs, 1 to 20 MiB each
as text (1,050 MiB in all; bench/corpus/make_corpus.cpp, shape "log", seed n for the log
rotated n times), and a set of the same logs in each format: gzip -6 (as logrotate leaves
them), bzip2 -9, xz -6 and zstd -3, each its tool's default. Every set is searched for a rare
unit and for a common one by Quarl (the folder given to /I, quiet, records to /O) and by its
peers, each writing its matching lines to a file:

- the format's grep wrapper (zgrep, bzgrep, xzgrep, zstdgrep: a decompressing process piped
  into grep for each file) with -H -i -F, run by `find -print0 | xargs -0` (a wrapper over as
  many files as a command line holds) and, for the formats of --loops (gzip by default), in a
  shell loop over the files as well, one wrapper a file; the faster by median is the peer (on
  gzip find | xargs was, in every job);
- ripgrep with -z, which spawns the format's tool for each file, several files at once;
- ugrep with -z -r, which decompresses in the process through the libraries, several files at
  once.

The rounds, the pinning, the settling of the files in the page cache and the checks that they
stay there, the ratios (medians of the rounds' pair ratios) and the tables are those of
bench_jobs.py. Quarl's records must be the peers' lines, file by file (the file names masked to
their last part, CRs dropped). Quarl's peak memory (GNU time's maximum resident set size) is
given beside the state that one file's decompressor holds (the figures in docs/developers.md,
for the levels used), and beside Quarl's peak over the same logs as plain text.
"""

import argparse
import collections
import concurrent.futures
import contextlib
import hashlib
import os
import re
import subprocess
import sys
import tempfile

import bench_jobs as jobs

LOGS = 100
UNITS = {"rare": "segfault", "common": "session"}  # 1 line in 20,000 and 1 in 10
# A peer's target: at most 0.5 of rg -z's time and ahead of ugrep -z on all processors, ahead of
# both on two.
RG_TARGET = jobs.Target(by_count={jobs.ALL: 0.5, 2: 1.0})
UGREP_TARGET = jobs.Target(by_count={jobs.ALL: 1.0, 2: 1.0})
BEYOND_STATE_KIB = 8 << 10  # Quarl's peak memory beyond its decompressor's state


class Format:
    def __init__(self, key, title, suffix, compress, wrapper, state_kib):
        self.key, self.title, self.suffix = key, title, suffix
        self.compress = compress  # reads text on standard input, writes the compressed bytes
        self.wrapper = wrapper  # the format's grep wrapper
        self.state_kib = state_kib  # one decompressor's state at this level


FORMATS = {f.key: f for f in [
    Format("gzip", "gzip -6", "gz", ["gzip", "-6", "-n", "-c"], "zgrep", 39),
    Format("bzip2", "bzip2 -9", "bz2", ["bzip2", "-9", "-c"], "bzgrep", 3.5 * 1024),
    Format("xz", "xz -6", "xz", ["xz", "-6", "-T1", "-c"], "xzgrep", 8.0 * 1024),
    Format("zstd", "zstd -3", "zst", ["zstd", "-3", "-q", "-c"], "zstdgrep", 2.5 * 1024),
]}


def log_mebibytes(number):
    """The size of the log rotated `number` times (1 to 100): each of 1 to 20 MiB five times."""
    return 1 + number * 7 % 20


def log_name(number):
    return f"syslog.{number}"


class Sets:
    """The logs as text (plain/) and a set of them in each format (gzip/, bzip2/ ...) under one
    folder, made where missing. A set's stamp (a file beside its folder) says what it was made
    from; a set whose stamp differs is made again."""

    def __init__(self, root, make_corpus):
        self.root, self.make_corpus = root, make_corpus

    def folder(self, key):
        return os.path.join(self.root, key)

    def files(self, key):
        suffix = "" if key == "plain" else "." + FORMATS[key].suffix
        return [os.path.join(self.folder(key), log_name(n) + suffix) for n in range(1, LOGS + 1)]

    def text_bytes(self):
        return sum(log_mebibytes(n) << 20 for n in range(1, LOGS + 1))

    def shape_stamp(self):
        """What the generator makes of the log shape now: a change to it makes the sets again."""
        with tempfile.TemporaryDirectory() as scratch:
            probe = os.path.join(scratch, "probe")
            subprocess.run([self.make_corpus, probe, "1", "log", "1"], check=True)
            with open(probe, "rb") as f:
                return f"{LOGS} logs, shape log, probe {hashlib.sha256(f.read()).hexdigest()}"

    def stamp_path(self, key):
        return os.path.join(self.root, f"{key}.made")

    def stamped(self, key, stamp):
        try:
            with open(self.stamp_path(key)) as f:
                return f.read() == stamp and all(os.path.exists(p) for p in self.files(key))
        except OSError:
            return False

    def make(self, formats):
        os.makedirs(self.root, exist_ok=True)
        stamp = self.shape_stamp()
        if not self.stamped("plain", stamp):
            print(f"making {LOGS} logs in {self.folder('plain')}", file=sys.stderr)
            self.make_set("plain", stamp, lambda number, path: subprocess.run(
                [self.make_corpus, path, str(log_mebibytes(number)), "log", str(number)],
                check=True))
        for key in formats:
            form = FORMATS[key]
            form_stamp = f"{stamp}; {' '.join(form.compress)}"
            if self.stamped(key, form_stamp):
                continue
            print(f"making the {form.title} set in {self.folder(key)}", file=sys.stderr)
            texts = self.files("plain")

            def compress(number, path):
                with open(texts[number - 1], "rb") as text, open(path, "wb") as out:
                    subprocess.run(form.compress, stdin=text, stdout=out, check=True)

            self.make_set(key, form_stamp, compress)

    def make_set(self, key, stamp, make_one):
        """Makes every file of the set (make_one(number, path)), several at once, then stamps
        it."""
        if os.path.exists(self.stamp_path(key)):
            os.unlink(self.stamp_path(key))
        os.makedirs(self.folder(key), exist_ok=True)
        for name in os.listdir(self.folder(key)):
            os.unlink(os.path.join(self.folder(key), name))
        paths = self.files(key)
        with concurrent.futures.ThreadPoolExecutor(os.cpu_count()) as pool:
            for done in [pool.submit(make_one, n, paths[n - 1]) for n in range(1, LOGS + 1)]:
                done.result()
        with open(self.stamp_path(key), "w") as f:
            f.write(stamp)


class SettledSummary:
    """Standard error for bench_jobs' rounds, with its line for each file settled summed up in
    one line (a set is 100 files); every other line goes through."""

    def __init__(self, stream):
        self.stream, self.pending = stream, ""
        self.settled, self.notes = 0, collections.Counter()

    def write(self, text):
        self.pending += text
        while "\n" in self.pending:
            line, self.pending = self.pending.split("\n", 1)
            found = re.match(r"  settled [^:]*: (.*)", line)
            if found:
                self.settled += 1
                self.notes[found.group(1)] += 1
            else:
                self.stream.write(line + "\n")
        return len(text)

    def flush(self):
        self.stream.flush()

    def summary(self):
        if self.settled:
            notes = "; ".join(f"{count} {note}" for note, count in self.notes.items())
            self.stream.write(f"  settled {self.settled} files: {notes}\n")
            self.settled, self.notes = 0, collections.Counter()


def records_by_file(path):
    """Quarl's records in its /O file, by the last part of the name in each file's footer,
    without CRs."""
    with open(path, "rb") as f:
        data = f.read()
    found = {}
    start = data.find(b"\r\n\r\n") + 4  # after the banner
    for footer in re.finditer(rb'(?m)^"[^\r\n]*" I=(\S+) S=', data):
        records = data[start:max(start, footer.start() - 2)]  # the blank line before the footer
        name = os.path.basename(footer.group(1).decode())
        found[name] = records.replace(b"\r", b"")
        appending = data.find(b"** [Appending] **", footer.end())
        start = data.find(b"\r\n\r\n", appending) + 4 if appending >= 0 else len(data)
    return {name: lines for name, lines in found.items() if lines}


def lines_by_file(path):
    """A peer's lines (name:line, as -H writes them), by the last part of the name."""
    found = collections.defaultdict(list)
    with open(path, "rb") as f:
        for line in f:
            name, _, text = line.partition(b":")
            found[os.path.basename(name.decode())].append(text.replace(b"\r", b""))
    return {name: b"".join(lines) for name, lines in found.items()}


def same_lines(quarl, peers):
    """Whether Quarl's records are, file by file, the lines of each peer."""
    records = records_by_file(quarl.out)
    return all(records == lines_by_file(peer.out) for peer in peers)


def set_jobs(ctx, sets, form, folder, pinning, units, loops):
    """The jobs over one format's set on one count of processors, a unit each; the grep wrapper
    runs in a loop as well for the formats in `loops`."""
    where = sets.folder(form.key)
    table = []
    for number, key in enumerate(UNITS, 1):
        if key not in units:
            continue
        unit = UNITS[key]

        def out(peer):
            return os.path.join(sets.root, f"out-{form.key}-{key}-{peer}")

        grep = f"{form.wrapper} -H -i -F {unit}"
        commands = [
            jobs.Command("quarl", [ctx.quarl, "/S" + unit, "/I" + where, "/O" + out("q"), "/Q"],
                         out("q")),
            jobs.Command("rg -z -F -i", ["rg", "-z", "-F", "-i", unit, where], out("r")),
            jobs.Command("ugrep -z -F -i", ["ugrep", "-z", "-F", "-i", "-r", unit, where],
                         out("u")),
            jobs.Command(f"{form.wrapper} -i -F, find | xargs",
                         f"find {where} -type f -print0 | xargs -0 {grep} > {out('x')}",
                         out("x"), shell=True),
        ]
        if form.key in loops:
            commands.append(jobs.Command(f"{form.wrapper} -i -F, a loop",
                                         f'for f in {where}/*; do {grep} "$f"; done > {out("l")}',
                                         out("l"), shell=True))
        comparisons = [
            jobs.Comparison("rg -z -F -i", commands[1:2], RG_TARGET),
            jobs.Comparison("ugrep -z -F -i", commands[2:3], UGREP_TARGET),
            jobs.Comparison(f"{form.wrapper} -i -F", commands[3:],
                            note="the faster of its ways" if form.key in loops else "xargs"),
        ]
        job = jobs.Job(form.title, folder, pinning, number, f"{key} unit {unit}", commands,
                       comparisons, sets.files(form.key))
        job.input_bytes = sets.text_bytes()  # Quarl's pace over the text
        job.form = form
        table.append(job)
    return table


def run_jobs(table, runs, ctx, sets):
    plain_memory = {}
    for index, job in enumerate(table):
        print(f"[{index + 1}/{len(table)}] {job.shape}, job {job.number} {job.name}, "
              f"{job.pinning.title}: {runs} rounds", file=sys.stderr)
        job.load = os.getloadavg()[0]
        summary = SettledSummary(sys.stderr)
        with contextlib.redirect_stderr(summary):
            # A job whose files lost pages (the machine was short of memory) runs once more.
            job.evicted = not jobs.run_rounds(job, runs, ctx)
            if job.evicted:
                print("  files evicted from the cache during the job: once more", file=sys.stderr)
                job.evicted = not jobs.run_rounds(job, runs, ctx)
        summary.summary()
        quarl = job.quarl()
        with jobs.pinned(job.pinning):
            quarl.measure_memory(ctx)
            key = (job.number, job.pinning.key)
            if key not in plain_memory:
                out = quarl.out + ".plain"
                plain = jobs.Command("quarl", [quarl.argv[0], quarl.argv[1],
                                               "/I" + sets.folder("plain"), "/O" + out, "/Q"],
                                     out)
                plain.measure_memory(ctx)
                plain_memory[key] = plain.memory_kib
                for path in (out, out + ".stdout", out + ".stdout.time"):
                    if os.path.exists(path):
                        os.unlink(path)
        job.plain_memory_kib = plain_memory[key]
        job.lines = {c.label: same_lines(quarl, c.peers) for c in job.comparisons}
        jobs.remove_outputs(job)


def version(argv):
    found = subprocess.run(argv, capture_output=True, text=True, check=False)
    return found.stdout.splitlines()[0] if found.stdout else argv[0]


def print_memory(table):
    print("\nQuarl's peak memory (maximum resident set size, from a run of its own) against "
          "the state of one file's decompressor, and over the same logs as plain text; beyond "
          f"the state it may take at most {BEYOND_STATE_KIB >> 10} MiB.\n")
    print("| Set | Job | Processors | Peak | Decompressor's state | Beyond the state "
          "| Plain text's peak |")
    print("|---|---|---|---|---|---|---|")
    for job in table:
        quarl = job.quarl()
        beyond = quarl.memory_kib - job.form.state_kib
        held = "" if beyond <= BEYOND_STATE_KIB else " (no)"
        print(f"| {job.shape} | {job.number} {job.name} | {job.pinning.title} | "
              f"{quarl.memory_kib / 1024:.1f} MiB | {job.form.state_kib / 1024:.2f} MiB | "
              f"{beyond / 1024:.1f} MiB{held} | {job.plain_memory_kib / 1024:.1f} MiB |")


def print_faster_ways(table):
    both = [j for j in table if len(j.commands) > 4]
    if both:
        print("\nThe faster way of the grep wrappers, by median:\n")
    for job in both:
        xargs, loop = job.commands[3], job.commands[4]
        faster = loop if loop.median() <= xargs.median() else xargs
        print(f"- {job.shape}, {job.name}, {job.pinning.title}: `{faster.label}` "
              f"({loop.median():.2f} s a loop, {xargs.median():.2f} s find | xargs)")


def print_tables(table, folder, pinnings, runs, load_before, sets):
    print(f"\n{jobs.machine_line(runs, [folder], pinnings, load_before)}; "
          f"{version(['ugrep', '--version'])}; {version(['zgrep', '--version'])}\n")
    print(f"{LOGS} logs, {sets.text_bytes() / (1 << 20):,.0f} MiB of text; each set's "
          "compressed size: " + ", ".join(
              f"{FORMATS[k].title} {sum(os.path.getsize(p) for p in sets.files(k)) >> 20} MiB"
              for k in dict.fromkeys(job.form.key for job in table)) +
          ". Quarl's pace is over the text. A target names the processor counts it is for; "
          "(no) marks one missed, (evicted) a set that lost pages from the cache during its "
          "job.\n")
    report = jobs.Report(table, [folder], pinnings)
    report.print_ratios()
    report.print_medians()
    report.print_noise()
    print_memory(table)
    print_faster_ways(table)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quarl")
    parser.add_argument("--make-corpus")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--formats", default=",".join(FORMATS))
    parser.add_argument("--units", default=",".join(UNITS))
    parser.add_argument("--loops", default="gzip",
                        help="the formats whose grep wrapper runs in a shell loop as well")
    parser.add_argument("--cpus", default="all,2",
                        help="processor counts to pin the jobs to: numbers and all")
    parser.add_argument("--dir", default="/var/tmp/quarl-bench/compressed",
                        help="the folder on disk of the sets")
    args = parser.parse_args()

    formats = [k for k in args.formats.split(",") if k]
    for key in formats:
        if key not in FORMATS:
            parser.error(f"no format {key}; there are {', '.join(FORMATS)}")
    units = [k for k in args.units.split(",") if k]
    for key in units:
        if key not in UNITS:
            parser.error(f"no unit {key}; there are {', '.join(UNITS)}")
    loops = [k for k in args.loops.split(",") if k]
    pinnings = jobs.parse_pinnings(parser, args.cpus)

    ctx = jobs.Context(args)
    sets = Sets(os.path.abspath(args.dir), ctx.make_corpus)
    sets.make(formats)
    folder = jobs.Folder("disk", sets.root)
    if folder.file_system() in ("tmpfs", "ramfs"):
        print(f"{folder.path} is on {folder.file_system()}, not on a disk", file=sys.stderr)
    load_before = " ".join(f"{x:.1f}" for x in os.getloadavg())

    table = []
    for key in formats:
        columns = [set_jobs(ctx, sets, FORMATS[key], folder, pinning, units, loops)
                   for pinning in pinnings]
        # Each job on every count of processors before the next job, so that they share the
        # load.
        for same in zip(*columns):
            table.extend(same)
    run_jobs(table, args.runs, ctx, sets)
    print_tables(table, folder, pinnings, args.runs, load_before, sets)


if __name__ == "__main__":
    main()
