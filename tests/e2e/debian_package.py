# SPDX-License-Identifier: GPL-3.0-or-later
"""What the package tests (test_package_*.py) share: the package of the run,
built once per test file (cmake --install into a staging root and cpack -G
DEB, each into a scratch directory of this run), where the package puts
things, and a throw-away root that dpkg --root installs it into (the
machine's own /usr is never touched) for the real program to start from.

Each test file names build_package and remove_package as its setUpModule and
tearDownModule, and reaches the package through package().
"""
import configparser
import hashlib
import os
import re
import shutil
import subprocess
import tempfile
import unittest

from bases import DesktopAndSiteTest
from layout import BACKGROUND, BROWSER_POINT
from virtual_desktop import BUILD_DIR, DesktopError, wait_for

APP_ID = "example.zirta.ZirtaTV"
PROGRAM_DIR = "usr/lib/zirta-tv"
DATA_DIR = "usr/share/zirta-tv"
LAUNCHER = "usr/bin/zirta-tv"
DESKTOP_ENTRY = "usr/share/applications/%s.desktop" % APP_ID
METAINFO = "usr/share/metainfo/%s.metainfo.xml" % APP_ID
MANUAL = "usr/share/man/man1/zirta-tv.1.gz"
COPYRIGHT = "usr/share/doc/zirta-tv/copyright"
CHANGELOG = "usr/share/doc/zirta-tv/changelog.gz"
LINTIAN_OVERRIDES = "usr/share/lintian/overrides/zirta-tv"
ICONS = {"48x48": "usr/share/icons/hicolor/48x48/apps/zirta-tv.png",
         "256x256": "usr/share/icons/hicolor/256x256/apps/zirta-tv.png"}
# Where the packages before the FHS layout put things.
OLD_PROGRAM_DIR = "opt/zirta-tv"
OLD_DESKTOP_ENTRY = "usr/share/applications/zirta-tv.desktop"

# What the launcher copies into the user's directory.
OWN_FILES = ["skrol.jpg", "лого.jpg", "img/фон.jpg", "Dark Soft.rss"]
# What the program writes there; an update must never touch them.
USER_FILES = {
    "vexo.txt": b"catalogue page the user last saw\r\n",
    "vexoTV.txt": b"channel page the user last opened\r\n",
    "TV.htm": b"<p>player page</p>\r\n",
    "img/3.jpg": b"\xff\xd8thumbnail of slot 3\xff\xd9",
    "заметки.txt": "мои заметки\n".encode(),
}

TOOLS = ("cmake", "cpack", "dpkg-deb", "dpkg", "dpkg-query", "dpkg-parsechangelog", "desktop-file-validate",
         "appstreamcli", "lintian", "file", "cksum")

_package = None


def run(args, **kwargs):
    result = subprocess.run(args, capture_output=True, **kwargs)
    if result.returncode != 0:
        raise AssertionError("%s failed (%d):\n%s%s" % (
            " ".join(args), result.returncode, result.stdout.decode(errors="replace"),
            result.stderr.decode(errors="replace")))
    return result.stdout.decode()


def cache_value(name):
    with open(os.path.join(BUILD_DIR, "CMakeCache.txt"), encoding="utf-8") as f:
        for line in f:
            if line.startswith(name + ":"):
                return line.rstrip("\n").split("=", 1)[1]
    raise AssertionError("no %s in the build's cache" % name)


def project_version():
    return cache_value("CMAKE_PROJECT_VERSION")


