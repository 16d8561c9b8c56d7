#!/usr/bin/env python3
"""Looks at the program's window the way a screen reader does, through the
AT-SPI accessibility tree of the private desktop.

Controls are named by role and accessible name, never by position:
    a11y.py extents ROLE NAME   x y width height, on the screen
    a11y.py states ROLE NAME    its states, e.g. "showing enabled focused"
    a11y.py text ROLE NAME      its text (the name when it has no text)
    a11y.py focused             role and name of the focused control
    a11y.py items [NAME]        the items of the list NAME (default 提醒列表)
    a11y.py unnamed             controls with an empty name: role, focusable
    a11y.py dump                the whole tree with extents and states
    a11y.py window              extents of the window as the tree gives them
    a11y.py ready               succeeds once the program is in the tree

NAME may list alternatives as "a|b". When several controls match, a showing
one is taken. The program is found by the process id in APP_PID, else by
its name. Exit status 1 and a line on stderr when nothing matches.

Qt gives extents in its own device-independent pixels; A11Y_SCALE (the
window's width on the screen over its width in the tree) turns them into
screen pixels.
"""

import os
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

# A dead or stuck application must not hang a case.
Atspi.set_timeout(2000, 5000)

DEFAULT_LIST = "提醒列表"
STATE_WORDS = {
    Atspi.StateType.SHOWING: "showing",
    Atspi.StateType.VISIBLE: "visible",
    Atspi.StateType.ENABLED: "enabled",
    Atspi.StateType.FOCUSABLE: "focusable",
    Atspi.StateType.FOCUSED: "focused",
    Atspi.StateType.SELECTED: "selected",
    Atspi.StateType.CHECKED: "checked",
    Atspi.StateType.EDITABLE: "editable",
}


class NotFound(Exception):
    pass


def application():
    desktop = Atspi.get_desktop(0)
    pid = os.environ.get("APP_PID", "")
    by_name = None
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is None:
            continue
        try:
            if pid and str(app.get_process_id()) == pid:
                return app
            if (app.get_name() or "").lower() == "vellidor":
                by_name = app
        except gi.repository.GLib.Error:
            continue
    if by_name is not None and not pid:
        return by_name
    raise NotFound("the program is not in the accessibility tree (pid %s)" % (pid or "any"))


def walk(node, depth=0):
    yield node, depth
    try:
        count = node.get_child_count()
    except gi.repository.GLib.Error:
        return
    for i in range(count):
        child = node.get_child_at_index(i)
        if child is not None:
            yield from walk(child, depth + 1)


def states(node):
    state_set = node.get_state_set()
    return [word for state, word in STATE_WORDS.items() if state_set.contains(state)]


def extents(node):
    box = node.get_extents(Atspi.CoordType.SCREEN)
    scale = float(os.environ.get("A11Y_SCALE") or 1)
    return tuple(round(v * scale) for v in (box.x, box.y, box.width, box.height))


def labels_of(node):
    """The names of the labels a control is labelled by: a combo box here is
    named by its current text and heard with its label through this relation,
    as screen readers do."""
    names = []
    for relation in node.get_relation_set() or []:
        if relation.get_relation_type() == Atspi.RelationType.LABELLED_BY:
            for i in range(relation.get_n_targets()):
                names.append(relation.get_target(i).get_name() or "")
    return names


def find(role, name):
    wanted = name.split("|")
    matches = [
        node
        for node, _ in walk(application())
        if node.get_role_name() == role
        and ((node.get_name() or "") in wanted or any(l in wanted for l in labels_of(node)))
    ]
    if not matches:
        raise NotFound("no %s named '%s' in the window" % (role, name))
    for node in matches:
        if "showing" in states(node):
            return node
    return matches[0]


def focused():
    """The deepest focused control. A tab widget says it is focused when its
    tab bar is, and the current page tab and the current list entry always
    say so, focused or not."""
    found, found_depth = None, -1
    parents_focused = {}
    for node, depth in walk(application()):
        is_focused = "focused" in states(node)
        parents_focused[depth] = is_focused
        # Likewise a list's current entry, which keeps saying so after the
        # list has lost the focus.
        if node.get_role_name() in ("page tab", "list item") and not parents_focused.get(
            depth - 1
        ):
            continue
        if is_focused and depth > found_depth:
            found, found_depth = node, depth
    return found


def text_of(node):
    if "Text" in node.get_interfaces():
        return Atspi.Text.get_text(node, 0, Atspi.Text.get_character_count(node))
    # A label named apart from its text says its text as its description.
    return node.get_description() or node.get_name() or ""


def describe(node):
    return "%s\t%s" % (node.get_role_name(), node.get_name() or "")


def main(argv):
    if not argv:
        print(__doc__, file=sys.stderr)
        return 2
    command, args = argv[0], argv[1:]
    if command == "ready":
        application()
    elif command == "extents":
        print("%d %d %d %d" % extents(find(*args)))
    elif command == "states":
        print(" ".join(states(find(*args))))
    elif command == "text":
        print(text_of(find(*args)))
    elif command == "focused":
        print(describe(focused()) if focused() else "none\t")
    elif command == "items":
        for child, depth in walk(find("list", args[0] if args else DEFAULT_LIST)):
            if depth == 1 and child.get_role_name() == "list item":
                print(child.get_name() or "")
    elif command == "unnamed":
        for node, _ in walk(application()):
            role = node.get_role_name()
            if role in ("application", "filler", "layered pane", "status bar"):
                continue
            flags = states(node)
            # A control hidden for good is nobody's to reach.
            if "visible" in flags and not (node.get_name() or ""):
                print("%s\t%s" % (role, "focusable" if "focusable" in flags else ""))
    elif command == "window":
        app = application()
        print("%d %d %d %d" % extents(app.get_child_at_index(0)))
    elif command == "dump":
        for node, depth in walk(application()):
            print(
                "%s%s '%s' %s [%s]"
                % ("  " * depth, node.get_role_name(), node.get_name() or "",
                   "%d,%d %dx%d" % extents(node), " ".join(states(node)))
            )
    else:
        print("unknown command %s" % command, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1:]))
    except NotFound as error:
        print("a11y: %s" % error, file=sys.stderr)
        sys.exit(1)
    except (gi.repository.GLib.Error, TypeError) as error:
        print("a11y: %s" % error, file=sys.stderr)
        sys.exit(1)
