#!/usr/bin/python3
"""Stand-ins for the desktop's own services on a test's session bus.

    fake_desktop.py notifications RECORD   a notification server: each Notify
                                           call is appended to RECORD as one
                                           JSON line
    fake_desktop.py gnome-idle MS          GNOME's idle monitor, idle for MS
    fake_desktop.py kde-idle MS            KDE's screen saver, idle for MS
    fake_desktop.py appearance VERSION N   the desktop portal's settings
                                           with color-scheme N ("unset": no
                                           such setting); VERSION 1 has Read
                                           alone (its answer wrapped twice),
                                           2 adds ReadOne. Each line
                                           "set N" on standard input changes
                                           it and emits SettingChanged;
                                           "other" emits it for another key
    fake_desktop.py tray RECORD            a panel's StatusNotifier host: the
                                           tray item that registers last is
                                           written to RECORD ("name path")

Prints "ready" once its name is owned, then serves until terminated.

    fake_desktop.py tray-click RECORD LABEL
                                           the panel opens that item's menu and
                                           prints "armed", then chooses the row
                                           LABEL once a line comes in; exits 1
                                           when the menu has no such row (yet)
"""
import json
import os
import signal
import sys

from gi.repository import Gio, GLib

NOTIFICATIONS = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
</node>"""

GNOME_IDLE = """
<node>
  <interface name="org.gnome.Mutter.IdleMonitor">
    <method name="GetIdletime"><arg type="t" direction="out"/></method>
  </interface>
</node>"""

KDE_IDLE = """
<node>
  <interface name="org.freedesktop.ScreenSaver">
    <method name="GetSessionIdleTime"><arg type="u" direction="out"/></method>
  </interface>
</node>"""


WATCHER = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
  </interface>
</node>"""


def hint_value(value):
    if value.get_type_string() == "(iiibiiay)":
        width, height, rowstride, alpha, bits, channels, data = value.unpack()
        return {"width": width, "height": height, "channels": channels, "bytes": len(data)}
    return value.unpack()


def notifications(record):
    counter = [0]

    def call(conn, sender, path, iface, method, params, invocation):
        if method == "Notify":
            app, replaces, icon, summary, body, actions, hints, timeout = params.unpack()
            counter[0] += 1
            entry = {
                "app": app, "icon": icon, "summary": summary, "body": body, "timeout": timeout,
                "hints": {k: hint_value(params.get_child_value(6).lookup_value(k, None)) for k in hints},
            }
            with open(record, "a", encoding="utf-8") as out:
                out.write(json.dumps(entry) + "\n")
            invocation.return_value(GLib.Variant("(u)", (counter[0],)))
        elif method == "GetCapabilities":
            invocation.return_value(GLib.Variant("(as)", (["body", "sound"],)))
        elif method == "GetServerInformation":
            invocation.return_value(GLib.Variant("(ssss)", ("fake", "tests", "1", "1.2")))
        else:
            invocation.return_value(None)

    return "org.freedesktop.Notifications", "/org/freedesktop/Notifications", NOTIFICATIONS, call


APPEARANCE_READ = """
    <method name="Read">
      <arg type="s" name="namespace" direction="in"/><arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>"""
APPEARANCE_READ_ONE = """
    <method name="ReadOne">
      <arg type="s" name="namespace" direction="in"/><arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>"""


def appearance_xml(version):
    methods = APPEARANCE_READ + (APPEARANCE_READ_ONE if version >= 2 else "")
    return f"""
<node>
  <interface name="org.freedesktop.portal.Settings">{methods}
    <signal name="SettingChanged">
      <arg type="s" name="namespace"/><arg type="s" name="key"/><arg type="v" name="value"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
</node>"""