class Package:
    """The package of this run: the .deb, the staging root cmake --install
    filled, and a scratch directory for unpacked copies."""

    def __init__(self):
        for tool in TOOLS:
            if shutil.which(tool) is None:
                raise AssertionError("%s is not installed (tools/install_deps.sh installs it)" % tool)
        config = os.path.join(BUILD_DIR, "CPackConfig.cmake")
        if not os.path.exists(config):
            raise unittest.SkipTest("no package configuration in %s" % BUILD_DIR)
        self.scratch = tempfile.mkdtemp(prefix="zirta-package-")
        self.stage = os.path.join(self.scratch, "stage")
        run(["cmake", "--install", BUILD_DIR], env=dict(os.environ, DESTDIR=self.stage))
        # An output directory of our own: runs never share CPack's work area.
        out = os.path.join(self.scratch, "out")
        run(["cpack", "-G", "DEB", "--config", config, "-B", out])
        debs = [name for name in os.listdir(out) if name.endswith(".deb")]
        if len(debs) != 1:
            raise AssertionError("cpack made %r" % debs)
        self.deb = os.path.join(out, debs[0])
        self._unpacked = 0

    def unpack(self):
        """A fresh root with the package unpacked into it."""
        self._unpacked += 1
        root = os.path.join(self.scratch, "root-%d" % self._unpacked)
        run(["dpkg", "-x", self.deb, root])
        return root

    def remove(self):
        shutil.rmtree(self.scratch, ignore_errors=True)


def build_package():
    """setUpModule of a package test file."""
    global _package
    if not os.path.exists(os.path.join(BUILD_DIR, "zirta-tv")):
        raise unittest.SkipTest("the program is not built: %s" % BUILD_DIR)
    _package = Package()


def remove_package():
    """tearDownModule of a package test file."""
    if _package is not None:
        _package.remove()


def package():
    """The package of this run, as build_package made it."""
    return _package


def tree_snapshot(root):
    """{relative path: what it is} of everything under root: the mode and
    either a link's target or a file's digest."""
    found = {}
    for directory, dirs, names in os.walk(root):
        for name in names + dirs:
            path = os.path.join(directory, name)
            st = os.lstat(path)
            if os.path.islink(path):
                what = "-> " + os.readlink(path)
            elif os.path.isdir(path):
                what = "directory"
            else:
                what = hashlib.sha256(read(path)).hexdigest()
            found[os.path.relpath(path, root)] = (st.st_mode, what)
    return found


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def cksum(path):
    with open(path, "rb") as f:
        return run(["cksum"], stdin=f).strip()


def make_opt_layout_user_directory(work, old_home):
    """The per-user directory as the launcher of the /opt packages left it,
    with old_home its program directory: copies of its four files, a link to
    its player script and a stamp naming old_home and the cksum of each file,
    the player script last."""
    os.makedirs(os.path.join(work, "img"), exist_ok=True)
    for name in OWN_FILES:
        shutil.copyfile(os.path.join(old_home, name), os.path.join(work, name))
    os.symlink(os.path.join(old_home, "js000000.js"), os.path.join(work, "js000000.js"))
    stamp = [old_home] + [cksum(os.path.join(old_home, name)) for name in OWN_FILES + ["js000000.js"]]
    write(os.path.join(work, ".installed"), ("\n".join(stamp) + "\n").encode())


def desktop_entry(path):
    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str
    entry.read(path, encoding="utf-8")
    return entry["Desktop Entry"]


def control_fields(deb):
    fields = {}
    for line in run(["dpkg-deb", "--info", deb]).splitlines():
        match = re.match(r"^ ([A-Za-z-]+): (.*)$", line)
        if match:
            fields[match.group(1)] = match.group(2)
    return fields


# -- the installed package ----------------------------------------------------

CHANNEL_PAGE_COLOUR = (10, 200, 30)
# The player script puts a notice of this colour in place of a flash player.
NOTICE_COLOUR = (20, 20, 20)
NOTICE_POINT = (5 + 10, 8 + 10)   # inside the notice's padding, clear of its text
# Below the start page's text, on its background; a page the program could
# not reach shows the browser's white error page there instead.
START_PAGE_POINT = (500, 320)
START_PAGE_COLOUR = BACKGROUND


