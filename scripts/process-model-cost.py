#!/usr/bin/env python3
"""What the real program costs with N starter pets out, in both web process
models side by side.

For each process model (PURRLOCKE_PROCESS_MODEL = per-view, shared), each
count N and each phase (idle: the pets paused, standing; walking: the pets
wander with the lively activity) the program starts in a fresh temporary
home whose library holds the starter pets and whose instances.json lists N
pets. Once every pet window shows and a settling time has passed, the CPU
seconds of the program and each of its WebKit processes are summed over a
measuring window, and the proportional set size (PSS) of every process is
read every few seconds through it and averaged. A run in which a web
process crashed is marked.

`--soak K` adds K more runs of the largest count walking in the shared
model and reports how many ended without a crash.

Run it on a display with a compositing manager, with nothing else heavy
running (CPU figures follow the machine's load):

    scripts/with-display.sh python3 scripts/process-model-cost.py \\
        [--counts 1,5,10,25] [--seconds 60] [--soak 10]
"""
import argparse
import json
import importlib.util
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

MODELS = ("per-view", "shared")
PHASES = ("idle", "walking")


# The /proc readers are shared with the pet cost script.
_spec = importlib.util.spec_from_file_location("pet_cost", os.path.join(os.path.dirname(os.path.abspath(__file__)), "pet-cost.py"))
_pet_cost = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_pet_cost)
read, stat_of, family, kind, pss_mb = (_pet_cost.read, _pet_cost.stat_of, _pet_cost.family, _pet_cost.kind,
                                       _pet_cost.pss_mb)


def visible_pets():
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Purrlocke Pet$"],
                         capture_output=True, text=True).stdout
    return len(out.split())


def screen_size():
    out = subprocess.run(["xdpyinfo"], capture_output=True, text=True).stdout
    for line in out.splitlines():
        if "dimensions:" in line:
            w, h = line.split()[1].split("x")
            return int(w), int(h)
    return 1920, 1080


def prepare_home(root, starters, n, phase, distinct=False):
    """A data folder with the starters in the library and n pets out; with
    `distinct` every pet out is a library pet of its own (a copy of a
    starter in a folder of its own), so no two pages show the same sheet."""
    data = os.path.join(root, "data", "com.brackenwolde.purrlocke")
    os.makedirs(os.path.join(data, "pets"))
    keys = []
    names = sorted(os.listdir(starters))
    for i in range(n if distinct else len(names)):
        name = names[i % len(names)]
        folder = f"{name}-{i + 1}" if distinct else name
        shutil.copytree(os.path.join(starters, name), os.path.join(data, "pets", folder))
        keys.append("l_" + folder)
    width, height = screen_size()
    scale = 0.5
    w, h = round(192 * scale), round(208 * scale)
    pets = []
    for i in range(n):
        pets.append({"id": f"{i + 1:08x}", "petKey": keys[i % len(keys)], "scale": scale,
                     "x": float((40 + i * 73) % max(width - w, 1)), "y": float(height - h),
                     "stay": False, "lane": "bottom"})
    with open(os.path.join(data, "instances.json"), "w") as f:
        json.dump(pets, f, indent=2)
    with open(os.path.join(data, "settings.json"), "w") as f:
        json.dump({"activity": "lively", "wander": True}, f, indent=2)
    with open(os.path.join(data, "run.json"), "w") as f:
        json.dump({"paused": phase == "idle", "hidden": False, "dnd_until": 0, "asked_access": True}, f, indent=2)
    for d in ("home", "config", "cache", "state"):
        os.makedirs(os.path.join(root, d), exist_ok=True)
    os.makedirs(os.path.join(root, "run"), mode=0o700, exist_ok=True)
    return data


