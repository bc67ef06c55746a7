#!/usr/bin/python3
"""A desktop portal with global shortcuts, for tests, on the session bus.

Owns org.freedesktop.portal.Desktop and serves
org.freedesktop.portal.GlobalShortcuts at /org/freedesktop/portal/desktop the
way the desktop's portal does: CreateSession and BindShortcuts answer with a
request handle and then the Response signal on it; sessions close through
org.freedesktop.portal.Session.Close. Every call is written as one JSON line
to the record file. The test drives it through org.purrlocke.FakePortal on
the same object:
  Activate(s id)   emits Activated for `id` in the newest bound session
                   (with dbus-send: string:hide-pets).

  fake_portal.py RECORD_FILE [--decline] [--no-shortcuts]
    --decline       BindShortcuts answers 1 (the user said no)
    --no-shortcuts  the portal is there, but without global shortcuts
"""
import json
import sys

from gi.repository import Gio, GLib

PATH = "/org/freedesktop/portal/desktop"

SHORTCUTS_XML = """
<node>
  <interface name="org.freedesktop.portal.GlobalShortcuts">
    <method name="CreateSession">
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <method name="BindShortcuts">
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="a(sa{sv})" name="shortcuts" direction="in"/>
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="request_handle" direction="out"/>
    </method>
    <signal name="Activated">
      <arg type="o" name="session_handle"/>
      <arg type="s" name="shortcut_id"/>
      <arg type="t" name="timestamp"/>
      <arg type="a{sv}" name="options"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
</node>
"""

CONTROL_XML = """
<node>
  <interface name="org.purrlocke.FakePortal">
    <method name="Activate">
      <arg type="s" name="id" direction="in"/>
    </method>
  </interface>
</node>
"""

SESSION_XML = """
<node>
  <interface name="org.freedesktop.portal.Session">
    <method name="Close"/>
  </interface>
</node>
"""


class FakePortal:
    def __init__(self, record, decline, with_shortcuts):
        self.record = record
        self.decline = decline
        self.with_shortcuts = with_shortcuts
        self.bus = None
        self.sessions = {}  # handle -> registration id
        self.bound = None  # newest session with shortcuts bound

    def write(self, **entry):
        with open(self.record, "a", encoding="utf-8") as f:
            f.write(json.dumps(entry) + "\n")

    def on_bus(self, bus, _name):
        self.bus = bus
        if self.with_shortcuts:
            info = Gio.DBusNodeInfo.new_for_xml(SHORTCUTS_XML).interfaces[0]
            bus.register_object(PATH, info, self.on_call, self.on_get_property, None)
        control = Gio.DBusNodeInfo.new_for_xml(CONTROL_XML).interfaces[0]
        bus.register_object(PATH, control, self.on_control, None, None)

    def on_name(self, _bus, name):
        self.write(event="ready", name=name)

    def on_get_property(self, _bus, _sender, _path, _iface, prop):
        return GLib.Variant("u", 1) if prop == "version" else None

    @staticmethod
    def sender_part(sender):
        return sender[1:].replace(".", "_")

    def respond(self, request, sender, code, results):
        def emit():
            self.bus.emit_signal(sender, request, "org.freedesktop.portal.Request", "Response",
                                 GLib.Variant("(ua{sv})", (code, results)))
            return False
        GLib.idle_add(emit)

    def on_call(self, _bus, sender, _path, _iface, method, params, invocation):
        part = self.sender_part(sender)
        if method == "CreateSession":
            options = params.unpack()[0]
            request = f"{PATH}/request/{part}/{options.get('handle_token', 'r')}"
            session = f"{PATH}/session/{part}/{options.get('session_handle_token', 's')}"
            info = Gio.DBusNodeInfo.new_for_xml(SESSION_XML).interfaces[0]
            self.sessions[session] = self.bus.register_object(
                session, info, lambda *a, s=session: self.on_close(s, a[-1]), None, None)
            self.write(event="CreateSession", sender=sender, session=session)
            invocation.return_value(GLib.Variant("(o)", (request,)))
            self.respond(request, sender, 0, {"session_handle": GLib.Variant("s", session)})
        elif method == "BindShortcuts":
            session, shortcuts, _parent, options = params.unpack()
            request = f"{PATH}/request/{part}/{options.get('handle_token', 'r')}"
            self.write(event="BindShortcuts", sender=sender, session=session,
                       shortcuts={sid: props for sid, props in shortcuts})
            invocation.return_value(GLib.Variant("(o)", (request,)))
            if self.decline:
                self.respond(request, sender, 1, {})
                return
            self.bound = (session, sender)
            bound = [(sid, {"description": GLib.Variant("s", props.get("description", "")),
                            "trigger_description": GLib.Variant("s", props.get("preferred_trigger", ""))})
                     for sid, props in shortcuts]
            self.respond(request, sender, 0, {"shortcuts": GLib.Variant("a(sa{sv})", bound)})

    def on_close(self, session, invocation):
        self.write(event="Close", session=session)
        self.bus.unregister_object(self.sessions.pop(session))
        if self.bound and self.bound[0] == session:
            self.bound = None
        invocation.return_value(None)

    def on_control(self, _bus, _sender, _path, _iface, method, params, invocation):
        if method == "Activate" and self.bound:
            shortcut = params.unpack()[0]
            session, sender = self.bound
            self.bus.emit_signal(sender, PATH, "org.freedesktop.portal.GlobalShortcuts", "Activated",
                                 GLib.Variant("(osta{sv})", (session, shortcut, 0, {})))
            self.write(event="Activated", session=session, id=shortcut)
            invocation.return_value(None)
        else:
            invocation.return_dbus_error("org.purrlocke.FakePortal.Error", "no session has shortcuts")


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    portal = FakePortal(sys.argv[1], "--decline" in sys.argv, "--no-shortcuts" not in sys.argv)
    Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.portal.Desktop", Gio.BusNameOwnerFlags.NONE,
                     portal.on_bus, portal.on_name, lambda *_: sys.exit(3))
    GLib.MainLoop().run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