def appearance(version, value, served):
    scheme = [None if value == "unset" else int(value)]

    def call(conn, sender, path, iface, method, params, invocation):
        space, key = params.unpack()
        if (space, key) != ("org.freedesktop.appearance", "color-scheme") or scheme[0] is None:
            invocation.return_dbus_error("org.freedesktop.portal.Error.NotFound", "Requested setting not found")
            return
        inner = GLib.Variant("u", scheme[0])
        invocation.return_value(GLib.Variant("(v)", (inner if method == "ReadOne" else GLib.Variant("v", inner),)))

    def emit(space, key, number):
        served[0].emit_signal(None, "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings", "SettingChanged",
                              GLib.Variant("(ssv)", (space, key, GLib.Variant("u", number))))

    pending = [b""]

    def command(channel, condition):
        # Unbuffered: several lines may come in one read.
        chunk = os.read(sys.stdin.fileno(), 4096)
        if not chunk:
            return False
        pending[0] += chunk
        *lines, pending[0] = pending[0].split(b"\n")
        for line in lines:
            words = line.decode().split()
            if words[:1] == ["set"]:
                scheme[0] = int(words[1])
                emit("org.freedesktop.appearance", "color-scheme", scheme[0])
            elif words[:1] == ["other"]:
                emit("org.freedesktop.appearance", "accent-color", 7)
        return True

    GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP, command)
    return "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", appearance_xml(version), call


def idle(name, path, xml, reply_type, ms):
    def call(conn, sender, path_, iface, method, params, invocation):
        invocation.return_value(GLib.Variant(reply_type, (ms,)))

    return name, path, xml, call


def tray(record):
    def call(conn, sender, path, iface, method, params, invocation):
        if method == "RegisterStatusNotifierItem":
            (service,) = params.unpack()
            item = service if service.startswith("/") else "/StatusNotifierItem"
            with open(record, "w", encoding="utf-8") as out:
                out.write(f"{sender} {item}\n")
        invocation.return_value(None)

    def get(conn, sender, path, iface, prop):
        if prop == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", True)
        if prop == "ProtocolVersion":
            return GLib.Variant("i", 0)
        return GLib.Variant("as", [])

    return "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", WATCHER, call, get


def menu_rows(layout, rows):
    """The (id, label) pairs of a dbusmenu layout, depth first."""
    ident, props, children = layout
    if "label" in props:
        rows.append((ident, props["label"]))
    for child in children:
        menu_rows(child, rows)


def tray_click(record, label):
    with open(record, encoding="utf-8") as f:
        name, item = f.read().split()
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)

    def call(path, iface, method, args, reply=None):
        return bus.call_sync(name, path, iface, method, args, GLib.VariantType(reply) if reply else None,
                             Gio.DBusCallFlags.NONE, 5000, None)

    (menu,) = call(item, "org.freedesktop.DBus.Properties", "Get",
                   GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", "Menu")), "(v)").unpack()
    call(menu, "com.canonical.dbusmenu", "AboutToShow", GLib.Variant("(i)", (0,)))
    _, layout = call(menu, "com.canonical.dbusmenu", "GetLayout", GLib.Variant("(iias)", (0, -1, []))).unpack()
    rows = []
    menu_rows(layout, rows)
    for ident, text in rows:
        if text == label:
            print("armed", flush=True)
            sys.stdin.readline()
            call(menu, "com.canonical.dbusmenu", "Event",
                 GLib.Variant("(isvu)", (ident, "clicked", GLib.Variant("i", 0), 0)))
            return
    sys.exit(1)


def main():
    role, arg = sys.argv[1], sys.argv[2]
    served = [None]  # the bus, once connected
    if role == "tray-click":
        tray_click(arg, sys.argv[3])
        return
    get = None
    if role == "appearance":
        name, path, xml, call = appearance(int(arg), sys.argv[3], served)
    elif role == "tray":
        name, path, xml, call, get = tray(arg)
    elif role == "notifications":
        name, path, xml, call = notifications(arg)
    elif role == "gnome-idle":
        name, path, xml, call = idle("org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core",
                                     GNOME_IDLE, "(t)", int(arg))
    elif role == "kde-idle":
        name, path, xml, call = idle("org.freedesktop.ScreenSaver", "/ScreenSaver", KDE_IDLE, "(u)", int(arg))
    else:
        sys.exit("unknown role " + role)

    loop = GLib.MainLoop()
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    served[0] = bus
    info = Gio.DBusNodeInfo.new_for_xml(xml)
    bus.register_object(path, info.interfaces[0], call, get, None)

    owned = [False]

    def acquired(*_):
        owned[0] = True
        print("ready", flush=True)

    def lost(*_):
        if not owned[0]:
            sys.exit("could not own " + name)
        loop.quit()  # the bus went away

    Gio.bus_own_name_on_connection(bus, name, Gio.BusNameOwnerFlags.DO_NOT_QUEUE, acquired, lost)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    loop.run()


if __name__ == "__main__":
    main()
