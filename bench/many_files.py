#!/usr/bin/env python3
"""Runs over many files: Quarl over a folder's tree against ripgrep and GNU grep.

Each tree (by default /usr/include and /usr/share/doc, as they are on the machine) is searched for
a rare unit and a common one by `quarl /S<unit> /I<tree> /O<file> /Q`, `rg -u -F -i` and
`grep -r -F -i` (and `rg -z -u -F -i`, which reads compressed files' text, as Quarl does),
which all pass over hidden names (rg -u; grep is told --exclude=.* and
--exclude-dir=.*) and binary files; the folders' links to files are read by Quarl alone (rg
follows no link), and are counted. The commands run pinned (taskset) to each processor count
asked for, in paired alternating rounds: every round runs each command once, in a rotated order,
and the ratio Quarl/peer is taken within the round; the table gives the medians of those ratios
and of the times. The lines Quarl writes are checked against ripgrep's, file by file (CRs dropped,
as Quarl drops them, lines longer than a piece masked; the files that still differ are named).

    bench/many_files.py --quarl build/quarl [--rounds N] [--cpus all,2] [--trees T1,T2]
                        [--rare UNIT] [--common UNIT] [--out DIR]
"""

import argparse
import collections
import os
import re
import statistics
import subprocess
import sys
import time

PIECE = 511
FOOTER = re.compile(rb'^".*" I=(.*) S=\d+ M=\d+ F=')


def pinned(cpus):
    if cpus == "all":
        return []
    available = sorted(os.sched_getaffinity(0))
    count = int(cpus)
    chosen = available[-count:]
    return ["taskset", "-c", ",".join(str(c) for c in chosen)]


def tree_shape(tree):
    files = 0
    size = 0
    for folder, dirs, names in os.walk(tree):
        dirs[:] = [d for d in dirs if not d.startswith(".")]
        for name in names:
            if name.startswith("."):
                continue
            path = os.path.join(folder, name)
            if os.path.isfile(path) and not os.path.islink(path):
                files += 1
                size += os.path.getsize(path)
    return files, size


def commands(quarl, tree, unit, out):
    return {
        "quarl": ([quarl, "/S" + unit, "/I" + tree, "/O" + out + ".quarl", "/Q"], None),
        "rg": (["rg", "-u", "-F", "-i", "--no-heading", "-H", "--", unit, tree], out + ".rg"),
        # Quarl reads a compressed file's text: rg does with -z (through a decompressing program).
        "rg -z": (["rg", "-z", "-u", "-F", "-i", "--no-heading", "-H", "--", unit, tree],
                  out + ".rgz"),
        "grep": (["grep", "-r", "-F", "-i", "--exclude=.*", "--exclude-dir=.*", "--", unit, tree],
                 out + ".grep"),
    }


def run_once(argv, stdout_path):
    if stdout_path is None:
        start = time.perf_counter()
        subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return time.perf_counter() - start
    with open(stdout_path, "wb") as sink:
        start = time.perf_counter()
        subprocess.run(argv, stdout=sink, stderr=subprocess.DEVNULL)
        return time.perf_counter() - start


def peak_memory_kib(argv):
    """The peak resident memory of one run, by /usr/bin/time."""
    result = subprocess.run(["/usr/bin/time", "-f", "%M"] + argv, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True)
    return int(result.stderr.strip().splitlines()[-1])


def quarl_lines(path):
    """The records of each file of a Quarl output file, by the name its footer gives."""
    by_file = collections.defaultdict(collections.Counter)
    lines = open(path, "rb").read().split(b"\r\n")
    pending = []
    in_records = False
    for i, line in enumerate(lines):
        footer = FOOTER.match(line)
        if footer:
            name = footer.group(1)
            if pending and pending[-1] == b"":
                pending.pop()
            by_file[name].update(pending)
            pending = []
            in_records = False
            continue
        if line.startswith(b"** [Appending] **") or line.startswith(b" ,+'''+,"):
            in_records = False
            pending = []
            continue
        if not in_records:
            # The header ends with a blank line; the records follow it.
            if line == b"" and i > 0 and (lines[i - 1].startswith(b"** [Appending] **") or
                                          lines[i - 1].startswith(b"        `+,.,+`")):
                in_records = True
            continue
        pending.append(line)
    return by_file


def peer_lines(path, tree):
    by_file = collections.defaultdict(collections.Counter)
    prefix = (tree.rstrip("/") + "/").encode()
    for raw in open(path, "rb").read().split(b"\n"):
        if not raw:
            continue
        if not raw.startswith(prefix):
            continue
        rest = raw[len(prefix):]
        # A path holds no ':' in these trees as a rule; one that does is taken at its first.
        name, _, text = rest.partition(b":")
        by_file[prefix + name].update([text.replace(b"\r", b"")])
    return by_file


