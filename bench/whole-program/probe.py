#!/usr/bin/env python3
"""What measure.sh needs of a running program beyond /proc and the X server.

    probe.py points PID ROLE:NAME...
        the centre of each control, found by role and accessible name in the
        program's accessibility tree, one "x y" a line; "list-first:NAME" is
        the first item of the list NAME. Lists are never walked: one of a
        hundred thousand items would take minutes over the bus.
    probe.py click-save PID X Y FILE
        clicks at X,Y with real X input and waits until FILE is replaced (a
        new inode or a new modification time); prints "wall_ms cpu_ms
        settled_cpu_ms": from just before the click to the file seen
        replaced, the process's CPU time over that span, and over that span
        and the second after it.

CPU time is the sum over the process's threads of their time on a CPU
(/proc/PID/task/*/schedstat, in nanoseconds). Exit status 1 and a line on
stderr when a control is not found or the file was not replaced in time.
"""

import os
import subprocess
import sys
import time


def cpu_ns(pid):
    total = 0
    for tid in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, tid)) as f:
                total += int(f.read().split()[0])
        except (OSError, ValueError, IndexError):
            pass
    return total


def file_mark(path):
    try:
        st = os.stat(path)
        return (st.st_ino, st.st_mtime_ns, st.st_size)
    except OSError:
        return None


def click_save(pid, x, y, path):
    before = file_mark(path)
    c0 = cpu_ns(pid)
    t0 = time.monotonic()
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], check=True)
    deadline = t0 + 120
    while file_mark(path) == before:
        if time.monotonic() > deadline:
            print("probe: %s was not replaced within 120 s of the click" % path, file=sys.stderr)
            return 1
        time.sleep(0.001)
    t1 = time.monotonic()
    c1 = cpu_ns(pid)
    time.sleep(1)
    c2 = cpu_ns(pid)
    print("%.1f %.1f %.1f" % ((t1 - t0) * 1e3, (c1 - c0) / 1e6, (c2 - c0) / 1e6))
    return 0


def points(pid, wanted):
    import gi

    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi

    Atspi.set_timeout(5000, 20000)
    desktop = Atspi.get_desktop(0)
    app = None
    for i in range(desktop.get_child_count()):
        child = desktop.get_child_at_index(i)
        try:
            if child is not None and child.get_process_id() == pid:
                app = child
                break
        except gi.repository.GLib.Error:
            continue
    if app is None:
        print("probe: process %d is not in the accessibility tree" % pid, file=sys.stderr)
        return 1

    found = {}

    def showing(node):
        return node.get_state_set().contains(Atspi.StateType.SHOWING)

    def walk(node):
        role = node.get_role_name()
        name = node.get_name() or ""
        if showing(node):
            found.setdefault((role, name), node)
        if role == "list":
            return
        for i in range(node.get_child_count()):
            child = node.get_child_at_index(i)
            if child is not None:
                walk(child)

    walk(app)
    for want in wanted:
        kind, _, name = want.partition(":")
        node = None
        if kind == "list-first":
            lst = found.get(("list", name))
            if lst is not None and lst.get_child_count() > 0:
                node = lst.get_child_at_index(0)
        else:
            node = found.get((kind, name))
        if node is None:
            print("probe: no showing %s '%s'" % (kind, name), file=sys.stderr)
            return 1
        box = node.get_extents(Atspi.CoordType.SCREEN)
        print("%d %d" % (box.x + box.width // 2, box.y + box.height // 2))
    return 0


def main(argv):
    if len(argv) >= 2 and argv[0] == "points":
        return points(int(argv[1]), argv[2:])
    if len(argv) == 5 and argv[0] == "click-save":
        return click_save(int(argv[1]), int(argv[2]), int(argv[3]), argv[4])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
