#!/usr/bin/env python3
"""A stand-in for systemd-logind's inhibitor locks, on a private system bus.

Inhibit hands out the writing end of a pipe as the lock; the reading end sees
its last writer go when the holder lets the lock go. Each is written to the
log as it happens: "taken WHAT MODE WHO" and "released".

    fake-logind.py LOG     (the bus from DBUS_SYSTEM_BUS_ADDRESS)
"""

import os
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

NAME = "org.freedesktop.login1"
PATH = "/org/freedesktop/login1"
INTROSPECTION = """
<node>
  <interface name="org.freedesktop.login1.Manager">
    <method name="Inhibit">
      <arg type="s" direction="in"/>
      <arg type="s" direction="in"/>
      <arg type="s" direction="in"/>
      <arg type="s" direction="in"/>
      <arg type="h" direction="out"/>
    </method>
  </interface>
</node>
"""


def main(log_path):
    log = open(log_path, "a", buffering=1, encoding="utf-8")

    def released(fd, _condition):
        log.write("released\n")
        os.close(fd)
        return False

    def call(_connection, _sender, _path, _interface, method, parameters, invocation):
        if method != "Inhibit":
            invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)
            return
        what, who, _why, mode = parameters.unpack()
        reading, writing = os.pipe()
        GLib.io_add_watch(reading, GLib.IO_HUP | GLib.IO_ERR, released)
        log.write(f"taken {what} {mode} {who}\n")
        # The list takes the writing end over; it is closed with the message.
        fds = Gio.UnixFDList.new_from_array([writing])
        invocation.return_value_with_unix_fd_list(GLib.Variant("(h)", (0,)), fds)

    bus = Gio.DBusConnection.new_for_address_sync(
        os.environ["DBUS_SYSTEM_BUS_ADDRESS"],
        Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
        | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
        None,
        None,
    )
    info = Gio.DBusNodeInfo.new_for_xml(INTROSPECTION).interfaces[0]
    bus.register_object(PATH, info, call, None, None)
    loop = GLib.MainLoop()
    Gio.bus_own_name_on_connection(
        bus, NAME, Gio.BusNameOwnerFlags.NONE, None, lambda *_: loop.quit()
    )
    loop.run()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
