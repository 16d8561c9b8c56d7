#!/usr/bin/env python3
"""A StatusNotifierWatcher of the tests' own, for a desktop whose tray host
speaks only StatusNotifierItem (no XEmbed tray), and the calls a case makes
on the items registered with it.

    sni-watcher.py serve          owns org.kde.StatusNotifierWatcher on the
                                  session bus and says a host is there
    sni-watcher.py items          the registered items, one "service/path" a line
    sni-watcher.py activate ITEM  calls Activate(0, 0) on ITEM once
    sni-watcher.py call ITEM METHOD  ContextMenu/SecondaryActivate(0, 0)
"""

import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

WATCHER = "org.kde.StatusNotifierWatcher"
WATCHER_PATH = "/StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
ITEM_PATH = "/StatusNotifierItem"

INTROSPECTION = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem">
      <arg name="service" type="s" direction="in"/>
    </method>
    <method name="RegisterStatusNotifierHost">
      <arg name="service" type="s" direction="in"/>
    </method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
    <signal name="StatusNotifierHostUnregistered"/>
  </interface>
</node>
"""


class Watcher:
    def __init__(self, connection):
        self.connection = connection
        self.items = []  # "service/path", in the order they came
        self.watches = {}
        info = Gio.DBusNodeInfo.new_for_xml(INTROSPECTION).interfaces[0]
        connection.register_object(WATCHER_PATH, info, self.on_call, self.on_get, None)

    def emit(self, name, args=None):
        self.connection.emit_signal(None, WATCHER_PATH, WATCHER, name, args)

    def on_call(self, connection, sender, path, interface, method, params, invocation):
        service = params.unpack()[0]
        if method == "RegisterStatusNotifierItem":
            # The item names its bus name, or only its object path on the
            # caller's own connection.
            if service.startswith("/"):
                bus_name, path = sender, service
            else:
                bus_name, path = service, ITEM_PATH
            item = bus_name + path
            if item not in self.items:
                self.items.append(item)
                self.watch(bus_name)
                print("registered %s" % item, flush=True)
                self.emit("StatusNotifierItemRegistered", GLib.Variant("(s)", (item,)))
        elif method == "RegisterStatusNotifierHost":
            print("host %s" % service, flush=True)
            self.emit("StatusNotifierHostRegistered")
        invocation.return_value(None)

    def watch(self, bus_name):
        if bus_name in self.watches:
            return
        self.watches[bus_name] = Gio.bus_watch_name_on_connection(
            self.connection, bus_name, Gio.BusNameWatcherFlags.NONE, None, self.on_vanished
        )

    def on_vanished(self, connection, bus_name):
        for item in [i for i in self.items if i.startswith(bus_name + "/")]:
            self.items.remove(item)
            print("unregistered %s" % item, flush=True)
            self.emit("StatusNotifierItemUnregistered", GLib.Variant("(s)", (item,)))
        Gio.bus_unwatch_name(self.watches.pop(bus_name))

    def on_get(self, connection, sender, path, interface, name):
        if name == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", self.items)
        if name == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", True)
        if name == "ProtocolVersion":
            return GLib.Variant("i", 0)
        return None


def serve():
    connection = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    watcher = Watcher(connection)  # noqa: F841 - lives as long as the loop
    loop = GLib.MainLoop()

    def lost(*_):
        print("lost the watcher's name", file=sys.stderr, flush=True)
        loop.quit()

    Gio.bus_own_name_on_connection(
        connection, WATCHER, Gio.BusNameOwnerFlags.DO_NOT_QUEUE, None, lost
    )
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, 15, loop.quit)
    loop.run()
    return 0


def registered_items(connection):
    reply = connection.call_sync(
        WATCHER, WATCHER_PATH, "org.freedesktop.DBus.Properties", "Get",
        GLib.Variant("(ss)", (WATCHER, "RegisteredStatusNotifierItems")),
        GLib.VariantType("(v)"), Gio.DBusCallFlags.NONE, 5000, None,
    )
    return reply.unpack()[0]


def call_item(connection, item, method):
    slash = item.index("/")
    connection.call_sync(
        item[:slash], item[slash:], ITEM, method, GLib.Variant("(ii)", (0, 0)),
        None, Gio.DBusCallFlags.NONE, 5000, None,
    )


def main(argv):
    if argv == ["serve"]:
        return serve()
    connection = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    if argv == ["items"]:
        for item in registered_items(connection):
            print(item)
        return 0
    if len(argv) == 2 and argv[0] == "activate":
        call_item(connection, argv[1], "Activate")
        return 0
    if len(argv) == 3 and argv[0] == "call":
        call_item(connection, argv[1], argv[2])
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1:]))
    except GLib.Error as error:
        print("sni-watcher: %s" % error.message, file=sys.stderr)
        sys.exit(1)