def run_once(args, model, n, phase):
    root = tempfile.mkdtemp(prefix="purrlocke-cost-")
    try:
        prepare_home(root, args.starters, n, phase, args.distinct)
        env = dict(os.environ)
        env.update(HOME=os.path.join(root, "home"), XDG_DATA_HOME=os.path.join(root, "data"),
                   XDG_CONFIG_HOME=os.path.join(root, "config"), XDG_CACHE_HOME=os.path.join(root, "cache"),
                   XDG_STATE_HOME=os.path.join(root, "state"), XDG_RUNTIME_DIR=os.path.join(root, "run"),
                   PURRLOCKE_PROCESS_MODEL=model)
        for name in ("CODEX_HOME", "PURRLOCKE_DEBUG"):
            env.pop(name, None)
        log = os.path.join(root, "state", "com.brackenwolde.purrlocke", "logs", "purrlocke.log")
        out = open(os.path.join(root, "out"), "w")
        proc = subprocess.Popen([args.program, "--autostart"], env=env, stdout=out, stderr=subprocess.STDOUT)
        try:
            until = time.monotonic() + 60 + 3 * n
            while visible_pets() < n and time.monotonic() < until and proc.poll() is None:
                time.sleep(0.5)
            shown = visible_pets()
            if shown < n:
                return {"error": f"only {shown} of {n} pets showed"}
            time.sleep(args.settle)
            pids = family(proc.pid)
            before = {pid: (stat_of(pid) or {}).get("cpu", 0.0) for pid in pids}
            web_before = {pid for pid in pids if kind(pid) == "web"}
            # PSS is sampled through the window: a walking page's memory
            # swings with the engine's garbage collection, so one reading
            # at the end says more about timing than about cost.
            samples = {}
            totals_seen = []
            end = time.monotonic() + args.seconds
            while True:
                total = 0.0
                for pid in family(proc.pid):
                    mb = pss_mb(pid)
                    samples.setdefault(pid, []).append(mb)
                    total += mb
                totals_seen.append(total)
                left = end - time.monotonic()
                if left <= 0:
                    break
                time.sleep(min(args.sample, left))
            rows = []
            for pid in family(proc.pid):
                s = stat_of(pid)
                if s:
                    seen = samples.get(pid) or [pss_mb(pid)]
                    rows.append({"pid": pid, "kind": kind(pid), "cpu": s["cpu"] - before.get(pid, 0.0),
                                 "pss": sum(seen) / len(seen), "pss_end": seen[-1]})
            web_after = {r["pid"] for r in rows if r["kind"] == "web"}
            crashes = read(log).count("crashed; reloading")
            return {"rows": rows, "crashes": crashes, "web_changed": web_after != web_before,
                    "pets": visible_pets(), "pss_low": min(totals_seen), "pss_high": max(totals_seen)}
        finally:
            if proc.poll() is None:
                proc.send_signal(signal.SIGTERM)
                try:
                    proc.wait(timeout=30)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()
            out.close()
    finally:
        shutil.rmtree(root, ignore_errors=True)


def totals(result):
    rows = result["rows"]
    web = [r for r in rows if r["kind"] == "web"]
    prog = [r for r in rows if r["kind"] == "program"]
    return {
        "pss": sum(r["pss"] for r in rows),
        "cpu": sum(r["cpu"] for r in rows),
        "web_n": len(web),
        "web_pss": sum(r["pss"] for r in web),
        "web_cpu": sum(r["cpu"] for r in web),
        "prog_pss": sum(r["pss"] for r in prog),
        "prog_cpu": sum(r["cpu"] for r in prog),
        "other_pss": sum(r["pss"] for r in rows if r["kind"] not in ("web", "program")),
        "other_cpu": sum(r["cpu"] for r in rows if r["kind"] not in ("web", "program")),
    }


def slope(points):
    n = len(points)
    mx = sum(x for x, _ in points) / n
    my = sum(y for _, y in points) / n
    return sum((x - mx) * (y - my) for x, y in points) / sum((x - mx) ** 2 for x, _ in points)


