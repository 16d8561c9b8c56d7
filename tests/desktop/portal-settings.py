#!/usr/bin/env python3
"""The desktop portal's Settings interface, as far as the colour scheme goes,
for cases that set the desktop's preference on the private bus.

    portal-settings.py serve SCHEME   owns org.freedesktop.portal.Desktop and
                                      answers Read of org.freedesktop.appearance
                                      color-scheme with SCHEME (0 no
                                      preference, 1 dark, 2 light), wrapped in
                                      a variant twice as the portal does
    portal-settings.py set SCHEME     the portal's scheme changes to SCHEME and
                                      it emits SettingChanged, as when the user
                                      changes the desktop's look
"""

import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

NAME = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
SETTINGS = "org.freedesktop.portal.Settings"
CONTROL = "org.vellidor.TestPortal"
GROUP = "org.freedesktop.appearance"
KEY = "color-scheme"

INTROSPECTION = """
<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="Read">
      <arg type="s" direction="in"/>
      <arg type="s" direction="in"/>
      <arg type="v" direction="out"/>
    </method>
    <signal name="SettingChanged">
      <arg type="s"/>
      <arg type="s"/>
      <arg type="v"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="org.vellidor.TestPortal">
    <method name="Set">
      <arg type="u" direction="in"/>
    </method>
  </interface>
</node>
"""


def serve(scheme):
    state = {"scheme": scheme}
    loop = GLib.MainLoop()
    node = Gio.DBusNodeInfo.new_for_xml(INTROSPECTION)

    def call(connection, sender, path, interface, method, args, invocation):
        if interface == SETTINGS and method == "Read":
            group, key = args.unpack()
            if (group, key) != (GROUP, KEY):
                invocation.return_dbus_error(
                    "org.freedesktop.portal.Error.NotFound", "no such setting"
                )
                return
            value = GLib.Variant("v", GLib.Variant("u", state["scheme"]))
            invocation.return_value(GLib.Variant("(v)", (value,)))
        elif interface == CONTROL and method == "Set":
            (state["scheme"],) = args.unpack()
            invocation.return_value(None)
            connection.emit_signal(
                None, PATH, SETTINGS, "SettingChanged",
                GLib.Variant("(ssv)", (GROUP, KEY, GLib.Variant("u", state["scheme"]))),
            )
        else:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)

    def get_property(connection, sender, path, interface, name):
        return GLib.Variant("u", 1)

    def acquired(connection, name):
        for interface in node.interfaces:
            connection.register_object(PATH, interface, call, get_property, None)

    Gio.bus_own_name(
        Gio.BusType.SESSION, NAME, Gio.BusNameOwnerFlags.NONE, acquired, None,
        lambda *_: loop.quit(),
    )
    loop.run()


def set_scheme(scheme):
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    bus.call_sync(NAME, PATH, CONTROL, "Set", GLib.Variant("(u)", (scheme,)), None,
                  Gio.DBusCallFlags.NONE, 5000, None)


def main(argv):
    if len(argv) != 2 or argv[0] not in ("serve", "set"):
        print(__doc__, file=sys.stderr)
        return 2
    (serve if argv[0] == "serve" else set_scheme)(int(argv[1]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
