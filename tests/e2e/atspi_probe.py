# SPDX-License-Identifier: GPL-3.0-or-later
"""What a screen reader finds in the program, read over AT-SPI: the tests'
side (AccessibleProgramTest, Watcher) and the probe's side, this file run
with --probe on Debian's python3-gi with AT-SPI's introspection data.

The program runs with GTK's accessibility bridge on a session bus of the
test's own.
"""
import json
import os
import subprocess
import sys
import threading

from bases import ProgramTest
from layout import write_pictures
from virtual_desktop import end_reader_process, require_gi_python, wait_for

PROBE_TIMEOUT = 60


class AccessibleProgramTest(ProgramTest):
    """Programs started with start_accessible(), read with tree() and
    probe()."""

    @classmethod
    def setUpClass(cls):
        cls.python = require_gi_python("python3-gi, gir1.2-atspi-2.0 and at-spi2-core are",
                                       ("Atspi", "2.0"))
        super().setUpClass()

    def setUp(self):
        super().setUp()
        self.bus = self.desktop.session_bus()
        self.addCleanup(self.bus.stop)
        self.watcher = None

    def tearDown(self):
        super().tearDown()
        if self.watcher is not None:
            self.watcher.stop()

    def probe_env(self):
        return self.bus.env(self.desktop.env())

    def start_accessible(self, program_dir, env=None):
        """The program with its accessibility bridge on the test's bus, its
        pictures written, the thumbnails answered with 404."""
        write_pictures(program_dir)
        self.site.override(prefix=self.site.thumb_url(0).rsplit("/", 1)[0] + "/", status=404)
        app = self.desktop.start_program(os.path.join(program_dir, "zirta-tv"), program_dir,
                                         env=self.bus.env(env or self.site.env()), accessible=True)
        self.apps.append(app)
        return app, app.window()

    def watch(self):
        """A listener for the program's events, started before the program."""
        self.watcher = Watcher(self.python, self.probe_env())
        return self.watcher

    def probe(self, *args):
        result = subprocess.run([self.python, os.path.abspath(__file__), "--probe"] + [str(a) for a in args],
                                env=self.probe_env(), capture_output=True, text=True, timeout=PROBE_TIMEOUT)
        if result.returncode != 0:
            raise AssertionError("the AT-SPI probe failed: %s" % result.stderr)
        return json.loads(result.stdout)

    def tree(self, app, until=lambda nodes: True, what="the accessibility tree", texts=False):
        """The program's accessible objects, depth first, once until(nodes)
        holds. texts: with the text of each object that has one."""
        def check():
            check.last = self.probe("tree", app.process.pid, "texts" if texts else "")
            return check.last if check.last and until(check.last) else None
        check.last = None
        try:
            return wait_for(check, what=what)
        except Exception:
            self.fail("%s never came: the tree is\n%s" % (what, "\n".join(map(str, check.last or []))))


class Watcher:
    """A listener for AT-SPI events in a process of its own, started before
    the program so that its bridge knows of it from the start."""

    def __init__(self, python, env):
        self._events = []
        self._lock = threading.Lock()
        self._process = subprocess.Popen([python, os.path.abspath(__file__), "--probe", "watch"],
                                         env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                         stderr=subprocess.PIPE, text=True)
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        wait_for(lambda: self._alive() and any(e["type"] == "ready" for e in self.events()),
                 what="the AT-SPI listener")

    def _alive(self):
        if self._process.poll() is not None:
            raise AssertionError("the AT-SPI listener exited: %s" % self._process.stderr.read())
        return True

    def _read(self):
        for line in self._process.stdout:
            with self._lock:
                self._events.append(json.loads(line))

    def events(self):
        with self._lock:
            return list(self._events)

    def wait(self, pid, kind, **fields):
        def check():
            return any(e.get("pid") == pid and e["type"] == kind
                       and all(e.get(k) == v for k, v in fields.items()) for e in self.events())
        try:
            wait_for(check, what="%s %r" % (kind, fields))
        except Exception:
            seen = [e for e in self.events() if e.get("pid") == pid]
            raise AssertionError("no %s event with %r; the program's events were:\n%s"
                                 % (kind, fields, "\n".join(map(str, seen[-40:]))))

    def stop(self):
        end_reader_process(self._process, self._reader)


# ---------------------------------------------------------------------------
# The probe's side, on a Python with AT-SPI's introspection data.


def probe(command, *args):
    import warnings
    warnings.simplefilter("ignore", DeprecationWarning)
    import gi
    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi

    def application(pid):
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            if app is not None and app.get_process_id() == pid:
                return app
        return None

    def describe(node, path, texts):
        states = node.get_state_set()
        attributes = node.get_attributes() or {}
        described = {
            "path": path, "role": node.get_role_name(), "name": node.get_name(),
            "actions": [node.get_action_name(i) for i in range(node.get_n_actions())]
            if node.get_action_iface() else [],
            "states": [s for s in ("focusable", "focused", "showing")
                       if states.contains(getattr(Atspi.StateType, s.upper()))],
            "attributes": attributes, "toolkit": attributes.get("toolkit", ""),
        }
        if texts:
            text = node.get_text_iface()
            described["text"] = text.get_text(0, -1) if text else None
        return described

    def walk(node, path, out, texts=False):
        out.append(describe(node, path, texts))
        for i in range(node.get_child_count()):
            child = node.get_child_at_index(i)
            if child is not None:
                walk(child, path + [i], out, texts)
        return out

    if command == "tree":
        app = application(int(args[0]))
        texts = args[1:2] == ("texts",)
        print(json.dumps(walk(app, [], [], texts) if app else [], ensure_ascii=False))
    elif command == "act":
        pid, role, name = int(args[0]), args[1], args[2]
        app = application(pid)
        nodes = []
        stack = [app] if app else []
        while stack:
            node = stack.pop()
            if node.get_role_name() == role and node.get_name() == name:
                nodes.append(node)
            stack.extend(c for c in (node.get_child_at_index(i) for i in range(node.get_child_count())) if c)
        if len(nodes) != 1:
            sys.exit("%d objects are %s %r" % (len(nodes), role, name))
        print(json.dumps(bool(nodes[0].do_action(0))))
    elif command == "watch":
        def on_event(event):
            record = {"type": event.type, "detail1": event.detail1}
            try:
                source = event.source
                record.update(pid=source.get_process_id(), role=source.get_role_name(), name=source.get_name())
                if isinstance(event.any_data, str):
                    record["data"] = event.any_data
            except Exception as error:  # an object gone by now
                record["error"] = str(error)
            print(json.dumps(record, ensure_ascii=False), flush=True)

        listener = Atspi.EventListener.new(on_event)
        for kind in ("object:state-changed:focused", "object:property-change:accessible-name",
                     "object:text-changed:insert", "object:state-changed:showing"):
            listener.register(kind)
        print(json.dumps({"type": "ready"}), flush=True)
        Atspi.event_main()


if __name__ == "__main__":
    if sys.argv[1:2] == ["--probe"]:
        probe(*sys.argv[2:])