def cell(result):
    if "error" in result:
        return result["error"]
    t = totals(result)
    mark = " CRASH" if result["crashes"] or result["web_changed"] else ""
    return (f"{t['pss']:7.1f} MB ({result['pss_low']:.0f}–{result['pss_high']:.0f}) {t['web_n']:3d} web  CPU s: prog {t['prog_cpu']:5.2f} web {t['web_cpu']:6.2f} "
            f"other {t['other_cpu']:4.2f} total {t['cpu']:6.2f}{mark}")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    build = os.path.join(here, "..", "build")
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--counts", default="1,5,10,25")
    parser.add_argument("--models", default=",".join(MODELS))
    parser.add_argument("--phases", default=",".join(PHASES))
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--settle", type=float, default=10)
    parser.add_argument("--sample", type=float, default=5, help="seconds between PSS readings")
    parser.add_argument("--soak", type=int, default=0)
    parser.add_argument("--distinct", action="store_true",
                        help="every pet out is a pet of its own, not one of the two starters again")
    parser.add_argument("--program", default=os.path.join(build, "src", "lib", "purrlocke"))
    parser.add_argument("--starters", default=os.path.join(build, "resources", "starters"))
    parser.add_argument("--json", help="also write every measurement to this file")
    args = parser.parse_args()
    if not os.environ.get("DISPLAY"):
        sys.exit("no DISPLAY: run it under scripts/with-display.sh")
    counts = [int(c) for c in args.counts.split(",")]
    models = args.models.split(",")
    phases = args.phases.split(",")

    results = {}
    for n in counts:
        for phase in phases:
            for model in models:
                r = run_once(args, model, n, phase)
                results[(model, n, phase)] = r
                print(f"{model:>8} {n:3d} pets {phase:<8} {cell(r)}", file=sys.stderr, flush=True)

    soak = []
    for i in range(args.soak):
        r = run_once(args, "shared", max(counts), "walking")
        soak.append(r)
        print(f"soak {i + 1}/{args.soak}: {cell(r)}", file=sys.stderr, flush=True)

    print(f"\nCPU seconds over {args.seconds:g} s and mean PSS over it, the program and all its WebKit processes")
    print(f"{'pets':>4} {'phase':<8} " + " ".join(f"{m + ': PSS MB / web procs / CPU s':>40}" for m in models))
    for n in counts:
        for phase in phases:
            cells = []
            for m in models:
                r = results[(m, n, phase)]
                if "error" in r:
                    cells.append(f"{r['error']:>40}")
                    continue
                t = totals(r)
                mark = "!" if r["crashes"] or r["web_changed"] else " "
                cells.append(f"{t['pss']:17.1f} / {t['web_n']:9d} / {t['cpu']:7.2f}{mark}")
            print(f"{n:>4} {phase:<8} " + " ".join(cells))

    print(f"\nCPU seconds per process over {args.seconds:g} s (program / each web process, mean / network and others)")
    for n in counts:
        for phase in phases:
            parts = []
            for m in models:
                r = results[(m, n, phase)]
                if "error" in r:
                    continue
                t = totals(r)
                per_web = t["web_cpu"] / t["web_n"] if t["web_n"] else 0.0
                parts.append(f"{m}: {t['prog_cpu']:5.2f} / {per_web:5.2f} / {t['other_cpu']:4.2f}")
            print(f"{n:>4} {phase:<8} " + "   ".join(parts))

    if len(counts) > 1:
        lo, hi = min(counts), max(counts)
        print(f"\nAdded per extra pet ({lo} → {hi} pets)")
        for m in models:
            for phase in phases:
                a, b = results.get((m, lo, phase)), results.get((m, hi, phase))
                if not a or not b or "error" in a or "error" in b:
                    continue
                ta, tb = totals(a), totals(b)
                extra = hi - lo
                print(f"  {m:>8} {phase:<8} {(tb['pss'] - ta['pss']) / extra:6.1f} MB PSS, "
                      f"{(tb['cpu'] - ta['cpu']) / extra:6.3f} CPU s per {args.seconds:g} s")

    if len(counts) > 2:
        # Two runs are two noisy readings (a collection early or late in one
        # window moves it by tens of megabytes); a line through every count
        # says more about what one more pet adds.
        print(f"\nAdded per extra pet, least-squares slope over {', '.join(map(str, counts))} pets")
        for m in models:
            for phase in phases:
                points = [(n, totals(results[(m, n, phase)])) for n in counts
                          if "error" not in results[(m, n, phase)]]
                if len(points) < 3:
                    continue
                print(f"  {m:>8} {phase:<8} {slope([(n, t['pss']) for n, t in points]):6.1f} MB PSS, "
                      f"{slope([(n, t['cpu']) for n, t in points]):6.3f} CPU s per {args.seconds:g} s")

    if soak:
        good = sum(1 for r in soak if "error" not in r and not r["crashes"] and not r["web_changed"])
        print(f"\n{max(counts)} walking pets, shared model: {good} of {len(soak)} further {args.seconds:g} s runs "
              f"without a web process crash")

    if args.json:
        with open(args.json, "w") as f:
            json.dump({"runs": [{"model": m, "pets": n, "phase": p, **r} for (m, n, p), r in results.items()],
                       "soak": soak}, f, indent=1)


if __name__ == "__main__":
    main()
