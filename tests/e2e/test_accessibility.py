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
test's own; the tree and the events are read as atspi_probe.py reads them.
"""
import unittest

from atspi_probe import AccessibleProgramTest
from layout import BUTTON_PLACES, CATEGORY_PAGES, make_program_dir

CAPTIONS = ["Зирта TV", "ЗвездноеТВ", "ВертелинТВ", "Латекс ТМ", "HD TV MUSIC", "1080p", "Disco 80x",
            "Выж.любой.Ц", "MaskiShow", "Канал СССР"]
LIVE = {"live": "polite", "container-live": "polite", "atomic": "true"}


class AccessibilityTest(AccessibleProgramTest):
    def start_accessible(self):
        return super().start_accessible(make_program_dir(self.scratch))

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
        self.watch()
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


if __name__ == "__main__":
    unittest.main()
