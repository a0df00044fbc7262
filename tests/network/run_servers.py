#!/usr/bin/env python3
"""Launchers on two mounts of one real network file system commit into one settings file.

  run_servers.py --bin BUILD/tests [--commits N] [--only gluster,smb,sshfs] [--strict]

For GlusterFS and SMB: 2 launchers on each mount commit one program, then different programs
(N commits each run), a dialog open on B while A commits, writers on A killed with SIGKILL, a
launcher on A killed while it holds the lock, and A's whole client killed while a launcher holds
the lock through it. For sshfs, whose locks stay on one mount: commits from both mounts one after
another, and the notice. Prints one table: commits, saved, told, lost, damaged, longest OK.
With --strict the exit status says whether the targets held: nothing lost or damaged, nothing
hung, every failure a told lock timeout, at least 99 % saved (GlusterFS, SMB).
A file system whose packages or mount are missing is left out with one line saying so.
"""

import argparse
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import servers  # noqa: E402

LOCK_TIMEOUT_TEXT = "待ち時間が過ぎました"
HANG_SECONDS = 120  # a writer that has not ended by then counts as hung


class Tally:
    def __init__(self, scenario):
        self.scenario = scenario
        self.commits = self.saved = self.told = self.lost = self.damaged = 0
        self.hung = self.other_failures = self.unreported = 0
        self.longest = 0
        self.notes = []

    def add_lines(self, lines):
        """Counts a writer's report lines."""
        for line in lines:
            parts = line.split(" ", 3)
            if parts[0] not in ("ok", "told", "unstarted"):
                continue
            self.commits += 1
            self.longest = max(self.longest, int(parts[2]))
            if parts[0] == "ok":
                self.saved += 1
            else:
                self.told += 1
                text = parts[3] if len(parts) > 3 else parts[0]
                if LOCK_TIMEOUT_TEXT not in text:
                    self.other_failures += 1
                    if len(self.notes) < 3:
                        self.notes.append(text)


def parse_ini(path):
    """The history of each section of a settings file, and what is wrong with the file."""
    faults = []
    # A client may for a moment answer with the file another mount replaced (a stale handle):
    # the folder is read, which refreshes it, and the file asked for again.
    for attempt in range(50):
        try:
            os.listdir(os.path.dirname(path))
            data = open(path, "rb").read()
            break
        except OSError as error:
            if attempt == 49:
                return {}, [f"unreadable: {error}"]
            time.sleep(0.1)
    if data and not data.endswith(b"\r\n"):
        faults.append("the last line has no CRLF")
    sections = {}
    current = None
    for number, raw in enumerate(data.split(b"\r\n")[:-1] if data else [], 1):
        line = raw.decode("utf-8", "replace")
        if "\n" in line or "\r" in line or "\0" in line:
            faults.append(f"line {number}: a bare line break or NUL")
        elif line.startswith("["):
            if not line.endswith("]"):
                faults.append(f"line {number}: a cut section header")
            current = line[1:-1]
            if current.lower() in sections:
                faults.append(f"section {current} twice")
            sections[current.lower()] = {}
        elif "=" in line and current is not None:
            key, value = line.split("=", 1)
            sections[current.lower()][key.lower()] = value
        elif line.strip():
            faults.append(f"line {number}: not a line of a settings file: {line[:40]!r}")
    histories = {}
    for name, keys in sections.items():
        entries = []
        while f"filenames{len(entries)}" in keys:
            entries.append(keys[f"filenames{len(entries)}"])
        extra = [k for k in keys if re.fullmatch(r"filenames\d+", k)]
        if len(extra) != len(entries):
            faults.append(f"section {name}: history keys with a gap")
        if len(set(entries)) != len(entries):
            faults.append(f"section {name}: an entry twice")
        histories[name] = entries
    return histories, faults