def flash_player_line():
    """A flash player on a green page: the player script turns the player
    into its dark notice, so a dark box on green shows the script ran."""
    r, g, b = CHANNEL_PAGE_COLOUR
    return ('<style>body{background:rgb(%d,%d,%d)}</style>'
            '<embed type="application/x-shockwave-flash" src="http://tv.example/player.swf"'
            ' width="300" height="150">' % (r, g, b)).encode()


class InstalledPackageTest(DesktopAndSiteTest):
    """The package installed with dpkg into a throw-away root, and the real
    program started from it."""

    SCRATCH_PREFIX = "zirta-installed-"

    def setUp(self):
        super().setUp()
        self.root = os.path.join(self.scratch, "корень")
        for part in ("info", "updates"):
            os.makedirs(os.path.join(self.root, "var/lib/dpkg", part))
        write(os.path.join(self.root, "var/lib/dpkg/status"), b"")
        self.home = os.path.join(self.root, PROGRAM_DIR)
        self.work = os.path.join(self.scratch, "данные", "zirta-tv")
        self.elsewhere = os.path.join(self.scratch, "где-то")
        os.makedirs(self.elsewhere)
        self.started = []

    def tearDown(self):
        for start in self.started:
            start.stop()

    def dpkg(self, *args):
        # The libraries the package depends on are the machine's, not in
        # this root's database. dpkg wants ldconfig on the PATH.
        env = dict(os.environ, PATH=os.environ.get("PATH", "") + ":/usr/sbin:/sbin")
        return run(["dpkg", "--root=" + self.root, "--force-not-root", "--force-depends", "--log=/dev/null"]
                   + list(args), env=env)

    def system_files(self):
        """Everything in the root but dpkg's own database."""
        return {path: what for path, what in tree_snapshot(self.root).items()
                if path != "var" and not path.startswith("var/")}

    def stray_files(self):
        """What lies in the root that the installed package does not own."""
        owned = set()
        for line in self.dpkg("-L", "zirta-tv").splitlines():
            if line.startswith("/") and line != "/.":
                owned.add(line[1:])
        return sorted(set(self.system_files()) - owned)

    def program_env(self):
        env = self.site.env()
        env["ZIRTA_TV_HOME"] = self.home
        env["XDG_DATA_HOME"] = os.path.dirname(self.work)
        # As a desktop session's PATH finds /usr/bin/zirta-tv.
        env["PATH"] = os.path.join(self.root, "usr/bin") + ":" + env.get("PATH", "")
        return env

    def wait_file(self, name):
        path = os.path.join(self.work, name)
        wait_for(lambda: os.path.exists(path), what=name + " in the user's directory")
        return path

    def wait_client_pixel(self, window, point, colour):
        x, y = window.at(*point)
        try:
            self.desktop.wait_pixel(x, y, colour, tolerance=2)
        except DesktopError as error:
            self.fail(str(error))

    def assert_own_files_installed(self):
        for name in OWN_FILES:
            with self.subTest(own_file=name):
                self.assertEqual(read(os.path.join(self.work, name)), read(os.path.join(self.home, name)))
        self.assertEqual(os.readlink(os.path.join(self.work, "js000000.js")),
                         os.path.join(self.home, "js000000.js"))

    def play_first_channel(self, window):
        """A click on the first title: the player page is written beside the
        caches and shown from there, with the script the link leads to."""
        channel = self.site.channels(0)[0]
        self.desktop.click(*window.at(610, 4 + 110 + 7))
        window.wait_title(channel[0])
        with open(self.wait_file("TV.htm"), "rb") as f:
            self.assertIn(flash_player_line(), f.read())
        self.wait_client_pixel(window, BROWSER_POINT, CHANNEL_PAGE_COLOUR)
        self.wait_client_pixel(window, NOTICE_POINT, NOTICE_COLOUR)

    def serve_flash_channel(self):
        channel = self.site.channels(0)[0]
        self.site.override(url=channel[1], body=b"<html>\r\n" + flash_player_line() + b"\r\n</html>\r\n")
