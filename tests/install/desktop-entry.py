#!/usr/bin/env python3
"""Reads a desktop entry file the way GLib-based desktops do (GNOME's menus
and session, among others), so the cases see what a desktop would make of it.

    desktop-entry.py argv FILE
        the command the entry starts, as the desktop splits its Exec line, one
        NUL-terminated word each. Exit 3 when the desktop skips the entry
        because its TryExec names no program (on PATH as this process has
        it); 4 when it refuses the entry for another reason.
"""
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402


def main():
    if len(sys.argv) != 3 or sys.argv[1] != "argv":
        sys.exit(__doc__)
    keys = GLib.KeyFile()
    keys.load_from_file(sys.argv[2], GLib.KeyFileFlags.NONE)
    try:
        info = Gio.DesktopAppInfo.new_from_keyfile(keys)
    except TypeError:  # the constructor gave nothing
        info = None
    if info is None:
        try:
            try_exec = keys.get_string("Desktop Entry", "TryExec")
        except GLib.Error:
            try_exec = ""
        if try_exec and GLib.find_program_in_path(try_exec) is None:
            sys.exit(3)
        sys.exit(4)
    _, argv = GLib.shell_parse_argv(info.get_commandline())
    sys.stdout.write("".join(word + "\0" for word in argv))


main()
