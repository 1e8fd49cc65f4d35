# SPDX-License-Identifier: GPL-3.0-or-later
"""What a screen reader finds in the window, read over AT-SPI.

Every control has a role and a name: the title links are links named by
their channel's title (Unicode, as the catalogue spells it) with a click
action, their thumbnails images of the same name, the category buttons
push buttons named by their captions, "<<<" and ">>>" links named
"Предыдущая страница" and "Следующая страница", the page label a label with
its text whose changes are announced (a live region), the window a frame
named by its title. Focus moves, the page label's changes and the window's
new title reach a listener as events.

The program runs with GTK's accessibility bridge on a session bus of the
test's own; the tree and the events are read by this file run with
--probe on Debian's python3-gi with AT-SPI's introspection data.
"""
import json
import os
import subprocess
import sys
import threading
import unittest

from bases import ProgramTest
from layout import BUTTON_PLACES, CATEGORY_PAGES, make_program_dir, write_pictures
from virtual_desktop import require_gi_python, wait_for

CAPTIONS = ["Зирта TV", "ЗвездноеТВ", "ВертелинТВ", "Латекс ТМ", "HD TV MUSIC", "1080p", "Disco 80x",
            "Выж.любой.Ц", "MaskiShow", "Канал СССР"]
LIVE = {"live": "polite", "container-live": "polite", "atomic": "true"}
PROBE_TIMEOUT = 60


