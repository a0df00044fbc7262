#!/usr/bin/env python3
"""Turns velmora_bench_launcher_bench JSON (--benchmark_format=json, with repetitions) into the
growth table of bench/README.md and a gnuplot PNG: python3 bench/plot_launcher.py run.json out.png"""
import json
import subprocess
import sys
import tempfile

runs = json.load(open(sys.argv[1]))["benchmarks"]
median = {}
for b in runs:
    if b["name"].endswith("_median"):
        name, programs, entries = b["name"][: -len("_median")].split("/")
        scale = {"us": 1e-3, "ms": 1.0}[b["time_unit"]]
        median[(name, int(programs), int(entries))] = b["real_time"] * scale  # in ms

def series(name, by_entries):
    keys = sorted(k for k in median if k[0] == name and (k[1] == 100 if by_entries else k[2] == 100))
    return [(k[2] if by_entries else k[1], median[k]) for k in keys]

print("| history entries (file of 100 programs) | load per keystroke | OK (commit and start) |")
print("|---|---|---|")
for (n, load), (_, commit) in zip(series("BM_LoadOnKeystroke", True), series("BM_CommitOK", True)):
    print(f"| {n:,} | {load:.3f} ms | {commit:.1f} ms |")
print()
print("| programs in the file (histories of 100) | load per keystroke | OK (commit and start) |")
print("|---|---|---|")
for (n, load), (_, commit) in zip(series("BM_LoadOnKeystroke", False), series("BM_CommitOK", False)):
    print(f"| {n:,} | {load:.3f} ms | {commit:.1f} ms |")

with tempfile.TemporaryDirectory() as tmp:
    files = {}
    for label, name, by_entries in [("load_entries", "BM_LoadOnKeystroke", True),
                                    ("commit_entries", "BM_CommitOK", True),
                                    ("load_programs", "BM_LoadOnKeystroke", False),
                                    ("commit_programs", "BM_CommitOK", False)]:
        path = f"{tmp}/{label}.dat"
        with open(path, "w") as out:
            for n, ms in series(name, by_entries):
                out.write(f"{n} {ms}\n")
        files[label] = path
    script = f"""
set terminal pngcairo size 1000,420 font ',10'
set output '{sys.argv[2]}'
set multiplot layout 1,2
set logscale xy
set grid
set ylabel 'milliseconds (median)'
set key left top
set title 'Growth with the history (file of 100 programs)'
set xlabel 'entries in the loaded history'
plot '{files["load_entries"]}' with linespoints title 'load per keystroke', \\
     '{files["commit_entries"]}' with linespoints title 'OK: commit and start'
set title 'Growth with the file (histories of 100 entries)'
set xlabel 'programs in VLM.INI'
plot '{files["load_programs"]}' with linespoints title 'load per keystroke', \\
     '{files["commit_programs"]}' with linespoints title 'OK: commit and start'
unset multiplot
"""
    subprocess.run(["gnuplot"], input=script, text=True, check=True)
