# SPDX-License-Identifier: GPL-3.0-or-later
"""The skin: what our skin library does to GTK widgets and how it treats
skin files it cannot use, and which calls the program makes into whatever
SkinFeature.so it finds beside itself."""
import os
import re
import shutil
import statistics
import subprocess
import tempfile

from bases import DesktopAndSiteTest, DesktopTest
from fixture import SOURCE_DIR
from layout import make_program_dir, write_pictures
from virtual_desktop import BUILD_DIR, PROGRAM, wait_for

PROBE = os.path.join(BUILD_DIR, "probes", "skin_probe")
SKIN_LIBRARY = os.path.join(BUILD_DIR, "SkinFeature.so")
RECORDING_SKIN = os.path.join(BUILD_DIR, "probes", "recording-skin", "SkinFeature.so")
SKIN_WITHOUT_UNLOAD = os.path.join(BUILD_DIR, "probes", "skin-without-unload", "SkinFeature.so")
SKIN_NAME = "Dark Soft.rss"
DARK_SOFT = os.path.join(SOURCE_DIR, "assets", SKIN_NAME)

PROBE_TIMEOUT = 60


def parse_rgb(text):
    return tuple(int(part) for part in text.split(","))


def luminance(rgb):
    r, g, b = rgb
    return (299 * r + 587 * g + 114 * b) // 1000


def near(rgb, expected, tolerance=12):
    return all(abs(a - b) <= tolerance for a, b in zip(rgb, expected))


def skin_bytes(css, name="Test"):
    return ("ZirtaSkin 1\nname: %s\n\n%s" % (name, css)).encode("utf-8")


def flat_buttons(rgb):
    """A rule that paints buttons one flat colour, easy to recognise."""
    return "button { background-image: none; background-color: rgb(%d, %d, %d); }\n" % rgb


BLUE = (0, 0, 200)
GREEN = (0, 160, 0)
GREEN_RULE = flat_buttons(GREEN)
BLUE_SKIN = skin_bytes(flat_buttons(BLUE))
GREEN_SKIN = skin_bytes(GREEN_RULE)


class Look(dict):
    """One "look" line of skin_probe: what a button, a scrolled strip and a
    window looked like when drawn."""

    @classmethod
    def parse(cls, line):
        fields = line.split()
        if fields[0] != "look":
            raise ValueError("not a look line: %r" % line)
        return cls(field.split("=", 1) for field in fields[1:])

    @property
    def button(self):
        return parse_rgb(self["button"])

    def sizes(self):
        """Everything a skin must leave alone."""
        return {key: self[key] for key in
                ("button-size", "button-natural", "font", "scrollbar-width")}


def require_built(*paths):
    missing = [path for path in paths if not os.path.exists(path)]
    if missing:
        raise AssertionError("not built: %s" % ", ".join(missing))


def run_probe(steps, env, cwd, library=SKIN_LIBRARY):
    """skin_probe's output lines; the probe must exit 0, which it does only
    when no call crashed and GTK ran on after the library was unloaded."""
    result = subprocess.run([PROBE, library] + steps, env=env, cwd=cwd,
                            capture_output=True, text=True, timeout=PROBE_TIMEOUT)
    if result.returncode != 0:
        raise AssertionError("skin_probe %s exited %d:\n%s%s"
                             % (steps, result.returncode, result.stdout, result.stderr))
    return result.stdout.splitlines()


def is_look(line):
    return line.startswith("look ") and line != "look none"


def looks(lines):
    return [Look.parse(line) for line in lines if is_look(line)]


def answers(lines):
    """The probe's lines other than the looks it measured."""
    return [line for line in lines if not is_look(line)]


