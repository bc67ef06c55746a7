#!/usr/bin/env python3
"""What pets cost in the real program, and how often the cursor watcher wakes.

Pets cost: for each N the program starts in a fresh home with N copies of a
starter pet out (restored from instances.json); once every pet window is up
and a settling time has passed, the CPU seconds of the program and its WebKit
processes are summed over a measuring window and their PSS read at its end.
"idle" runs with wandering off (the pets stand, the pointer is away);
"wandering" with wandering on and a lively activity, so the pets walk about
as they please.

Cursor watcher: with 0, 1 and 25 pets standing still, the wake-ups per
second (context switches) and CPU share of the program's "cursor-watcher"
thread while the pointer rests away from the pets, moves about away from
them, and rests on a pet.

Run it on a display with a compositing manager, after a build:

    scripts/with-display.sh python3 scripts/desktop-cost.py [--counts 1,10,25] [--seconds 30]
"""
import argparse
import importlib.util
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location("pet_cost", os.path.join(HERE, "pet-cost.py"))
pet_cost = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(pet_cost)

SCREEN_W, SCREEN_H = 1920, 1080
PET_W, PET_H = 96, 104  # scale 0.5


def sh(*args):
    return subprocess.run(args, capture_output=True, text=True).stdout


def visible_pets():
    return [w for w in sh("xdotool", "search", "--onlyvisible", "--name", "^Purrlocke Pet$").split() if w]


def window_geometry(w):
    info = sh("xwininfo", "-id", w)
    values = {}
    for line in info.splitlines():
        line = line.strip()
        for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"):
            if line.startswith(key + ":"):
                values[key] = int(line.split(":")[1])
    return values["Absolute upper-left X"], values["Absolute upper-left Y"], values["Width"], values["Height"]


class Program:
    """The program in a fresh home with `n` pets out."""

    def __init__(self, prog, starters, n, settings):
        self.tmp = tempfile.mkdtemp(prefix="purrlocke-cost-")
        env = dict(os.environ)
        for k in ("PURRLOCKE_DEBUG", "CODEX_HOME"):
            env.pop(k, None)
        for k, sub in (("HOME", "home"), ("XDG_DATA_HOME", "data"), ("XDG_STATE_HOME", "state"),
                       ("XDG_CONFIG_HOME", "config"), ("XDG_CACHE_HOME", "cache"), ("XDG_RUNTIME_DIR", "run")):
            env[k] = os.path.join(self.tmp, sub)
            os.makedirs(env[k], mode=0o700, exist_ok=True)
        data = os.path.join(env["XDG_DATA_HOME"], "com.brackenwolde.purrlocke")
        os.makedirs(os.path.join(data, "pets"))
        shutil.copytree(os.path.join(starters, "mochi"), os.path.join(data, "pets", "mochi"))
        pets = []
        per_row = SCREEN_W // (PET_W + 8)
        for i in range(n):
            x = 8 + (i % per_row) * (PET_W + 8)
            y = SCREEN_H - PET_H - (i // per_row) * (PET_H + 40)
            pets.append({"id": f"{i + 1:08x}", "petKey": "l_mochi", "scale": 0.5, "x": float(x), "y": float(y),
                         "stay": False, "lane": "bottom"})
        with open(os.path.join(data, "instances.json"), "w") as f:
            json.dump(pets, f)
        with open(os.path.join(data, "settings.json"), "w") as f:
            json.dump(settings, f)
        self.out = open(os.path.join(self.tmp, "out"), "w")
        self.proc = subprocess.Popen([prog, "--autostart"], env=env, stdout=self.out, stderr=subprocess.STDOUT)
        self.n = n

    def wait_ready(self, limit):
        until = time.monotonic() + limit
        while time.monotonic() < until:
            if len(visible_pets()) >= self.n:
                return True
            if self.proc.poll() is not None:
                return False
            time.sleep(0.5)
        return False

    def watcher_tid(self):
        for tid in os.listdir(f"/proc/{self.proc.pid}/task"):
            if pet_cost.read(f"/proc/{self.proc.pid}/task/{tid}/comm").strip() == "cursor-watcher":
                return int(tid)
        return None

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.out.close()
        shutil.rmtree(self.tmp, ignore_errors=True)


def thread_counters(pid, tid):
    status = pet_cost.read(f"/proc/{pid}/task/{tid}/status")
    switches = 0
    for line in status.splitlines():
        if line.startswith(("voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:")):
            switches += int(line.split()[1])
    text = pet_cost.read(f"/proc/{pid}/task/{tid}/stat")
    fields = text[text.rindex(")") + 2:].split()
    cpu = (int(fields[11]) + int(fields[12])) / pet_cost.TICKS
    return switches, cpu


class PointerMover:
    """Moves the pointer about in the top half of the screen, away from the pets."""

    def __init__(self):
        self.stop_flag = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)

    def run(self):
        i = 0
        while not self.stop_flag.is_set():
            x = 200 + (i * 37) % 1500
            y = 100 + (i * 23) % 300
            subprocess.run(["xdotool", "mousemove", str(x), str(y)])
            i += 1
            time.sleep(0.02)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.stop_flag.set()
        self.thread.join()