class AccessibilityTest(ProgramTest):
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

    def start_accessible(self):
        program_dir = make_program_dir(self.scratch)
        write_pictures(program_dir)
        self.site.override(prefix=self.site.thumb_url(0).rsplit("/", 1)[0] + "/", status=404)
        app = self.desktop.start_program(os.path.join(program_dir, "zirta-tv"), program_dir,
                                         env=self.bus.env(self.site.env()), accessible=True)
        self.apps.append(app)
        return app, app.window()

    def probe(self, *args):
        result = subprocess.run([self.python, os.path.abspath(__file__), "--probe"] + [str(a) for a in args],
                                env=self.probe_env(), capture_output=True, text=True, timeout=PROBE_TIMEOUT)
        if result.returncode != 0:
            raise AssertionError("the AT-SPI probe failed: %s" % result.stderr)
        return json.loads(result.stdout)

    def tree(self, app, until=lambda nodes: True, what="the accessibility tree"):
        """The program's accessible objects, depth first, once until(nodes)
        holds."""
        def check():
            check.last = self.probe("tree", app.process.pid)
            return check.last if check.last and until(check.last) else None
        check.last = None
        try:
            return wait_for(check, what=what)
        except Exception:
            self.fail("%s never came: the tree is\n%s" % (what, "\n".join(map(str, check.last or []))))

    def test_every_control_has_a_role_and_a_name(self):
        app, window = self.start_accessible()
        titles = [title for title, _, _ in self.site.channels(0)]
        # Until the strip is named and the browser's page has come, which
        # its own process makes in its own time.
        nodes = self.tree(app, lambda nodes: [n["name"] for n in nodes if n["role"] == "link"][:1] == titles[:1]
                          and any(n["role"] == "document web" for n in nodes))
        # The window's own objects; the page's (WebKit's) are its business.
        by_role = {}
        for node in nodes:
            if node["toolkit"] == "gtk":
                by_role.setdefault(node["role"], []).append(node)

        def names(role):
            return [n["name"] for n in by_role.get(role, [])]

        # role, the names it must have, in reading order
        expected = [
            ("frame", ["Зирта TV"]),
            ("push button", CAPTIONS),
            ("link", titles + ["Предыдущая страница", "Следующая страница"]),
            ("image", titles + ["Зирта TV"]),
            ("label", ["стр: 1"]),
            ("scroll pane", ["Каналы"]),
            ("redundant object", ["Фон ленты"]),
        ]
        for role, want in expected:
            with self.subTest(role=role):
                self.assertEqual(names(role), want)
        with self.subTest("the player frame and the browser"):
            self.assertIn("Плеер", names("panel"))
            view = next(n for n in nodes if n["name"] == "Страница канала")
            self.assertTrue(any(n["role"] == "document web" and n["path"][:len(view["path"])] == view["path"]
                                for n in nodes), "no web document inside the browser")
        with self.subTest("links and buttons click, the label does not"):
            for node in by_role["link"] + by_role["push button"]:
                self.assertIn("click", node["actions"], node)
            self.assertEqual(by_role["label"][0]["actions"], [])
            self.assertLessEqual(LIVE.items(), by_role["label"][0]["attributes"].items())
            self.assertIn("focusable", by_role["link"][0]["states"])
        with self.subTest("every control of the window is named"):
            unnamed = [n for n in nodes if n["toolkit"] == "gtk" and not n["name"]
                       and n["role"] not in ("filler", "scroll bar")]
            self.assertEqual(unnamed, [])
        self.close_and_expect_zero(app, window)

    def test_focus_page_and_title_changes_are_announced(self):
        self.watcher = Watcher(self.python, self.probe_env())
        app, window = self.start_accessible()
        pid = app.process.pid
        page0 = [title for title, _, _ in self.site.channels(0)]
        page1 = [title for title, _, _ in self.site.channels(1)]
        self.tree(app, lambda nodes: any(n["role"] == "link" for n in nodes))

        # The keyboard's focus on the first title: read out by its name.
        self.desktop.key(*["Tab"] * 11)
        self.watcher.wait(pid, "object:state-changed:focused", role="link", name=page0[0], detail1=1)

        # ">>>" clicked through its action: the label says the new page,
        # the focused title its new channel.
        self.probe("act", pid, "link", "Следующая страница")
        self.watcher.wait(pid, "object:text-changed:insert", role="label", data="стр: 2")
        self.watcher.wait(pid, "object:property-change:accessible-name", role="label", name="стр: 2")
        self.watcher.wait(pid, "object:property-change:accessible-name", role="link", name=page1[0])
        nodes = self.tree(app, lambda nodes: "стр: 2" in [n["name"] for n in nodes if n["role"] == "label"],
                          "the label of page 2")
        self.assertEqual([n["name"] for n in nodes if n["role"] == "link"][:21], page1)
        self.assertEqual([n["name"] for n in nodes if n["role"] == "image"][:21], page1)

        # A category chosen: the window is named by its new title.
        button, _, title, _ = CATEGORY_PAGES[2]
        self.click_client(window, *(v + 5 for v in BUTTON_PLACES[button]))
        self.watcher.wait(pid, "object:property-change:accessible-name", role="frame", name=title)
        self.close_and_expect_zero(app, window)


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
        if self._process.poll() is None:
            self._process.terminate()
            self._process.wait(10)
        self._reader.join(10)
        self._process.stdout.close()
        self._process.stderr.close()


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

    def describe(node, path):
        states = node.get_state_set()
        attributes = node.get_attributes() or {}
        return {
            "path": path, "role": node.get_role_name(), "name": node.get_name(),
            "actions": [node.get_action_name(i) for i in range(node.get_n_actions())]
            if node.get_action_iface() else [],
            "states": [s for s in ("focusable", "focused") if states.contains(getattr(Atspi.StateType, s.upper()))],
            "attributes": attributes, "toolkit": attributes.get("toolkit", ""),
        }

    def walk(node, path, out):
        out.append(describe(node, path))
        for i in range(node.get_child_count()):
            child = node.get_child_at_index(i)
            if child is not None:
                walk(child, path + [i], out)
        return out

    if command == "tree":
        app = application(int(args[0]))
        print(json.dumps(walk(app, [], []) if app else [], ensure_ascii=False))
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
                     "object:text-changed:insert"):
            listener.register(kind)
        print(json.dumps({"type": "ready"}), flush=True)
        Atspi.event_main()


if __name__ == "__main__":
    if sys.argv[1:2] == ["--probe"]:
        probe(*sys.argv[2:])
    else:
        unittest.main()