def same_lines(quarl, rg):
    """Quarl's records of a file against rg's lines: the same, but that a line longer than a
    piece (511 bytes) reaches Quarl in pieces: such lines are masked, the records that stand for
    them may be no more than their pieces, and a record may run on into the next line's."""
    quarl = collections.Counter(quarl or {})
    rg = collections.Counter(rg or {})
    if quarl == rg:
        return True
    long_lines = {line: count for line, count in rg.items() if len(line) > PIECE}
    if not long_lines:
        return False
    short = rg - collections.Counter(long_lines)
    pieces = sum(count * (len(line) // PIECE + 1) for line, count in long_lines.items())
    extra = quarl - short
    missing = short - quarl
    # A line's last piece comes without a line end: in the file, the next record runs on from it.
    for record in list(extra):
        for line in list(missing):
            if record.endswith(line) and missing[line] > 0:
                missing[line] -= 1
                break
    return not +missing and sum(extra.values()) <= pieces


def check_lines(out, tree):
    """rg -z's lines, the files whose lines differ, and the links to files that Quarl reads by
    the link's name (as its listing does) where rg, not following links, passes them over."""
    quarl = {name: lines for name, lines in quarl_lines(out + ".quarl").items() if lines}
    rg = peer_lines(out + ".rgz", tree)
    links = {name for name in quarl if os.path.islink(name) and name not in rg}
    differing = [name for name in set(quarl) | set(rg)
                 if name not in links and not same_lines(quarl.get(name), rg.get(name))]
    lines = sum(sum(c.values()) for c in rg.values())
    return lines, sorted(differing), len(links)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quarl", default="build/quarl")
    parser.add_argument("--rounds", type=int, default=11)
    parser.add_argument("--cpus", default="all,2")
    parser.add_argument("--trees", default="/usr/include,/usr/share/doc")
    parser.add_argument("--rare", default="xyzzyq")
    parser.add_argument("--common", default="include")
    parser.add_argument("--out", default="/var/tmp/quarl-many-files")
    args = parser.parse_args()
    quarl = os.path.abspath(args.quarl)
    os.makedirs(args.out, exist_ok=True)

    print(f"load average before: {os.getloadavg()}")
    print()
    print("| tree | files | MiB | unit | cpus | quarl ms | rg ms | rg -z ms | grep ms | quarl/rg | "
          "quarl/rg -z | quarl/grep | quarl's peak KiB | rg -z's lines | "
          "links read by Quarl only | files differing |")
    print("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|")
    for tree in args.trees.split(","):
        files, size = tree_shape(tree)
        for kind, unit in (("rare", args.rare), ("common", args.common)):
            out = os.path.join(args.out, f"{os.path.basename(tree)}-{kind}")
            cmds = commands(quarl, tree, unit, out)
            for argv, stdout_path in cmds.values():  # settled in the page cache
                run_once(argv, stdout_path)
            lines, differing, links = check_lines(out, tree)
            for cpus in args.cpus.split(","):
                prefix = pinned(cpus)
                times = collections.defaultdict(list)
                names = list(cmds)
                for round_number in range(args.rounds):
                    order = names[round_number % len(names):] + names[:round_number % len(names)]
                    for name in order:
                        argv, stdout_path = cmds[name]
                        times[name].append(run_once(prefix + argv, stdout_path))
                ratio = {peer: statistics.median(q / p for q, p in zip(times["quarl"], times[peer]))
                         for peer in ("rg", "rg -z", "grep")}
                median = {name: statistics.median(t) * 1000 for name, t in times.items()}
                memory = peak_memory_kib(prefix + cmds["quarl"][0])
                shown = ", ".join(d.decode(errors="replace") for d in differing[:3])
                print(f"| {tree} | {files} | {size / 2**20:.0f} | {kind} `{unit}` | {cpus} | "
                      f"{median['quarl']:.1f} | {median['rg']:.1f} | {median['rg -z']:.1f} | "
                      f"{median['grep']:.1f} | {ratio['rg']:.2f} | {ratio['rg -z']:.2f} | "
                      f"{ratio['grep']:.2f} | {memory} | {lines} | {links} | "
                      f"{len(differing)} {shown} |", flush=True)
    print()
    print(f"load average after: {os.getloadavg()}")


if __name__ == "__main__":
    sys.exit(main())