def watcher_rates(program, seconds):
    tid = program.watcher_tid()
    if tid is None:
        return None
    rows = {}

    def sample(name):
        s0, c0 = thread_counters(program.proc.pid, tid)
        time.sleep(seconds)
        s1, c1 = thread_counters(program.proc.pid, tid)
        rows[name] = ((s1 - s0) / seconds, 100.0 * (c1 - c0) / seconds)

    subprocess.run(["xdotool", "mousemove", str(SCREEN_W - 20), "20"])
    time.sleep(1.5)  # past the 600 ms of rest
    sample("resting")
    with PointerMover():
        sample("moving")
    pets = visible_pets()
    if pets:
        x, y, w, h = window_geometry(pets[0])
        subprocess.run(["xdotool", "mousemove", str(x + w // 2), str(y + h // 2)])
        time.sleep(1.0)
        sample("near a pet")
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--counts", default="1,10,25")
    parser.add_argument("--seconds", type=float, default=30)
    parser.add_argument("--watch-seconds", type=float, default=10)
    parser.add_argument("--settle", type=float, default=5)
    parser.add_argument("--program", default=os.path.join(HERE, "..", "build", "src", "lib", "purrlocke"))
    parser.add_argument("--starters", default=os.path.join(HERE, "..", "build", "resources", "starters"))
    parser.add_argument("--skip-cost", action="store_true")
    parser.add_argument("--skip-watcher", action="store_true")
    args = parser.parse_args()
    counts = [int(c) for c in args.counts.split(",")]

    modes = {
        "idle": {"wander": False},
        "wandering": {"wander": True, "activity": "lively"},
    }
    results = {}
    if not args.skip_cost:
        for n in counts:
            for mode, settings in modes.items():
                program = Program(args.program, args.starters, n, settings)
                try:
                    if not program.wait_ready(60 + n):
                        sys.exit(f"{n} pets ({mode}): the pets never came out")
                    subprocess.run(["xdotool", "mousemove", str(SCREEN_W - 20), "20"])
                    time.sleep(args.settle)
                    results[(n, mode)] = pet_cost.measure(program.proc.pid, args.seconds)
                finally:
                    program.stop()

        print(f"CPU seconds over {args.seconds:g} s and PSS (MB) at its end; per kind: count, CPU s, PSS MB")
        print(f"{'pets':>4} {'phase':<10} {'program':>22} {'web processes':>26} {'other':>22} {'CPU s':>7} {'PSS':>8}")
        for n in counts:
            for mode in modes:
                by_kind, total = pet_cost.summary(results[(n, mode)])

                def cell(kinds):
                    v = {"n": 0, "cpu": 0.0, "pss": 0.0}
                    for k, row in by_kind.items():
                        if k in kinds:
                            for f in v:
                                v[f] += row[f]
                    return f"{v['n']} × / {v['cpu']:6.2f} / {v['pss']:7.1f}"

                other = [k for k in by_kind if k not in ("program", "web")]
                print(f"{n:>4} {mode:<10} {cell(['program']):>22} {cell(['web']):>26} {cell(other):>22}"
                      f" {total['cpu']:>7.2f} {total['pss']:>8.1f}")
        if len(counts) > 1:
            lo, hi = min(counts), max(counts)
            print(f"\nAdded per extra pet ({lo} → {hi} pets):")
            for mode in modes:
                _, a = pet_cost.summary(results[(lo, mode)])
                _, b = pet_cost.summary(results[(hi, mode)])
                extra = hi - lo
                cpu = (b["cpu"] - a["cpu"]) / extra
                print(f"  {mode:<10} {(b['pss'] - a['pss']) / extra:6.1f} MB PSS, "
                      f"{100.0 * cpu / args.seconds:5.2f} % of a core")

    if not args.skip_watcher:
        print(f"\ncursor-watcher thread over {args.watch_seconds:g} s per case: wake-ups/s, % of a core")
        for n in (0, 1, 25):
            program = Program(args.program, args.starters, n, {"wander": False})
            try:
                if n and not program.wait_ready(60 + n):
                    sys.exit(f"{n} pets: the pets never came out")
                time.sleep(args.settle)
                rows = watcher_rates(program, args.watch_seconds)
                if rows is None:
                    print(f"{n:>3} pets: no cursor-watcher thread")
                    continue
                for case, (rate, share) in rows.items():
                    if n == 0 and case != "resting":
                        continue
                    label = "no pet out" if n == 0 else case
                    print(f"{n:>3} pets  {label:<12} {rate:7.1f} wake-ups/s  {share:5.2f} %")
            finally:
                program.stop()


if __name__ == "__main__":
    main()
