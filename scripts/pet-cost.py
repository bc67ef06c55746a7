#!/usr/bin/env python3
"""What pets cost: CPU and memory of the program and its WebKit processes
with N pets out, standing and walking.

For each N the stub pet program (build/tests/windows/pet_cost_driver) puts N
pets out; once every page is ready and a short settling time has passed,
CPU seconds of each process are summed over a measuring window and the
proportional set size (PSS) of every process is read at its end; then the
pets walk their windows and the same is measured again.

Run it on a display with a compositing manager:

    scripts/with-display.sh python3 scripts/pet-cost.py [--counts 1,10,25] [--seconds 60]
"""
import argparse
import os
import select
import subprocess
import sys
import time

TICKS = os.sysconf("SC_CLK_TCK")


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read().decode("utf-8", "replace")
    except OSError:
        return ""


def stat_of(pid):
    text = read(f"/proc/{pid}/stat")
    if not text:
        return None
    name = text[text.index("(") + 1 : text.rindex(")")]
    fields = text[text.rindex(")") + 2 :].split()
    # fields[0] is the state (field 3); ppid is field 4, utime 14, stime 15.
    return {"name": name, "state": fields[0], "ppid": int(fields[1]), "cpu": (int(fields[11]) + int(fields[12])) / TICKS}


def family(root):
    """The process and every live descendant, pid -> name."""
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            s = stat_of(int(entry))
            if s and s["state"] != "Z":
                parents[int(entry)] = (s["ppid"], s["name"])
    found = {root: parents.get(root, (0, "?"))[1]}
    grew = True
    while grew:
        grew = False
        for pid, (ppid, name) in parents.items():
            if ppid in found and pid not in found:
                found[pid] = name
                grew = True
    return found


def pss_mb(pid):
    for line in read(f"/proc/{pid}/smaps_rollup").splitlines():
        if line.startswith("Pss:"):
            return int(line.split()[1]) / 1024
    return 0.0


def kind(pid):
    # The kernel's short names are cut to 15 bytes; the command line is not.
    command = read(f"/proc/{pid}/cmdline").split("\0")[0]
    name = os.path.basename(command)
    if name.startswith("WebKitWebProcess"):
        return "web"
    if name.startswith("WebKitNetworkProcess"):
        return "network"
    if name.startswith("WebKitGPUProcess"):
        return "gpu"
    return "program"


def measure(root, seconds):
    before = {pid: (stat_of(pid) or {}).get("cpu", 0.0) for pid in family(root)}
    time.sleep(seconds)
    procs = family(root)
    rows = []
    for pid, name in sorted(procs.items()):
        s = stat_of(pid)
        if not s:
            continue
        rows.append({"pid": pid, "name": name, "kind": kind(pid), "cpu": s["cpu"] - before.get(pid, 0.0), "pss": pss_mb(pid)})
    return rows


def wait_line(proc, prefix, limit):
    until = time.monotonic() + limit
    while time.monotonic() < until:
        ready, _, _ = select.select([proc.stdout], [], [], 1.0)
        if ready:
            line = proc.stdout.readline()
            if not line:
                return None
            if line.startswith(prefix):
                return line
    return None


def summary(rows):
    by_kind = {}
    for r in rows:
        k = by_kind.setdefault(r["kind"], {"n": 0, "cpu": 0.0, "pss": 0.0})
        k["n"] += 1
        k["cpu"] += r["cpu"]
        k["pss"] += r["pss"]
    total = {"cpu": sum(r["cpu"] for r in rows), "pss": sum(r["pss"] for r in rows)}
    return by_kind, total


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--counts", default="1,10,25")
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--settle", type=float, default=5)
    parser.add_argument("--driver", default=os.path.join(here, "..", "build", "tests", "windows", "pet_cost_driver"))
    args = parser.parse_args()
    counts = [int(c) for c in args.counts.split(",")]

    results = {}
    for n in counts:
        proc = subprocess.Popen([args.driver, str(n)], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
        try:
            line = wait_line(proc, "ready", 60 + 2 * n)
            if not line:
                sys.exit(f"{n} pets: the driver never got ready")
            time.sleep(args.settle)
            idle = measure(proc.pid, args.seconds)
            proc.stdin.write("walk\n")
            proc.stdin.flush()
            time.sleep(args.settle)
            walking = measure(proc.pid, args.seconds)
            results[n] = {"idle": idle, "walking": walking}
            proc.stdin.write("quit\n")
            proc.stdin.flush()
            proc.wait(timeout=30)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()

    print(f"CPU seconds over {args.seconds:g} s and PSS (MB) at its end; per kind of process: count, CPU s, PSS MB")
    print(f"{'pets':>4} {'phase':<8} {'program':>22} {'web processes':>26} {'other':>22} {'total CPU s':>12} {'total PSS':>10}")
    for n in counts:
        for phase in ("idle", "walking"):
            by_kind, total = summary(results[n][phase])

            def cell(k):
                v = by_kind.get(k, {"n": 0, "cpu": 0.0, "pss": 0.0})
                return f"{v['n']} × / {v['cpu']:6.2f} / {v['pss']:7.1f}"

            other = {"n": 0, "cpu": 0.0, "pss": 0.0}
            for k, v in by_kind.items():
                if k not in ("program", "web"):
                    for f in other:
                        other[f] += v[f]
            other_cell = f"{other['n']} × / {other['cpu']:6.2f} / {other['pss']:7.1f}"
            print(f"{n:>4} {phase:<8} {cell('program'):>22} {cell('web'):>26} {other_cell:>22} {total['cpu']:>12.2f} {total['pss']:>10.1f}")

    if len(counts) > 1:
        lo, hi = min(counts), max(counts)
        print(f"\nAdded per extra pet ({lo} → {hi} pets):")
        for phase in ("idle", "walking"):
            _, a = summary(results[lo][phase])
            _, b = summary(results[hi][phase])
            extra = hi - lo
            print(
                f"  {phase:<8} {(b['pss'] - a['pss']) / extra:6.1f} MB PSS, "
                f"{(b['cpu'] - a['cpu']) / extra:6.2f} CPU s per {args.seconds:g} s "
                f"({100 * (b['cpu'] - a['cpu']) / extra / args.seconds:5.1f} % of a core)"
            )


if __name__ == "__main__":
    main()