class SkinLibraryTest(DesktopTest):
    """Our SkinFeature.so loaded into a small GTK program."""

    SCRATCH_PREFIX = "skin-"

    @classmethod
    def setUpClass(cls):
        require_built(PROBE, SKIN_LIBRARY)
        super().setUpClass()

    def write(self, name, data):
        path = os.path.join(self.scratch, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def probe(self, steps, cwd=None, env=None, library=SKIN_LIBRARY):
        return run_probe(steps, env or self.desktop.env(), cwd or self.scratch, library)

    def test_dark_soft_colours_the_controls_and_keeps_every_size(self):
        lines = self.probe(["gtk", "program-css", "look", "init", "load:" + DARK_SOFT, "look"])
        self.assertEqual(answers(lines), ["gtk=1", "program-css", "init=1", "load=1"])
        plain, dark = looks(lines)
        # The plain look is light, so the dark readings below are the skin's.
        self.assertGreater(luminance(plain.button), 170)

        self.assertLess(luminance(dark.button), 80, "dark button faces")
        self.assertGreater(luminance(parse_rgb(dark["text"])) - luminance(dark.button), 120,
                           "captions stand out from the face")
        self.assertEqual(parse_rgb(dark["window"]), (20, 20, 20))
        self.assertLess(luminance(parse_rgb(dark["trough"])), 60, "dark scroll bar")
        self.assertEqual(dark["steppers"], "1,1")
        self.assertGreater(int(dark["stepper-contrast"]), 80, "stepper arrows are visible")
        # A skin that set a padding, minimum size, border width or font
        # would override the program's forced 70 x 25 buttons.
        self.assertEqual(dark["button-size"], "70x25")
        self.assertEqual(dark.sizes(), plain.sizes())

    def test_unusable_skin_files_change_nothing(self):
        # Each faulty skin also carries the green rule, so a skin applied in
        # part would show.
        cases = [
            ("missing file", None),
            ("a directory", "directory"),
            ("a FIFO, which must not hang the load", "fifo"),
            ("empty file", b""),
            ("no header", GREEN_RULE.encode()),
            ("another format version", b"ZirtaSkin 2\nname: Future\n\n" + GREEN_RULE.encode()),
            ("header cut short", b"ZirtaSkin 1\nname: Cut\n"),
            ("no name", b"ZirtaSkin 1\ndescription: nameless\n\n" + GREEN_RULE.encode()),
            ("header line without a colon", b"ZirtaSkin 1\nname: X\nstray words\n\n" + GREEN_RULE.encode()),
            ("CSS value error", skin_bytes(GREEN_RULE + "button { color: nonsense; }\n")),
            ("CSS block never closed", skin_bytes(GREEN_RULE + "scrollbar { background-color: red;\n")),
            ("CSS that is not UTF-8", skin_bytes(GREEN_RULE) + b"/* \xff\xfe */\n"),
            ("NUL byte in the CSS", skin_bytes(GREEN_RULE) + b"\x00button { color: red; }\n"),
            ("one byte over 1 MiB", padded(skin_bytes(GREEN_RULE), 1024 * 1024 + 1)),
        ]
        if os.geteuid() != 0:
            cases.append(("unreadable file", "unreadable"))
        self.write("blue.rss", BLUE_SKIN)
        for number, (name, content) in enumerate(cases):
            with self.subTest(name):
                faulty = "faulty %d.rss" % number
                path = os.path.join(self.scratch, faulty)
                if content == "directory":
                    os.mkdir(path)
                elif content == "fifo":
                    os.mkfifo(path)
                elif content == "unreadable":
                    self.write(faulty, skin_bytes(GREEN_RULE))
                    os.chmod(path, 0)
                elif content is not None:
                    self.write(faulty, content)
                lines = self.probe(["gtk", "load:" + faulty, "look",
                                    "load:blue.rss", "load:" + faulty, "look"])
                self.assertEqual(answers(lines), ["gtk=1", "load=0", "load=1", "load=0"])
                plain, blue = looks(lines)
                self.assertGreater(luminance(plain.button), 170, "plain look kept")
                self.assertTrue(near(blue.button, BLUE), "earlier skin kept: %s" % (blue.button,))

    def test_unusual_but_valid_skin_files_are_applied(self):
        cases = [
            ("byte-order mark and CR LF line ends",
             b"\xef\xbb\xbf" + skin_bytes(GREEN_RULE).replace(b"\n", b"\r\n"), GREEN),
            ("unknown header fields and spaced blank line",
             b"ZirtaSkin 1\nName:  Spaced \nauthor: someone\nx-future: 1\n   \n" + GREEN_RULE.encode(),
             GREEN),
            ("exactly 1 MiB", padded(skin_bytes(GREEN_RULE), 1024 * 1024), GREEN),
            ("empty style sheet, which gives the plain look", skin_bytes(""), None),
        ]
        self.write("blue.rss", BLUE_SKIN)
        for name, content, expected in cases:
            with self.subTest(name):
                self.write("valid.rss", content)
                lines = self.probe(["gtk", "load:blue.rss", "load:valid.rss", "look"])
                self.assertEqual(answers(lines), ["gtk=1", "load=1", "load=1"])
                (look,) = looks(lines)
                if expected is None:
                    self.assertGreater(luminance(look.button), 170)
                else:
                    self.assertTrue(near(look.button, expected), "%s" % (look.button,))

    def test_second_skin_replaces_the_first_and_unload_restores_the_plain_look(self):
        self.write("blue.rss", BLUE_SKIN)
        self.write("green.rss", GREEN_SKIN)
        lines = self.probe(["gtk", "load:blue.rss", "load:green.rss", "look",
                            "unload", "look", "unload", "load:blue.rss", "look"])
        self.assertEqual(answers(lines),
                         ["gtk=1", "load=1", "load=1", "unload=1", "unload=0", "load=1"])
        green, plain, blue = looks(lines)
        self.assertTrue(near(green.button, GREEN), "%s" % (green.button,))
        self.assertGreater(luminance(plain.button), 170)
        self.assertTrue(near(blue.button, BLUE), "%s" % (blue.button,))

    def test_relative_name_is_looked_for_in_working_directory_then_beside_library(self):
        library_dir = os.path.join(self.scratch, "program")
        work_dir = os.path.join(self.scratch, "work")
        os.makedirs(os.path.join(work_dir, "skins"))
        os.mkdir(library_dir)
        library = shutil.copy(SKIN_LIBRARY, library_dir)
        self.write(os.path.join("program", "only beside.rss"), BLUE_SKIN)
        self.write(os.path.join("program", "both.rss"), BLUE_SKIN)
        self.write(os.path.join("work", "both.rss"), GREEN_SKIN)
        self.write(os.path.join("work", "skins", "nested.rss"), GREEN_SKIN)
        elsewhere = self.write("absolute.rss", GREEN_SKIN)
        cases = [
            ("only beside the library", "only beside.rss", BLUE),
            ("working directory comes first", "both.rss", GREEN),
            ("relative path with a folder", "skins/nested.rss", GREEN),
            ("absolute path", elsewhere, GREEN),
        ]
        for name, skin, expected in cases:
            with self.subTest(name):
                lines = self.probe(["gtk", "load:" + skin, "look"], cwd=work_dir, library=library)
                self.assertEqual(answers(lines), ["gtk=1", "load=1"])
                (look,) = looks(lines)
                self.assertTrue(near(look.button, expected), "%s" % (look.button,))

    def test_calls_before_gtk_or_without_display_are_harmless(self):
        before = self.probe(["init", "load:" + DARK_SOFT, "look", "unload",
                             "gtk", "look", "load:" + DARK_SOFT, "look"])
        self.assertEqual(answers(before),
                         ["init=1", "load=0", "look none", "unload=0", "gtk=1", "load=1"])
        plain, dark = looks(before)
        self.assertGreater(luminance(plain.button), 170)
        self.assertLess(luminance(dark.button), 80)

        headless = dict(self.desktop.env())
        for name in ("DISPLAY", "WAYLAND_DISPLAY"):
            headless.pop(name, None)
        lines = self.probe(["gtk", "init", "load:" + DARK_SOFT, "look", "unload", "unload"],
                           env=headless)
        self.assertEqual(lines, ["gtk=0", "init=1", "load=0", "look none", "unload=0", "unload=0"])


# The calls a skin library sees from one run of the program: both set-up
# calls before any window exists, the unload while the window still does.
SKIN_CALLS = [
    re.compile(r"InitializeSkin windows=0$"),
    re.compile(r"LoadSkinFile Dark Soft\.rss\| windows=0$"),
    re.compile(r"UnLoadSkin windows=[1-9][0-9]*$"),
]

# Category button 106 in the client area, and the window background around
# it: right of it before button 108, and below it before button 112.
BUTTON = (10, 345, 70, 25)
BESIDE_BUTTON = [(x, 357) for x in range(81, 89)] + [(45, y) for y in range(371, 374)]
WINDOW_BACKGROUND = (20, 20, 20)


class ProgramSkinTest(DesktopAndSiteTest):
    """The program with or without a SkinFeature.so beside it."""

    SCRATCH_PREFIX = "skin-program-"

    @classmethod
    def setUpClass(cls):
        require_built(PROGRAM, SKIN_LIBRARY, RECORDING_SKIN, SKIN_WITHOUT_UNLOAD)
        super().setUpClass()

    def run_program(self, library, skin_file, on_window=None):
        """Runs the program from a directory of its own with `library` beside
        it as SkinFeature.so (no library when None) and, with skin_file,
        "Dark Soft.rss"; lets on_window look at the window, then closes the
        window like a user. Returns (exit code, skin log lines, what
        on_window returned)."""
        run = tempfile.mkdtemp(dir=self.scratch)
        directory = make_program_dir(run)
        write_pictures(directory)
        if library:
            shutil.copy(library, os.path.join(directory, "SkinFeature.so"))
        if skin_file:
            shutil.copy(DARK_SOFT, os.path.join(directory, SKIN_NAME))
        log = os.path.join(run, "skin.log")
        env = self.site.env()
        env["ZIRTA_SKIN_LOG"] = log
        program = self.desktop.start_program(os.path.join(directory, "zirta-tv"), directory, env=env)
        try:
            window = program.window()
            seen = on_window(window) if on_window else None
            self.desktop.close(window.id)
            code = program.wait_exit()
        finally:
            program.stop()
        if not os.path.exists(log):
            return code, [], seen
        with open(log, encoding="utf-8") as f:
            return code, f.read().splitlines(), seen

    def test_skin_calls_come_in_order_once_and_only_from_a_whole_library(self):
        cases = [
            ("library and skin file", RECORDING_SKIN, True, SKIN_CALLS),
            ("library without the skin file", RECORDING_SKIN, False, SKIN_CALLS),
            ("library lacking UnLoadSkin counts as missing", SKIN_WITHOUT_UNLOAD, True, []),
            ("no library", None, True, []),
        ]
        for name, library, skin_file, expected in cases:
            with self.subTest(name):
                code, calls, _ = self.run_program(library, skin_file)
                self.assertEqual(code, 0)
                self.assertEqual(len(calls), len(expected), calls)
                for call, pattern in zip(calls, expected):
                    self.assertRegex(call, pattern)

    def button_look(self, window):
        """The screen once button 106 is drawn: its pixels, and the window's
        pixels just outside it."""
        left, top = window.at(0, 0)
        x, y, width, height = BUTTON

        def drawn():
            # Until the caption shows, the area may still be bare screen.
            screen = self.desktop.screenshot()
            face = screen.region(left + x, top + y, width, height)
            return screen if len(set(face)) > 2 else None
        screen = wait_for(drawn, what="the category buttons to be drawn")
        face = screen.region(left + x, top + y, width, height)
        beside = [screen.pixel(left + px, top + py) for px, py in BESIDE_BUTTON]
        return face, beside

    def test_dark_soft_darkens_the_category_buttons_without_moving_them(self):
        cases = [
            ("our library and Dark Soft", SKIN_LIBRARY, True, "dark"),
            ("our library without its skin file", SKIN_LIBRARY, False, "plain"),
            ("no library", None, True, "plain"),
        ]
        for name, library, skin_file, look in cases:
            with self.subTest(name):
                code, _, (face, beside) = self.run_program(library, skin_file, self.button_look)
                self.assertEqual(code, 0)
                face_light = statistics.median(luminance(p) for p in face)
                if look == "dark":
                    self.assertLess(face_light, 80, "a dark button face")
                    self.assertGreater(max(luminance(p) for p in face), 170, "a light caption")
                else:
                    self.assertGreater(face_light, 170, "the plain light button face")
                # A skin that set a padding, border or minimum size would
                # spill the button over the background around it.
                self.assertEqual(set(beside), {WINDOW_BACKGROUND})


def padded(skin, size):
    """`skin` grown to exactly `size` bytes with a CSS comment."""
    filler = size - len(skin) - len(b"/**/\n")
    return skin + b"/*" + b"x" * filler + b"*/\n"
