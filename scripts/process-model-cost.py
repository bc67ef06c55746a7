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

Two builds side by side: `--build old=PATH --build new=PATH` runs every
case with each program in turn (`--repeat R` times, 3 unless told,
interleaved, so a change in the machine's load falls on both) and gives the
median of the runs: total PSS, the private (anonymous) memory of the
program, its web and its network process, the CPU seconds a minute of each
of them and of the X server, the compositing manager and the window
manager, the wake-ups a second (context switches of all threads) of the
program and its web process, the machine's load average while measuring,
and a second table of the busiest threads of the program and the web
process. `--build NAME=PATH,VAR=VALUE` sets VAR for that build's runs only,
to measure an engine setting against the same program. `--manager closed` opens the manager by a
second launch once the pets show, waits for it, closes it with Ctrl+W and
then measures; the PSS 30 s after the close is listed too, to hold against
a run where it was never opened (`--manager never,closed`).

`--start N` measures the start instead: a library of N pets (copies of the
starters) with one pet out, the first start (every sheet analysed) and
`--start-runs` warm starts per build, each from exec to the first pet
window shown, with the CPU seconds the program and its web processes spent
until then and the library scan's time from the program's log.

Run it on a display with a compositing manager, with nothing else heavy
running (CPU figures follow the machine's load):

    scripts/with-display.sh python3 scripts/process-model-cost.py \\
        [--counts 1,5,10,25] [--seconds 60] [--soak 10]
    scripts/with-display.sh --wm openbox python3 scripts/process-model-cost.py --models shared \\
        --build old=/tmp/old/bin/purrlocke --build new=build/src/lib/purrlocke \\
        --counts 1,3 --manager never,closed --repeat 2
    scripts/with-display.sh python3 scripts/process-model-cost.py --build old=... --build new=... --start 500
"""
import argparse
import json
import importlib.util
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

MODELS = ("per-view", "shared")
PHASES = ("idle", "walking")
ID = "com.brackenwolde.purrlocke"


# The /proc readers are shared with the pet cost script.
_spec = importlib.util.spec_from_file_location("pet_cost", os.path.join(os.path.dirname(os.path.abspath(__file__)), "pet-cost.py"))
_pet_cost = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_pet_cost)
read, stat_of, family, kind, pss_mb = (_pet_cost.read, _pet_cost.stat_of, _pet_cost.family, _pet_cost.kind,
                                       _pet_cost.pss_mb)
TICKS = _pet_cost.TICKS


# A stand-in notification area: owns the StatusNotifierWatcher name on the
# session bus, so the program puts its icon there and does not open the
# manager at start for want of a tray. Run by the system's Python, which
# has GObject's bindings.
WATCHER = r"""
from gi.repository import Gio, GLib
node = Gio.DBusNodeInfo.new_for_xml('''<node><interface name="org.kde.StatusNotifierWatcher">
<method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
<method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
<property name="RegisteredStatusNotifierItems" type="as" access="read"/>
<property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
<property name="ProtocolVersion" type="i" access="read"/></interface></node>''')
values = {"RegisteredStatusNotifierItems": GLib.Variant("as", []),
          "IsStatusNotifierHostRegistered": GLib.Variant("b", True), "ProtocolVersion": GLib.Variant("i", 0)}
def call(conn, sender, path, iface, method, params, invocation):
    invocation.return_value(None)
def prop(conn, sender, path, iface, name):
    return values[name]
def acquired(conn, name):
    conn.register_object("/StatusNotifierWatcher", node.interfaces[0], call, prop, None)
    print("ready", flush=True)
Gio.bus_own_name(Gio.BusType.SESSION, "org.kde.StatusNotifierWatcher", 0, None, acquired, None)
GLib.MainLoop().run()
"""


def start_tray_host():
    proc = subprocess.Popen(["/usr/bin/python3", "-c", WATCHER], stdout=subprocess.PIPE, text=True)
    if proc.stdout.readline().strip() != "ready":
        sys.exit("could not start the stand-in notification area")
    return proc


def xdotool_search(pattern):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", pattern],
                         capture_output=True, text=True).stdout
    return out.split()


def visible_pets():
    return len(xdotool_search("^Purrlocke Pet$"))


def screen_size():
    out = subprocess.run(["xdpyinfo"], capture_output=True, text=True).stdout
    for line in out.splitlines():
        if "dimensions:" in line:
            w, h = line.split()[1].split("x")
            return int(w), int(h)
    return 1920, 1080


def starters_of(program):
    """The starter pets beside a build: build/resources or <prefix>/share."""
    d = os.path.dirname(os.path.abspath(program))
    for up in range(5):
        for sub in (("resources", "starters"), ("share", "purrlocke", "starters")):
            cand = os.path.join(d, *sub)
            if os.path.isdir(cand):
                return cand
        d = os.path.dirname(d)
    sys.exit(f"no starter pets found beside {program}")


def display_helpers():
    """pid -> role of the X server, compositing manager and window manager of this DISPLAY."""
    display = os.environ.get("DISPLAY", "")
    found = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        argv = read(f"/proc/{entry}/cmdline").split("\0")
        name = os.path.basename(argv[0]) if argv else ""
        if name in ("Xvfb", "Xorg", "Xwayland"):
            # scripts/with-display.sh lets Xvfb pick its own number
            # (-displayfd), so its arguments need not name it: it is then
            # the shell's own child, beside this script.
            if display in argv[1:] or stat_field(entry, "PPid") == os.getppid():
                found[int(entry)] = "X server"
        elif name in ("xcompmgr", "picom", "compton", "openbox"):
            env = read(f"/proc/{entry}/environ").split("\0")
            if f"DISPLAY={display}" in env:
                found[int(entry)] = "compositor" if name != "openbox" else "window manager"
    return found


def stat_field(pid, field):
    """A number from /proc/PID/status, or None."""
    for line in read(f"/proc/{pid}/status").splitlines():
        if line.startswith(field + ":"):
            return int(line.split()[1])
    return None


def switches(pid):
    """Context switches of every thread of a process: its wake-ups, roughly."""
    total = 0
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return 0
    for tid in tasks:
        for line in read(f"/proc/{pid}/task/{tid}/status").splitlines():
            if line.startswith(("voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:")):
                total += int(line.split()[1])
    return total


def prepare_home(root, starters, n, phase, distinct=False, library=0, scale=0.5):
    """A data folder with the starters in the library and n pets out; with
    `distinct` every pet out is a library pet of its own (a copy of a
    starter in a folder of its own), so no two pages show the same sheet;
    `library` adds that many further copies of the starters to the library."""
    data = os.path.join(root, "data", ID)
    os.makedirs(os.path.join(data, "pets"))
    keys = []
    names = sorted(os.listdir(starters))
    for i in range(n if distinct else len(names)):
        name = names[i % len(names)]
        folder = f"{name}-{i + 1}" if distinct else name
        shutil.copytree(os.path.join(starters, name), os.path.join(data, "pets", folder))
        keys.append("l_" + folder)
    for i in range(library):
        name = names[i % len(names)]
        target = os.path.join(data, "pets", f"extra-{i + 1:04d}")
        shutil.copytree(os.path.join(starters, name), target)
        # A name and an id of its own, as imported pets have.
        with open(os.path.join(target, "pet.json")) as f:
            manifest = json.load(f)
        manifest["id"] = f"extra-{i + 1:04d}"
        manifest["displayName"] = f"Extra {i + 1}"
        with open(os.path.join(target, "pet.json"), "w") as f:
            json.dump(manifest, f)
    width, height = screen_size()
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


def program_env(root, model, extra=None):
    env = dict(os.environ)
    env.update(HOME=os.path.join(root, "home"), XDG_DATA_HOME=os.path.join(root, "data"),
               XDG_CONFIG_HOME=os.path.join(root, "config"), XDG_CACHE_HOME=os.path.join(root, "cache"),
               XDG_STATE_HOME=os.path.join(root, "state"), XDG_RUNTIME_DIR=os.path.join(root, "run"),
               PURRLOCKE_PROCESS_MODEL=model)
    for name in ("CODEX_HOME", "PURRLOCKE_DEBUG"):
        env.pop(name, None)
    env.update(extra or {})
    return env


def log_path(root):
    return os.path.join(root, "state", ID, "logs", "purrlocke.log")


def stop(proc):
    if proc.poll() is None:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def wait_for(predicate, limit, proc=None):
    until = time.monotonic() + limit
    while time.monotonic() < until:
        if predicate():
            return True
        if proc is not None and proc.poll() is not None:
            return False
        time.sleep(0.25)
    return predicate()


def anon_mb(pid):
    """Private memory: the process's anonymous memory (heap, script heap,
    decoded images, compositing buffers). Unlike the shared libraries' part
    of PSS, it does not move with how many other programs map the same
    libraries."""
    for line in read(f"/proc/{pid}/smaps_rollup").splitlines():
        if line.startswith("Anonymous:"):
            return int(line.split()[1]) / 1024
    return 0.0


def thread_cpu(pid):
    """CPU seconds of each thread of a process, summed by thread name (the
    kernel's 15-byte name; numbered pool threads keep their own names)."""
    out = {}
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return out
    for tid in tasks:
        text = read(f"/proc/{pid}/task/{tid}/stat")
        if not text:
            continue
        # The name sits in parentheses and may hold spaces.
        name = text[text.index("(") + 1:text.rindex(")")]
        fields = text[text.rindex(")") + 2:].split()
        out[name] = out.get(name, 0.0) + (int(fields[11]) + int(fields[12])) / TICKS
    return out


def family_pss(root_pid):
    return sum(pss_mb(pid) for pid in family(root_pid))


def open_and_close_manager(program, env, proc, args):
    """Opens the manager by a second launch, lets it settle, closes it with
    Ctrl+W; returns the time of the close, or an error text."""
    subprocess.run([program], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
    if not wait_for(lambda: xdotool_search("^Purrlocke$"), 60, proc):
        return "the manager never showed"
    time.sleep(args.manager_seconds)
    windows = xdotool_search("^Purrlocke$")
    if not windows:
        return "the manager went away"
    subprocess.run(["xdotool", "windowactivate", "--sync", windows[0]], capture_output=True, timeout=30)
    subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+w"], capture_output=True, timeout=30)
    if not wait_for(lambda: not xdotool_search("^Purrlocke$"), 30, proc):
        return "the manager did not close on Ctrl+W"
    subprocess.run(["xdotool", "mousemove", "0", "0"], capture_output=True)
    return time.monotonic()


def run_once(args, program, model, n, phase, manager="never", extra_env=None):
    root = tempfile.mkdtemp(prefix="purrlocke-cost-")
    try:
        prepare_home(root, starters_of(program), n, phase, args.distinct, scale=args.scale)
        env = program_env(root, model, extra_env)
        # The pointer far from every pet: near one, a pet stops to look at it.
        subprocess.run(["xdotool", "mousemove", "0", "0"], capture_output=True)
        out = open(os.path.join(root, "out"), "w")
        proc = subprocess.Popen([program, "--autostart"], env=env, stdout=out, stderr=subprocess.STDOUT)
        try:
            wait_for(lambda: visible_pets() >= n, 120 + 5 * n, proc)
            shown = visible_pets()
            if shown < n:
                return {"error": f"only {shown} of {n} pets showed"}
            closed_at = None
            if manager == "closed":
                closed_at = open_and_close_manager(program, env, proc, args)
                if isinstance(closed_at, str):
                    return {"error": closed_at}
            time.sleep(args.settle)
            helpers = display_helpers()
            pids = family(proc.pid)
            before = {pid: (stat_of(pid) or {}).get("cpu", 0.0) for pid in list(pids) + list(helpers)}
            woke = {pid: switches(pid) for pid in pids}
            threads_before = {pid: thread_cpu(pid) for pid in pids}
            load_before = os.getloadavg()[0]
            web_before = {pid for pid in pids if kind(pid) == "web"}
            # PSS is sampled through the window: a walking page's memory
            # swings with the engine's garbage collection, so one reading
            # at the end says more about timing than about cost.
            samples = {}
            anon = {}
            totals_seen = []
            after_close = None
            start = time.monotonic()
            end = start + args.seconds
            while True:
                total = 0.0
                for pid in family(proc.pid):
                    mb = pss_mb(pid)
                    samples.setdefault(pid, []).append(mb)
                    anon.setdefault(pid, []).append(anon_mb(pid))
                    total += mb
                totals_seen.append(total)
                if closed_at is not None and after_close is None and time.monotonic() >= closed_at + 30:
                    after_close = total
                left = end - time.monotonic()
                if left <= 0:
                    break
                time.sleep(min(args.sample, left))
            elapsed = time.monotonic() - start
            load = (load_before + os.getloadavg()[0]) / 2
            rows = []
            for pid in family(proc.pid):
                s = stat_of(pid)
                if s:
                    seen = samples.get(pid) or [pss_mb(pid)]
                    early = threads_before.get(pid, {})
                    threads = {name: cpu - early.get(name, 0.0) for name, cpu in thread_cpu(pid).items()}
                    rows.append({"pid": pid, "kind": kind(pid), "cpu": s["cpu"] - before.get(pid, 0.0),
                                 "pss": sum(seen) / len(seen), "pss_end": seen[-1],
                                 "anon": mean(anon.get(pid) or [anon_mb(pid)]),
                                 "wakeups": (switches(pid) - woke.get(pid, 0)) / elapsed,
                                 "threads": {k: v for k, v in threads.items() if v > 0}})
            for pid, role in helpers.items():
                s = stat_of(pid)
                if s:
                    rows.append({"pid": pid, "kind": role, "cpu": s["cpu"] - before.get(pid, 0.0), "pss": 0.0,
                                 "pss_end": 0.0, "wakeups": 0.0, "display": True})
            web_after = {r["pid"] for r in rows if r["kind"] == "web"}
            crashes = read(log_path(root)).count("crashed; reloading")
            return {"rows": rows, "crashes": crashes, "web_changed": web_after != web_before,
                    "pets": visible_pets(), "pss_low": min(totals_seen), "pss_high": max(totals_seen),
                    "pss_after_close": after_close, "seconds": elapsed, "load": load}
        finally:
            stop(proc)
            out.close()
    finally:
        shutil.rmtree(root, ignore_errors=True)


def totals(result):
    rows = [r for r in result["rows"] if not r.get("display")]
    shown = [r for r in result["rows"] if r.get("display")]
    web = [r for r in rows if r["kind"] == "web"]
    prog = [r for r in rows if r["kind"] == "program"]
    net = [r for r in rows if r["kind"] == "network"]
    return {
        "pss": sum(r["pss"] for r in rows),
        "anon": sum(r.get("anon", 0.0) for r in rows),
        "cpu": sum(r["cpu"] for r in rows),
        "web_n": len(web),
        "web_pss": sum(r["pss"] for r in web),
        "web_cpu": sum(r["cpu"] for r in web),
        "prog_pss": sum(r["pss"] for r in prog),
        "prog_cpu": sum(r["cpu"] for r in prog),
        "net_pss": sum(r["pss"] for r in net),
        "net_cpu": sum(r["cpu"] for r in net),
        "other_pss": sum(r["pss"] for r in rows if r["kind"] not in ("web", "program")),
        "other_cpu": sum(r["cpu"] for r in rows if r["kind"] not in ("web", "program")),
        "wakeups": sum(r.get("wakeups", 0.0) for r in rows if r["kind"] in ("web", "program")),
        "x_cpu": sum(r["cpu"] for r in shown if r["kind"] == "X server"),
        "comp_cpu": sum(r["cpu"] for r in shown if r["kind"] == "compositor"),
        "wm_cpu": sum(r["cpu"] for r in shown if r["kind"] == "window manager"),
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
            f"other {t['other_cpu']:4.2f} total {t['cpu']:6.2f}  X {t['x_cpu']:4.2f} comp {t['comp_cpu']:4.2f}  "
            f"wake-ups/s {t['wakeups']:6.0f}{mark}")


def mean(values):
    values = list(values)
    return sum(values) / len(values) if values else float("nan")


def median(values):
    values = sorted(values)
    if not values:
        return float("nan")
    mid = len(values) // 2
    return values[mid] if len(values) % 2 else (values[mid - 1] + values[mid]) / 2


def parse_build(spec):
    """NAME=PROGRAM[,VAR=VALUE...]: a build, and variables set for its runs
    only (to measure an engine setting against the same program)."""
    name, rest = spec.split("=", 1)
    program, *pairs = rest.split(",")
    return name, program, dict(pair.split("=", 1) for pair in pairs)


def compare_builds(args, builds, counts, phases, managers, model):
    """Every case with every build, interleaved, `repeat` times; a table of
    medians, and where each process's CPU went, thread by thread."""
    results = {}
    for rep in range(args.repeat):
        for n in counts:
            for phase in phases:
                for manager in managers:
                    for name, program, extra in builds:
                        r = run_once(args, program, model, n, phase, manager, extra)
                        results.setdefault((name, n, phase, manager), []).append(r)
                        print(f"[{rep + 1}/{args.repeat}] {name:>6} {n:3d} pets {phase:<8} manager {manager:<6} {cell(r)}"
                              f"  load {r.get('load', 0):.1f}", file=sys.stderr, flush=True)
    per_minute = 60.0 / args.seconds
    print(f"\nMedians over {args.repeat} interleaved run(s) per case; memory in MB (mean over a {args.seconds:g} s window), "
          f"CPU in seconds per minute (the range over the runs in brackets), wake-ups per second (program + web process), "
          f"load: the machine's 1-minute load average while measuring")
    print("| build | pets | phase | manager | runs | load | total PSS | private: program + web + network = total "
          "| after close +30 s | CPU total (min–max) | program | web | network | X server | compositor | WM | wake-ups/s |")
    print("|---|---:|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    for n, phase, manager, name in cases(counts, phases, managers, builds):
        runs = [r for r in results[(name, n, phase, manager)] if "error" not in r]
        if not runs:
            print(f"| {name} | {n} | {phase} | {manager} | 0 | failed: {results[(name, n, phase, manager)][0]['error']} |")
            continue
        t = [totals(r) for r in runs]
        priv = {k: median(sum(row.get("anon", 0.0) for row in r["rows"] if row["kind"] == k) for r in runs)
                for k in ("program", "web", "network")}
        closes = [r["pss_after_close"] for r in runs if r.get("pss_after_close") is not None]
        close_cell = f"{median(closes):.1f}" if closes else "–"
        crash = " (crash)" if any(r["crashes"] or r["web_changed"] for r in runs) else ""
        cpu = [(x["prog_cpu"] + x["web_cpu"] + x["net_cpu"]) * per_minute for x in t]

        def m(key):
            return median(x[key] for x in t) * per_minute
        print(f"| {name} | {n} | {phase} | {manager} | {len(runs)} | {median(r['load'] for r in runs):.0f} "
              f"| {median(x['pss'] for x in t):.1f} "
              f"| {priv['program']:.0f} + {priv['web']:.0f} + {priv['network']:.0f} = {median(x['anon'] for x in t):.1f} "
              f"| {close_cell} | {median(cpu):.2f} ({min(cpu):.2f}–{max(cpu):.2f}) "
              f"| {m('prog_cpu'):.2f} | {m('web_cpu'):.2f} | {m('net_cpu'):.2f} "
              f"| {m('x_cpu'):.2f} | {m('comp_cpu'):.2f} | {m('wm_cpu'):.2f} "
              f"| {median(x['wakeups'] for x in t):.0f}{crash} |")
    print_threads(results, builds, counts, phases, managers, per_minute)
    return results


def cases(counts, phases, managers, builds):
    """Every case of a comparison, each build's in turn."""
    for n in counts:
        for phase in phases:
            for manager in managers:
                for name, _, _ in builds:
                    yield n, phase, manager, name


def print_threads(results, builds, counts, phases, managers, per_minute, top=6):
    """The busiest threads of the program and the web process: the median
    over the runs of each thread's CPU seconds a minute."""
    print("\nWhere the CPU went, by thread (median CPU s/min over the runs; the busiest of each process)")
    print("| build | pets | phase | manager | process | threads |")
    print("|---|---:|---|---|---|---|")
    for n, phase, manager, name in cases(counts, phases, managers, builds):
        runs = [r for r in results[(name, n, phase, manager)] if "error" not in r]
        for k in ("program", "web"):
            names = {}
            for r in runs:
                seen = {}
                for row in r["rows"]:
                    if row["kind"] == k:
                        for thread, cpu in row.get("threads", {}).items():
                            seen[thread] = seen.get(thread, 0.0) + cpu
                for thread in set(seen) | set(names):
                    names.setdefault(thread, []).append(seen.get(thread, 0.0))
            if not names:
                continue
            ranked = sorted(((median(v + [0.0] * (len(runs) - len(v))) * per_minute, t)
                             for t, v in names.items()), reverse=True)[:top]
            cells = ", ".join(f"{t} {c:.2f}" for c, t in ranked)
            print(f"| {name} | {n} | {phase} | {manager} | {k} | {cells} |")


def scan_ms(log_text):
    found = re.findall(r"scanned the library: (\d+) pets? in (\d+) ms", log_text)
    return int(found[0][1]) if found else None


def start_once(program, root, model, extra_env=None, limit=300):
    env = program_env(root, model, extra_env)
    out = open(os.path.join(root, f"out-{time.monotonic_ns()}"), "w")
    begin = time.monotonic()
    proc = subprocess.Popen([program, "--autostart"], env=env, stdout=out, stderr=subprocess.STDOUT)
    shown_at = None
    cpu = None
    try:
        until = begin + limit
        while time.monotonic() < until and proc.poll() is None:
            if xdotool_search("^Purrlocke Pet$"):
                shown_at = time.monotonic()
                cpu = {}
                for pid in family(proc.pid):
                    cpu[kind(pid)] = cpu.get(kind(pid), 0.0) + (stat_of(pid) or {}).get("cpu", 0.0)
                break
            time.sleep(0.02)
    finally:
        stop(proc)
        out.close()
    log = read(log_path(root))
    # Each start appends to the same log; only the last scan line is this start's.
    lines = [line for line in log.splitlines() if "scanned the library" in line]
    ms = scan_ms(lines[-1]) if lines else None
    if shown_at is None:
        return {"error": "no pet showed"}
    return {"seconds": shown_at - begin, "cpu": sum(cpu.values()), "split": cpu, "scan_ms": ms,
            "load": os.getloadavg()[0]}


def compare_starts(args, builds, library, model):
    rows = {}
    homes = {}
    try:
        for name, program, _ in builds:
            root = tempfile.mkdtemp(prefix="purrlocke-start-")
            homes[name] = root
            prepare_home(root, starters_of(program), 1, "idle", library=library)
        # The first start of each build analyses every sheet.
        for name, program, extra in builds:
            r = start_once(program, homes[name], model, extra)
            rows.setdefault((name, "first"), []).append(r)
            print(f"{name:>6} first start: {r}", file=sys.stderr, flush=True)
        for i in range(args.start_runs):
            for name, program, extra in builds:
                r = start_once(program, homes[name], model, extra)
                rows.setdefault((name, "warm"), []).append(r)
                print(f"{name:>6} warm start {i + 1}: {r}", file=sys.stderr, flush=True)
    finally:
        for root in homes.values():
            shutil.rmtree(root, ignore_errors=True)
    print(f"\nStart with {library + 2} pets in the library and one out: exec to the first pet shown")
    print("| build | start | runs | load | wall s, median (min–max) | CPU s until shown: program + web + network "
          "| library scan ms |")
    print("|---|---|---:|---:|---:|---:|---:|")
    for name, _, _ in builds:
        for which in ("first", "warm"):
            runs = [r for r in rows.get((name, which), []) if "error" not in r]
            if not runs:
                print(f"| {name} | {which} | 0 | failed | | |")
                continue
            walls = [r["seconds"] for r in runs]
            scans = [r["scan_ms"] for r in runs if r["scan_ms"] is not None]
            split = {k: median(r["split"].get(k, 0.0) for r in runs) for k in ("program", "web", "network")}
            print(f"| {name} | {which} | {len(runs)} | {median(r['load'] for r in runs):.0f} "
                  f"| {median(walls):.2f} ({min(walls):.2f}–{max(walls):.2f}) "
                  f"| {split['program']:.2f} + {split['web']:.2f} + {split['network']:.2f} = {median(r['cpu'] for r in runs):.2f} "
                  f"| {f'{median(scans):.0f}' if scans else '–'} |")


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
    parser.add_argument("--scale", type=float, default=0.5, help="the pets' size")
    parser.add_argument("--program", default=os.path.join(build, "src", "lib", "purrlocke"))
    parser.add_argument("--build", action="append", default=[], metavar="NAME=PROGRAM[,VAR=VALUE...]",
                        help="a build to compare (give two or more); its starters are found beside it; "
                             "VAR=VALUE pairs are set in its environment only")
    parser.add_argument("--repeat", type=int, default=3,
                        help="interleaved runs of every case per build; the tables give their median")
    parser.add_argument("--manager", default="never",
                        help="never, closed, or both: whether the manager is opened and closed before measuring")
    parser.add_argument("--manager-seconds", type=float, default=30, help="how long the manager stays open")
    parser.add_argument("--no-tray", action="store_true",
                        help="no notification area: the program then opens the manager at every start")
    parser.add_argument("--start", type=int, metavar="N", help="measure starts with N further pets in the library")
    parser.add_argument("--start-runs", type=int, default=5)
    parser.add_argument("--json", help="also write every measurement to this file")
    args = parser.parse_args()
    if not os.environ.get("DISPLAY"):
        sys.exit("no DISPLAY: run it under scripts/with-display.sh")
    counts = [int(c) for c in args.counts.split(",")]
    models = args.models.split(",")
    phases = args.phases.split(",")
    managers = args.manager.split(",")

    tray = None if args.no_tray else start_tray_host()
    try:
        run_cases(args, counts, models, phases, managers)
    finally:
        if tray:
            tray.terminate()
            tray.wait()


def run_cases(args, counts, models, phases, managers):
    if args.build:
        builds = [parse_build(b) for b in args.build]
        model = models[-1]
        if args.start is not None:
            compare_starts(args, builds, args.start, model)
            return
        results = compare_builds(args, builds, counts, phases, managers, model)
        if args.json:
            with open(args.json, "w") as f:
                json.dump([{"build": b, "pets": n, "phase": p, "manager": m, "runs": r}
                           for (b, n, p, m), r in results.items()], f, indent=1)
        return

    results = {}
    for n in counts:
        for phase in phases:
            for model in models:
                r = run_once(args, args.program, model, n, phase)
                results[(model, n, phase)] = r
                print(f"{model:>8} {n:3d} pets {phase:<8} {cell(r)}", file=sys.stderr, flush=True)

    soak = []
    for i in range(args.soak):
        r = run_once(args, args.program, "shared", max(counts), "walking")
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
