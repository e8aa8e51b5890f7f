#!/usr/bin/python3
# Reads one application over AT-SPI as a screen reader does. Prints one JSON line per object of
# its tree: the path of child indices, role, name, states, value and actions. With
# `--press NAME` it then presses the first object of that name (its first action) and prints one
# JSON line per event the application sent in the next seconds ({"event": type, "source": name});
# with `--until TYPE` it listens until an event of that type comes from an object of that name
# (at most 30 seconds) instead of for a fixed three.
import json
import sys
import time

import pyatspi


def states_of(obj):
    return sorted(pyatspi.stateToString(s) for s in obj.getState().getStates())


def walk(obj, path, out, depth=0):
    if depth > 40:
        return
    entry = {"path": path, "role": obj.getRoleName(), "name": obj.name or "", "states": states_of(obj)}
    try:
        value = obj.queryValue()
        entry["value"] = value.currentValue
        entry["max"] = value.maximumValue
        entry["min"] = value.minimumValue
    except NotImplementedError:
        pass
    try:
        action = obj.queryAction()
        entry["actions"] = [action.getName(i) for i in range(action.nActions)]
    except NotImplementedError:
        pass
    out.append((entry, obj))
    for i in range(obj.childCount):
        child = obj.getChildAtIndex(i)
        if child is not None:
            walk(child, path + [i], out, depth + 1)


def find_app(name, seconds):
    end = time.time() + seconds
    names = []
    while time.time() < end:
        desktop = pyatspi.Registry.getDesktop(0)
        names = []
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is None:
                continue
            names.append(app.name)
            if app.name == name:
                return app, names
        time.sleep(0.5)
    return None, names


def press_and_listen(target, name, until):
    from gi.repository import GLib

    heard = []

    def on_event(event):
        source = event.source.name if event.source is not None else ""
        heard.append({"event": event.type, "source": source, "detail1": event.detail1})
        if until is not None and event.type.startswith(until) and source == name:
            pyatspi.Registry.stop()

    pyatspi.Registry.registerEventListener(on_event, "object:state-changed", "object:children-changed", "focus")

    def press():
        target.queryAction().doAction(0)
        return False

    def stop():
        pyatspi.Registry.stop()
        return False

    GLib.timeout_add(300, press)
    GLib.timeout_add(30000 if until is not None else 3000, stop)
    pyatspi.Registry.start()
    return heard


def main():
    name = sys.argv[1]
    press = sys.argv[sys.argv.index("--press") + 1] if "--press" in sys.argv else None
    until = sys.argv[sys.argv.index("--until") + 1] if "--until" in sys.argv else None
    app, names = find_app(name, 60)
    if app is None:
        print(json.dumps({"error": "no application named " + name, "applications": names}))
        return 1
    out = []
    walk(app, [], out)
    for entry, _ in out:
        print(json.dumps(entry))
    if press is not None:
        targets = [obj for entry, obj in out if entry["name"] == press and entry.get("actions")]
        if not targets:
            print(json.dumps({"error": "nothing to press named " + press}))
            return 1
        for event in press_and_listen(targets[0], press, until):
            print(json.dumps(event))
    return 0


sys.exit(main())