def check_file(folder, tally, expected_by_program):
    histories, faults = parse_ini(os.path.join(folder, "VLM.INI"))
    leftovers = [n for n in os.listdir(folder) if n not in ("VLM.INI", "VLM.INI.lock")]
    if leftovers:
        faults.append(f"files left: {leftovers[:3]}")
    if faults:
        tally.damaged += 1
        tally.notes.extend(faults[:3])
    for program, expected in expected_by_program.items():
        present = set(histories.get(program.lower(), []))
        tally.lost += len(expected - present)


class Writer:
    def __init__(self, binary, folder, name, rounds, program, extra=()):
        self.name = name
        # Bytes, unbuffered: lines are read from the pipe itself (see read_line).
        self.process = subprocess.Popen([binary, folder, name, str(rounds), program, *extra],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, bufsize=0)
        self.lines = []
        self.pending = b""

    def read_line(self, seconds):
        """The next line, or None when none came in time or the writer ended."""
        import select
        fd = self.process.stdout.fileno()
        end = time.monotonic() + seconds
        while b"\n" not in self.pending:
            left = end - time.monotonic()
            if left <= 0 or not select.select([fd], [], [], left)[0]:
                return None
            chunk = os.read(fd, 4096)
            if not chunk:
                return None
            self.pending += chunk
        raw, self.pending = self.pending.split(b"\n", 1)
        line = raw.decode("utf-8", "replace")
        if line and not line.startswith("loaded"):
            self.lines.append(line)
        return line

    def finish(self, seconds):
        """Waits for the end; False when the writer hung (it is then killed)."""
        hung = False
        try:
            out, _ = self.process.communicate(timeout=seconds)
        except subprocess.TimeoutExpired:
            self.kill()
            out, _ = self.process.communicate()
            hung = True
        text = (self.pending + out).decode("utf-8", "replace")
        self.pending = b""
        self.lines += [line for line in text.splitlines() if not line.startswith("loaded")]
        return not hung

    def kill(self):
        if self.process.poll() is None:
            os.kill(self.process.pid, signal.SIGKILL)


def fresh_folder(fs, scenario):
    """A folder of its own for a scenario, and its path as each mount names it."""
    os.makedirs(os.path.join(fs.folder["A"], scenario))
    return {m: os.path.join(fs.folder[m], scenario) for m in "AB"}


