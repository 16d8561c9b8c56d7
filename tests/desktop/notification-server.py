#!/usr/bin/env python3
"""A notification server of the tests' own, for cases that must see what a
Notify call carries, invoke an action other than the default, or meet a
server that never answers. It takes the place of dunst on the private bus.

    notification-server.py serve LOG          owns org.freedesktop.Notifications,
                                              writes every call to LOG as one
                                              JSON object a line
    notification-server.py serve --hold LOG   owns the name and answers nothing
                                              (every call is logged, then left
                                              waiting)
    notification-server.py invoke ID ACTION   the server emits ActionInvoked(ID,
                                              ACTION), as if the user had chosen it
    notification-server.py close ID REASON    the server closes ID and emits
                                              NotificationClosed(ID, REASON): 1
                                              expired, 2 dismissed by the user
    notification-server.py notifies LOG       the Notify calls in LOG, one a line:
                                              id, summary, body (newlines as \\n),
                                              actions joined by "|", hints as
                                              name=signature:value joined by ";",
                                              separated by tabs

A logged Notify call: {"call": "Notify", "id": N, "app": ..., "replaces": ...,
"summary": ..., "body": ..., "actions": [...], "hints": {name: [signature,
value]}, "timeout": ...}. The hints keep their D-Bus types, so that a byte is
told from an int.
"""

import json
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"
CONTROL = "org.vellidor.TestNotifications"

INTROSPECTION = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities">
      <arg type="as" direction="out"/>
    </method>
    <method name="Notify">
      <arg type="s" direction="in"/>
      <arg type="u" direction="in"/>
      <arg type="s" direction="in"/>
      <arg type="s" direction="in"/>
      <arg type="s" direction="in"/>
      <arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/>
      <arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification">
      <arg type="u" direction="in"/>
    </method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/>
      <arg type="s" direction="out"/>
      <arg type="s" direction="out"/>
      <arg type="s" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
  <interface name="org.vellidor.TestNotifications">
    <method name="Invoke">
      <arg type="u" direction="in"/>
      <arg type="s" direction="in"/>
    </method>
    <method name="Close">
      <arg type="u" direction="in"/>
      <arg type="u" direction="in"/>
    </method>
  </interface>
</node>
"""

# The closing reason for a notification closed by CloseNotification.
CLOSED_BY_CALL = 3


class Server:
    def __init__(self, connection, log, hold):
        self.connection = connection
        self.log = log
        self.hold = hold
        self.held = []  # invocations left unanswered, kept alive
        self.next_id = 1
        self.open = set()
        for info in Gio.DBusNodeInfo.new_for_xml(INTROSPECTION).interfaces:
            connection.register_object(PATH, info, self.on_call, None, None)

    def record(self, entry):
        self.log.write(json.dumps(entry, ensure_ascii=False) + "\n")
        self.log.flush()

    def emit(self, name, args):
        self.connection.emit_signal(None, PATH, NAME, name, args)

    def on_call(self, connection, sender, path, interface, method, params, invocation):
        if interface == CONTROL and method == "Close":
            notification_id, reason = params.unpack()
            self.record({"call": "Close", "id": notification_id, "reason": reason})
            self.open.discard(notification_id)
            self.emit("NotificationClosed", GLib.Variant("(uu)", (notification_id, reason)))
            invocation.return_value(None)
            return
        if interface == CONTROL:
            notification_id, action = params.unpack()
            self.record({"call": "Invoke", "id": notification_id, "action": action})
            self.emit("ActionInvoked", GLib.Variant("(us)", (notification_id, action)))
            invocation.return_value(None)
            return
        if self.hold:
            self.record({"call": method, "held": True})
            self.held.append(invocation)
            return
        if method == "GetCapabilities":
            invocation.return_value(GLib.Variant("(as)", (["actions", "body"],)))
        elif method == "GetServerInformation":
            invocation.return_value(GLib.Variant("(ssss)", ("tests", "vellidor", "1", "1.2")))
        elif method == "Notify":
            app, replaces, _icon, summary, body, actions, _hints, timeout = params.unpack()
            hints = params.get_child_value(6)
            typed = {}
            for i in range(hints.n_children()):
                entry = hints.get_child_value(i)
                key = entry.get_child_value(0).get_string()
                value = entry.get_child_value(1).get_variant()
                typed[key] = [value.get_type_string(), value.unpack()]
            notification_id = replaces if replaces in self.open else self.next_id
            if notification_id == self.next_id:
                self.next_id += 1
            self.open.add(notification_id)
            self.record({"call": "Notify", "id": notification_id, "app": app,
                         "replaces": replaces, "summary": summary, "body": body,
                         "actions": list(actions), "hints": typed, "timeout": timeout})
            invocation.return_value(GLib.Variant("(u)", (notification_id,)))
        elif method == "CloseNotification":
            (notification_id,) = params.unpack()
            self.record({"call": "CloseNotification", "id": notification_id})
            invocation.return_value(None)
            if notification_id in self.open:
                self.open.discard(notification_id)
                self.emit("NotificationClosed",
                          GLib.Variant("(uu)", (notification_id, CLOSED_BY_CALL)))


def serve(argv):
    hold = "--hold" in argv
    paths = [a for a in argv if a != "--hold"]
    if len(paths) != 1:
        print(__doc__, file=sys.stderr)
        return 2
    log = open(paths[0], "a", encoding="utf-8")
    loop = GLib.MainLoop()
    connection = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    server = Server(connection, log, hold)

    def lost(*_):
        print("lost the name %s" % NAME, file=sys.stderr, flush=True)
        loop.quit()

    Gio.bus_own_name_on_connection(connection, NAME, Gio.BusNameOwnerFlags.DO_NOT_QUEUE,
                                   None, lost)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, 15, loop.quit)
    loop.run()
    del server
    return 0


def invoke(notification_id, action):
    connection = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    connection.call_sync(NAME, PATH, CONTROL, "Invoke",
                         GLib.Variant("(us)", (int(notification_id), action)),
                         None, Gio.DBusCallFlags.NONE, 5000, None)
    return 0


def close(notification_id, reason):
    connection = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    connection.call_sync(NAME, PATH, CONTROL, "Close",
                         GLib.Variant("(uu)", (int(notification_id), int(reason))),
                         None, Gio.DBusCallFlags.NONE, 5000, None)
    return 0


def notifies(path):
    with open(path, encoding="utf-8") as log:
        for line in log:
            call = json.loads(line)
            if call.get("call") != "Notify" or call.get("held"):
                continue
            hints = ";".join(
                "%s=%s:%s" % (name, signature, json.dumps(value, ensure_ascii=False))
                for name, (signature, value) in sorted(call["hints"].items()))
            print("\t".join([str(call["id"]), call["summary"], call["body"].replace("\n", "\\n"),
                             "|".join(call["actions"]), hints]))
    return 0


def main(argv):
    if len(argv) >= 2 and argv[1] == "serve":
        return serve(argv[2:])
    if len(argv) == 4 and argv[1] == "invoke":
        return invoke(argv[2], argv[3])
    if len(argv) == 4 and argv[1] == "close":
        return close(argv[2], argv[3])
    if len(argv) == 3 and argv[1] == "notifies":
        return notifies(argv[2])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
