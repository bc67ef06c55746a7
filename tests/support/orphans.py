#!/usr/bin/env python3
"""Runs a command as a subreaper, so a test sees how a program's helper
processes end after the program itself has gone.

Processes orphaned below the command (helpers that outlive their parent, or
ones that ended and were never reaped by it) come to this process. Each is
written to FILE, one line as it ends, before it is reaped (so a process that
is gone is already in the file):
    <pid> <name> exited <code>
    <pid> <name> killed <signal>
    <pid> <name> dumped <signal>      (killed, with a core file)
Exits with the command's status once the command has ended.
    orphans.py FILE COMMAND...
"""
import ctypes
import os
import sys

PR_SET_CHILD_SUBREAPER = 36


def main() -> int:
    if len(sys.argv) < 3:
        print("usage: orphans.py FILE COMMAND...", file=sys.stderr)
        return 2
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        print("orphans.py: cannot become a subreaper", file=sys.stderr)
        return 2
    out = open(sys.argv[1], "a", buffering=1)
    command = os.fork()
    if command == 0:
        os.execvp(sys.argv[2], sys.argv[2:])
    how = {os.CLD_EXITED: "exited", os.CLD_KILLED: "killed", os.CLD_DUMPED: "dumped"}
    while True:
        try:
            info = os.waitid(os.P_ALL, 0, os.WEXITED | os.WNOWAIT)
        except ChildProcessError:
            return 1
        except InterruptedError:
            continue
        if info is None:
            continue
        if info.si_pid == command:
            os.waitid(os.P_PID, command, os.WEXITED)
            return info.si_status if info.si_code == os.CLD_EXITED else 128 + info.si_status
        try:
            with open(f"/proc/{info.si_pid}/comm") as f:
                name = f.read().strip()
        except OSError:
            name = "?"
        out.write(f"{info.si_pid} {name} {how.get(info.si_code, info.si_code)} {info.si_status}\n")
        os.waitid(os.P_PID, info.si_pid, os.WEXITED)


if __name__ == "__main__":
    sys.exit(main())