def concurrent(fs, bins, commits, program, scenario):
    tally = Tally(scenario)
    folder = fresh_folder(fs, scenario)
    writers = [Writer(bins["writer"], folder[m], f"{m}{i}", commits // 4, program)
               for m in "AB" for i in (1, 2)]
    for w in writers:
        tally.hung += not w.finish(HANG_SECONDS + commits // 4 * 6)
        tally.add_lines(w.lines)
    check_file(folder["A"], tally, relabel(writers, program))
    return tally


def relabel(writers, program):
    """The entries each writer reported saved, as the history holds them ("NAME-ROUND")."""
    out = {}
    for w in writers:
        prog = "prog-" + w.name if program == "own" else program
        rounds = {line.split()[1] for line in w.lines if line.startswith("ok ")}
        out.setdefault(prog, set()).update(f"{w.name}-{r}" for r in rounds)
    return out


def dialog_open(fs, bins, rounds):
    """B's dialog is loaded, A commits, then B presses OK: A's entry must stay."""
    tally = Tally("dialog open on B while A commits")
    folder = fresh_folder(fs, "dialog")
    a = Writer(bins["writer"], folder["A"], "A1", rounds, "shared", ["stdin"])
    b = Writer(bins["writer"], folder["B"], "B1", rounds, "shared", ["stdin"])
    for _ in range(rounds):
        if b.read_line(HANG_SECONDS) is None or a.read_line(HANG_SECONDS) is None:
            tally.hung += 1
            break
        a.process.stdin.write(b"go\n")
        if a.read_line(HANG_SECONDS) is None:
            tally.hung += 1
            break
        b.process.stdin.write(b"go\n")
        if b.read_line(HANG_SECONDS) is None:
            tally.hung += 1
            break
    for w in (a, b):
        tally.hung += not w.finish(HANG_SECONDS)
        tally.add_lines(w.lines)
    check_file(folder["A"], tally, relabel([a, b], "shared"))
    return tally


def writers_killed(fs, bins, commits):
    """Writers on A killed with SIGKILL mid-run; B's go on and lose nothing."""
    tally = Tally("writers on A killed (SIGKILL)")
    folder = fresh_folder(fs, "killed")
    rounds = max(commits // 8, 10)
    killed = [Writer(bins["writer"], folder["A"], f"A{i}", 100000, "shared") for i in (1, 2)]
    kept = [Writer(bins["writer"], folder["B"], f"B{i}", rounds, "shared") for i in (1, 2)]
    time.sleep(1.5)
    for w in killed:
        w.kill()
    for w in killed + kept:
        tally.hung += not w.finish(HANG_SECONDS + rounds * 6)
        tally.add_lines(w.lines)
    check_file(folder["A"], tally, relabel(killed + kept, "shared"))
    return tally


def holder_killed(fs, bins, kill_client):
    """A launcher on A holds the lock and dies (or A's whole client does); B saves anyway."""
    what = "A's client killed, lock held" if kill_client else "lock holder on A killed"
    tally = Tally(what)
    folder = fresh_folder(fs, "client" if kill_client else "holder")
    seed = Writer(bins["writer"], folder["A"], "S", 1, "shared")
    seed.finish(HANG_SECONDS)
    tally.add_lines(seed.lines)
    # The store's own locks, held by a save in the middle of its batch.
    holder = subprocess.Popen([bins["probe"], os.path.join(folder["A"], "VLM.INI"), "hold",
                               "5000", "600"], stdout=subprocess.PIPE, text=True)
    if holder.stdout.readline().strip() != "locked":
        tally.notes.append("the holder did not get the lock")
    writer = Writer(bins["writer"], folder["B"], "B1", 5, "shared", ["300"])
    time.sleep(1.0)
    if kill_client:
        os.kill(fs.client_pid["A"], signal.SIGKILL)
    os.kill(holder.pid, signal.SIGKILL)
    holder.wait()
    tally.hung += not writer.finish(HANG_SECONDS)
    tally.add_lines(writer.lines)
    if kill_client:
        fs.remount("A")
    check_file(folder["B"], tally, relabel([seed, writer], "shared"))
    return tally


def sequential(fs, bins, commits):
    """One launcher at a time, from A and B in turn."""
    tally = Tally("one after another, A and B in turn")
    folder = fresh_folder(fs, "sequential")
    writers = []
    for i in range(commits):
        m = "AB"[i % 2]
        w = Writer(bins["writer"], folder[m], f"{m}{i}", 1, "shared")
        tally.hung += not w.finish(HANG_SECONDS)
        tally.add_lines(w.lines)
        writers.append(w)
    check_file(folder["A"], tally, relabel(writers, "shared"))
    return tally


def notice(fs, bins):
    """The launcher over the real Linux platform, its settings folder on mount A: the notice
    that locks stay on one machine, and its OK saved."""
    tally = Tally("the notice, and an OK (real platform)")
    home = fresh_folder(fs, "notice")["A"]
    env = dict(os.environ, XDG_CONFIG_HOME=home)
    # An installed executable: the settings go to the configuration folder.
    probe = subprocess.run([bins["notice"], "--exe", "/usr/share", "notepad", "noticed.txt"], env=env,
                           stdout=subprocess.PIPE, text=True, timeout=HANG_SECONDS)
    lines = probe.stdout.splitlines()
    shown = [line[len("notice="):] for line in lines if line.startswith("notice=")]
    told = [line for line in lines if line.startswith("message=")]
    tally.commits = 1
    tally.saved = 1 if "started=1" in lines and not told else 0
    tally.told = len(told)
    tally.other_failures += len(told)
    if not shown or "README" not in shown[0]:
        tally.other_failures += 1
        tally.notes.append("no notice: " + probe.stdout.strip()[:120])
    else:
        tally.notes.append("notice: " + shown[0][:70] + "...")
    histories, faults = parse_ini(os.path.join(home, "velmora", "VLM.INI"))
    tally.damaged += bool(faults)
    tally.lost += tally.saved and "noticed.txt" not in histories.get("notepad", [])
    return tally


def run_fs(kind, bins, commits, root):
    try:
        fs = servers.KINDS[kind](root)
    except servers.Unavailable as why:
        print(f"left out: {kind}: {why}")
        return None
    except subprocess.TimeoutExpired as why:
        print(f"left out: {kind}: {why}")
        return None
    try:
        if kind == "sshfs":
            tallies = [sequential(fs, bins, max(commits // 10, 20)),
                       concurrent(fs, bins, commits, "shared", "2x2 writers, one program")]
            if "notice" in bins:
                tallies.append(notice(fs, bins))
        else:
            tallies = [concurrent(fs, bins, commits, "shared", "2x2 writers, one program"),
                       concurrent(fs, bins, commits, "own", "2x2 writers, own programs"),
                       dialog_open(fs, bins, max(commits // 20, 10)),
                       writers_killed(fs, bins, commits),
                       holder_killed(fs, bins, False),
                       holder_killed(fs, bins, True)]
        return fs.name, tallies
    finally:
        fs.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True, help="the build's tests folder")
    parser.add_argument("--commits", type=int, default=2000)
    parser.add_argument("--only", default="gluster,smb,sshfs")
    parser.add_argument("--strict", action="store_true")
    args = parser.parse_args()
    if os.geteuid() != 0:
        print("left out: every real-server run: it needs root (mounts, servers)")
        return 77
    bins = {"writer": os.path.join(args.bin, "launcher_writer"),
            "probe": os.path.join(args.bin, "store_probe"),
            "notice": os.path.join(args.bin, "launcher_folder_probe")}
    if not os.path.exists(bins["notice"]):
        del bins["notice"]
    results = []
    with tempfile.TemporaryDirectory(prefix="velmora-netfs-") as root:
        for kind in args.only.split(","):
            result = run_fs(kind, bins, args.commits, root)
            if result:
                results.append(result)
    if not results:
        return 77  # nothing could be run: skipped, as the lines above say
    failed = False
    header = (f"{'file system':<10} {'run':<38} {'commits':>7} {'saved':>6} {'told':>5} "
              f"{'lost':>5} {'damaged':>7} {'hung':>4} {'longest OK':>10}")
    print(header)
    print("-" * len(header))
    for name, tallies in results:
        total = Tally("all")
        for t in tallies:
            print(f"{name:<10} {t.scenario:<38} {t.commits:>7} {t.saved:>6} {t.told:>5} "
                  f"{t.lost:>5} {t.damaged:>7} {t.hung:>4} {t.longest:>8} ms")
            for note in t.notes:
                print(f"{'':<10}   {note}")
            for field in ("commits", "saved", "told", "lost", "damaged", "hung",
                          "other_failures"):
                setattr(total, field, getattr(total, field) + getattr(t, field))
            total.longest = max(total.longest, t.longest)
        share = 100.0 * total.saved / total.commits if total.commits else 0.0
        print(f"{name:<10} {'all runs (' + format(share, '.1f') + ' % saved)':<38} "
              f"{total.commits:>7} {total.saved:>6} {total.told:>5} {total.lost:>5} "
              f"{total.damaged:>7} {total.hung:>4} {total.longest:>8} ms")
        ok = total.damaged == 0 and total.hung == 0 and total.other_failures == 0
        if name == "sshfs":
            # Its locks stay on one machine (the dialog says so): only saves one after another
            # must lose nothing there.
            ok &= all(t.lost == 0 for t in tallies if t.scenario.startswith("one after another"))
        else:
            ok &= total.lost == 0 and share >= 99.0
        if not ok:
            failed = True
            print(f"{name}: the targets did not hold")
    return 1 if failed and args.strict else 0


if __name__ == "__main__":
    sys.exit(main())
