# SPDX-License-Identifier: GPL-3.0-or-later
"""The Debian package, its launcher and the installed program.

The package is built once (cmake --install into a staging root and cpack -G
DEB, each into a scratch directory of this run) and judged as Debian judges a
package: lintian, desktop-file-validate and appstreamcli. The launcher's own
rules are checked from an unpacked copy with a stand-in for the program. The
real program runs from a throw-away root that dpkg --root installs the
package into (the machine's own /usr is never touched), started from its menu
entry as a GTK desktop starts it, on a virtual desktop against the loopback
fixture site; an upgrade from a package of the earlier /opt layout, and the
removal, go through dpkg the same way.
"""
import configparser
import ctypes
import gzip
import hashlib
import json
import os
import queue
import re
import select
import shutil
import subprocess
import tempfile
import threading
import unittest
import xml.etree.ElementTree as ElementTree

from bases import DesktopAndSiteTest
from fixture import SOURCE_DIR
from layout import BACKGROUND, BROWSER_POINT, solid_bmp
from virtual_desktop import (BUILD_DIR, TITLE, WAIT_TIMEOUT, DesktopError, Window, cursor_image,
                             require_gi_python, wait_for)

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
DEBIAN_COMMON_GPL3 = "/usr/share/common-licenses/GPL-3"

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


def setUpModule():
    global _package
    if not os.path.exists(os.path.join(BUILD_DIR, "zirta-tv")):
        raise unittest.SkipTest("the program is not built: %s" % BUILD_DIR)
    _package = Package()


def tearDownModule():
    if _package is not None:
        _package.remove()


def asset_files():
    """Every file under assets/, relative: the build copies them beside the
    program, so the installed program must find them beside itself too."""
    assets = os.path.join(SOURCE_DIR, "assets")
    found = []
    for directory, _, names in os.walk(assets):
        for name in names:
            found.append(os.path.relpath(os.path.join(directory, name), assets))
    return sorted(found)


def asset_entries():
    """The names at the top of assets/: one link each in the program directory."""
    return sorted(os.listdir(os.path.join(SOURCE_DIR, "assets")))


def tree_files(root):
    """{relative path: mode} of every file and link (links to directories
    too) under root."""
    found = {}
    for directory, dirs, names in os.walk(root):
        for name in names + [d for d in dirs if os.path.islink(os.path.join(directory, d))]:
            path = os.path.join(directory, name)
            found[os.path.relpath(path, root)] = os.lstat(path).st_mode
    return found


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


def package_listing(deb):
    """{path: (mode, link target or None)} of every file and link in the package."""
    files = {}
    for line in run(["dpkg-deb", "-c", deb]).splitlines():
        mode, _, _, _, _, path = line.split(None, 5)
        if mode.startswith("d"):
            continue
        path, _, target = path.partition(" -> ")
        files[path[2:] if path.startswith("./") else path] = (mode, target or None)
    return files


# ---------------------------------------------------------------------------


class PackageContentsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = _package.unpack()

    def path(self, name):
        return os.path.join(self.root, name)

    def test_control_fields(self):
        fields = control_fields(_package.deb)
        self.assertEqual(fields.get("Package"), "zirta-tv")
        self.assertEqual(fields.get("Version"), project_version())
        self.assertEqual(fields.get("Architecture"), run(["dpkg", "--print-architecture"]).strip())
        self.assertEqual(fields.get("Maintainer"), cache_value("ZIRTA_PACKAGE_MAINTAINER"))
        self.assertEqual((fields.get("Section"), fields.get("Priority")), ("video", "optional"))
        depends = [d.split()[0] for d in fields.get("Depends", "").split(",") if d.strip()]
        recommends = [d.split()[0] for d in fields.get("Recommends", "").split(",") if d.strip()]
        # Without one of these the program does not start (or, for the
        # plugins, plays nothing).
        for name, where in (("libgtk-3-0", depends), ("libwebkit2gtk-4.1-0", depends),
                            ("libcurl4", depends), ("libjpeg62-turbo", depends),
                            ("gstreamer1.0-plugins-good", recommends),
                            ("gstreamer1.0-plugins-bad", recommends),
                            ("gstreamer1.0-libav", recommends)):
            with self.subTest(package=name):
                self.assertIn(name, where, fields)

    def test_dependencies_are_met_by_the_libraries_it_was_built_against(self):
        """A version bound above what the build machine has would make the
        package uninstallable where it was made."""
        for group in control_fields(_package.deb).get("Depends", "").split(","):
            with self.subTest(depends=group.strip()):
                met = False
                for alternative in group.split("|"):
                    match = re.fullmatch(r"\s*([^\s(]+)\s*(?:\((\S+)\s+([^)\s]+)\))?\s*", alternative)
                    self.assertTrue(match, alternative)
                    name, relation, version = match.groups()
                    installed = subprocess.run(["dpkg-query", "-W", "-f=${Version}", name],
                                               capture_output=True, text=True)
                    if installed.returncode != 0 or not installed.stdout:
                        continue
                    met = relation is None or subprocess.run(
                        ["dpkg", "--compare-versions", installed.stdout, relation, version]).returncode == 0
                    if met:
                        break
                self.assertTrue(met)

    def test_no_maintainer_scripts(self):
        """Nothing in the package needs them: the skin library is loaded by
        its path, so ldconfig has nothing to do for it."""
        control = os.path.join(_package.scratch, "control-members")
        shutil.rmtree(control, ignore_errors=True)
        run(["dpkg-deb", "--control", _package.deb, control])
        self.assertEqual(sorted(os.listdir(control)), ["control", "md5sums"])

    def test_package_holds_exactly_the_fhs_layout(self):
        files = package_listing(_package.deb)
        expected_files = ({DATA_DIR + "/" + name for name in asset_files()}
                          | {PROGRAM_DIR + "/zirta-tv", PROGRAM_DIR + "/SkinFeature.so", LAUNCHER,
                             DESKTOP_ENTRY, METAINFO, MANUAL, COPYRIGHT, CHANGELOG, LINTIAN_OVERRIDES}
                          | set(ICONS.values()))
        # Relative, as Debian wants links within /usr: they hold wherever the
        # tree is unpacked.
        expected_links = {PROGRAM_DIR + "/" + name: "../../share/zirta-tv/" + name for name in asset_entries()}
        self.assertEqual({p for p, (_, target) in files.items() if target is None}, expected_files)
        self.assertEqual({p: target for p, (_, target) in files.items() if target is not None}, expected_links)
        for path, (mode, target) in files.items():
            with self.subTest(path=path):
                if target is not None:
                    self.assertEqual(mode, "lrwxrwxrwx")
                else:
                    executable = path in (LAUNCHER, PROGRAM_DIR + "/zirta-tv")
                    self.assertEqual(mode, "-rwxr-xr-x" if executable else "-rw-r--r--")

    def test_program_finds_every_asset_beside_itself(self):
        for name in asset_files():
            with self.subTest(asset=name):
                source = read(os.path.join(SOURCE_DIR, "assets", name))
                self.assertEqual(read(self.path(os.path.join(PROGRAM_DIR, name))), source)
                data = self.path(os.path.join(DATA_DIR, name))
                self.assertFalse(os.path.islink(data))
                self.assertEqual(read(data), source)

    def test_cmake_install_and_the_package_agree(self):
        def layout(root):
            # The package's binaries are stripped, the staged ones not.
            return {path: (mode, what if what.startswith("->") or what == "directory" else "file")
                    for path, (mode, what) in tree_snapshot(root).items()}
        self.assertEqual(layout(_package.stage), layout(self.root))

    def test_file_kinds(self):
        cases = [
            (LAUNCHER, "POSIX shell script"),
            (PROGRAM_DIR + "/zirta-tv", "ELF 64-bit"),
            # Debug information stays in the build tree, not in the package.
            (PROGRAM_DIR + "/zirta-tv", ", stripped"),
            (PROGRAM_DIR + "/SkinFeature.so", "shared object"),
            (PROGRAM_DIR + "/SkinFeature.so", ", stripped"),
            (ICONS["48x48"], "PNG image data, 48 x 48"),
            (ICONS["256x256"], "PNG image data, 256 x 256"),
            (MANUAL, "gzip compressed data, max compression"),
            (CHANGELOG, "gzip compressed data, max compression"),
            (METAINFO, "XML"),
        ]
        for path, kind in cases:
            with self.subTest(path=path, kind=kind):
                self.assertIn(kind, run(["file", "-b", self.path(path)]))

    def test_compressed_documents_carry_no_name_or_time(self):
        """gzip -9n: the same text gives the same bytes on every build."""
        cases = [
            (CHANGELOG, os.path.join(SOURCE_DIR, "packaging", "changelog")),
            (MANUAL, os.path.join(BUILD_DIR, "packaging", "zirta-tv.1")),
        ]
        for path, plain in cases:
            with self.subTest(path=path):
                data = read(self.path(path))
                self.assertEqual(data[:3], b"\x1f\x8b\x08")
                self.assertEqual(data[3], 0, "flags: a file name or comment is stored")
                self.assertEqual(data[4:8], b"\0\0\0\0", "a time stamp is stored")
                self.assertEqual(data[8], 2, "not compressed with -9")
                self.assertEqual(gzip.decompress(data), read(plain))

    def test_lintian_finds_no_errors_or_warnings(self):
        result = subprocess.run(["lintian", "--display-info", "--fail-on", "error,warning", _package.deb],
                                capture_output=True, text=True)
        tags = [line for line in result.stdout.splitlines() if re.match(r"^[EWIPXO]: ", line)]
        self.assertEqual([t for t in tags if t[0] in "EW"], [], result.stdout + result.stderr)
        # An override that no longer matches hides nothing and misleads.
        self.assertEqual([t for t in tags if "unused-override" in t or "mismatched-override" in t], [],
                         result.stdout)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_every_lintian_override_says_why(self):
        lines = read(self.path(LINTIAN_OVERRIDES)).decode().splitlines()
        overrides = [i for i, line in enumerate(lines) if line.strip() and not line.startswith("#")]
        self.assertTrue(overrides)
        for i in overrides:
            with self.subTest(override=lines[i]):
                self.assertTrue(i > 0 and lines[i - 1].startswith("#"), "no comment above the override")

    def test_desktop_entry_is_valid_and_starts_the_launcher_with_feedback(self):
        path = self.path(DESKTOP_ENTRY)
        run(["desktop-file-validate", path])
        group = desktop_entry(path)
        self.assertEqual(group["Name"], TITLE)
        self.assertEqual(group["Exec"], os.path.basename(LAUNCHER))
        self.assertEqual(group["Icon"], "zirta-tv")
        self.assertTrue(re.search("[а-яА-Я]", group["Comment"]), group["Comment"])
        self.assertEqual(set(filter(None, group["Categories"].split(";"))),
                         {"AudioVideo", "Video", "TV", "Player"})
        # The window shows only after the first catalogue page is down; the
        # desktop shows the start meanwhile, and knows the window by its
        # class (checked against the real window in InstalledPackageTest).
        self.assertEqual(group.get("StartupNotify"), "true")
        self.assertEqual(group.get("StartupWMClass"), "zirta-tv")

    def test_appstream_metadata(self):
        path = self.path(METAINFO)
        result = subprocess.run(["appstreamcli", "validate", "--no-net", path], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertFalse(re.search(r"^[EW]: ", result.stdout, re.M), result.stdout)

        lang = "{http://www.w3.org/XML/1998/namespace}lang"
        component = ElementTree.parse(path).getroot()
        self.assertEqual(component.get("type"), "desktop-application")
        self.assertEqual(component.findtext("id"), APP_ID)
        # Software centres pair the metadata with the menu entry by these names.
        self.assertEqual(os.path.basename(METAINFO), APP_ID + ".metainfo.xml")
        self.assertEqual(component.find("launchable").get("type"), "desktop-id")
        self.assertEqual(component.findtext("launchable"), os.path.basename(DESKTOP_ENTRY))
        self.assertEqual(component.findtext("provides/binary"), os.path.basename(LAUNCHER))
        self.assertEqual(component.findtext("project_license"), "GPL-3.0-or-later")
        for tag in ("name", "summary", "description/p"):
            with self.subTest(tag=tag):
                texts = {e.get(lang): "".join(e.itertext()).strip() for e in component.findall(tag)}
                self.assertTrue(texts.get(None), "no English %s" % tag)
                self.assertTrue(re.search("[а-яА-Я]", texts.get("ru", "")), "no Russian %s" % tag)
        self.assertEqual(component.findtext("name[@{http://www.w3.org/XML/1998/namespace}lang='ru']"), TITLE)
        self.assertTrue(component.findtext("screenshots/screenshot/image", "").startswith("https://"))
        self.assertEqual(component.find("content_rating").get("type"), "oars-1.1")
        self.assertEqual(component.find("releases/release").get("version"), project_version())

    def test_changelog_is_debians_and_names_this_version(self):
        plain = os.path.join(_package.scratch, "changelog")
        write(plain, gzip.decompress(read(self.path(CHANGELOG))))
        fields = {}
        for line in run(["dpkg-parsechangelog", "-l", plain]).splitlines():
            if not line.startswith(" ") and ": " in line:
                key, value = line.split(": ", 1)
                fields[key] = value
        self.assertEqual(fields.get("Source"), "zirta-tv")
        # A new version without an entry here goes out with a stale changelog.
        self.assertEqual(fields.get("Version"), project_version())
        self.assertRegex(fields.get("Maintainer", ""), r"^[^<>]+ <[^<>@\s]+@[^<>@\s]+\.[^<>@\s]+>$")

    def test_copyright_is_machine_readable_and_names_gpl3_or_later(self):
        paragraphs = [dict(re.findall(r"^([A-Za-z-]+):[ \t]*((?:.*)(?:\n[ \t].*)*)", p, re.M))
                      for p in read(self.path(COPYRIGHT)).decode().split("\n\n") if p.strip()]
        header = paragraphs[0]
        self.assertEqual(header.get("Format"), "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/")
        files = [p for p in paragraphs if "Files" in p]
        self.assertEqual([(p["Files"], p["License"]) for p in files], [("*", "GPL-3+")])
        self.assertTrue(files[0].get("Copyright"))
        licences = [p["License"] for p in paragraphs if "Files" not in p and "License" in p]
        self.assertEqual(len(licences), 1)
        text = " ".join(licences[0].split())
        self.assertTrue(text.startswith("GPL-3+ "), text)
        self.assertIn("either version 3 of the License, or (at your option) any later version", text)
        self.assertIn(DEBIAN_COMMON_GPL3, text)

    def test_licence_file_is_the_full_gpl3(self):
        licence = read(os.path.join(SOURCE_DIR, "LICENSE"))
        if os.path.exists(DEBIAN_COMMON_GPL3):
            self.assertEqual(licence, read(DEBIAN_COMMON_GPL3))
        self.assertTrue(licence.lstrip().startswith(b"GNU GENERAL PUBLIC LICENSE\n"))
        self.assertIn(b"Version 3, 29 June 2007", licence[:200])
        self.assertIn(b"END OF TERMS AND CONDITIONS", licence)

    def test_manual_page(self):
        page = gzip.decompress(read(self.path(MANUAL))).decode("utf-8")
        self.assertEqual(re.findall(r"@[A-Za-z_]+@", page), [], "a name the build did not fill in")
        self.assertRegex(page, r'(?m)^\.TH ZIRTA-TV 1 "[^"]+" "zirta-tv %s"' % re.escape(project_version()))
        sections = re.findall(r'(?m)^\.SH "?([^"\n]+)"?$', page)
        for section in ("NAME", "SYNOPSIS", "DESCRIPTION", "KEYS", "FILES", "ENVIRONMENT", "EXIT STATUS"):
            with self.subTest(section=section):
                self.assertIn(section, sections)
        # The page describes the build it is installed with.
        self.assertIn("http://%s/ru/tv,channels?page=" % cache_value("ZIRTA_CATALOGUE_HOST"), page)
        keys = page.split("\n.SH KEYS\n", 1)[1].split("\n.SH ", 1)[0]
        for key in ("Up", "Down", '"Page Up"', '"Page Down"', "Home", "End", "F11", "Escape", "Double-click"):
            with self.subTest(key=key):
                self.assertIn(key, keys)
        for name in ("XDG_DATA_HOME", "http_proxy", "https_proxy", "no_proxy", "WEBKIT_GST_ENABLE_HLS_SUPPORT",
                     "WEBKIT_GST_ENABLE_DASH_SUPPORT", "ZIRTA_TV_HOME", "vexo.txt", "vexoTV.txt", "TV.htm",
                     ".installed", "/usr/lib/zirta\\-tv", "/usr/share/zirta\\-tv"):
            with self.subTest(name=name):
                self.assertIn(name, page)


class MaintainerSettingTest(unittest.TestCase):
    """ZIRTA_PACKAGE_MAINTAINER, read when the build is configured."""

    def test_package_refuses_a_missing_or_malformed_maintainer(self):
        build = tempfile.mkdtemp(prefix="zirta-maintainer-")
        self.addCleanup(shutil.rmtree, build, True)
        default = "Zirta TV maintainers <maintainers@zirta.example>"
        cases = [
            # (value, what the package's field becomes; None: refused)
            ("", None),
            ("   ", None),
            ("maintainers@zirta.example", None),
            ("<maintainers@zirta.example>", None),
            ("Zirta TV maintainers", None),
            # lintian: bogus-mail-host
            ("Someone <someone@localhost>", None),
            ("Someone <someone>", None),
            ("Тест Тестович <test@pack.example>", "Тест Тестович <test@pack.example>"),
            # The default a build directory configured before may have cached.
            ("Zirta TV maintainers <zirta-tv@localhost>", default),
        ]
        for value, field in cases:
            with self.subTest(value=value):
                result = subprocess.run(
                    ["cmake", "-S", SOURCE_DIR, "-B", build, "-DZIRTA_BUILD_TESTS=OFF",
                     "-DZIRTA_PACKAGE_MAINTAINER=" + value],
                    capture_output=True, text=True)
                if field is None:
                    self.assertNotEqual(result.returncode, 0, result.stdout)
                    self.assertIn("ZIRTA_PACKAGE_MAINTAINER", result.stderr)
                    continue
                self.assertEqual(result.returncode, 0, result.stderr)
                with open(os.path.join(build, "CPackConfig.cmake"), encoding="utf-8") as f:
                    self.assertIn('set(CPACK_DEBIAN_PACKAGE_MAINTAINER "%s")' % field, f.read())

    def test_default_is_well_formed(self):
        build = tempfile.mkdtemp(prefix="zirta-maintainer-")
        self.addCleanup(shutil.rmtree, build, True)
        run(["cmake", "-S", SOURCE_DIR, "-B", build, "-DZIRTA_BUILD_TESTS=OFF"])
        with open(os.path.join(build, "CPackConfig.cmake"), encoding="utf-8") as f:
            match = re.search(r'set\(CPACK_DEBIAN_PACKAGE_MAINTAINER "([^"]*)"\)', f.read())
        self.assertTrue(match)
        self.assertRegex(match.group(1), r"^[^<>]+ <[^<>@\s]+@[^<>@\s.]+(\.[^<>@\s.]+)+>$")
        self.assertNotRegex(match.group(1), r"@(localhost|localdomain)>")


# ---------------------------------------------------------------------------

STAND_IN = """#!/bin/sh
# Stands in for the program: says where it was started and with what.
{ pwd; for a in "$@"; do printf '%s\\n' "$a"; done; } > "$ZIRTA_TEST_REPORT"
"""


class LauncherTest(unittest.TestCase):
    """The launcher's own rules, with a stand-in for the program."""

    @classmethod
    def setUpClass(cls):
        cls.root = _package.unpack()

    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="zirta-launcher-")
        self.addCleanup(shutil.rmtree, self.scratch, True)
        self.home = self.make_home("установка")
        self.data = os.path.join(self.scratch, "данные с пробелами")
        self.work = os.path.join(self.data, "zirta-tv")
        self.report = os.path.join(self.scratch, "report")

    def make_home(self, name):
        """An installed tree of its own under scratch/name, the program a
        stand-in; its program directory."""
        top = os.path.join(self.scratch, name)
        for part in (PROGRAM_DIR, DATA_DIR):
            shutil.copytree(os.path.join(self.root, part), os.path.join(top, part), symlinks=True)
        home = os.path.join(top, PROGRAM_DIR)
        write(os.path.join(home, "zirta-tv"), STAND_IN.encode())
        os.chmod(os.path.join(home, "zirta-tv"), 0o755)
        return home

    def launch(self, *args, home=None, expect=0, before_exec=None, **env_changes):
        """Runs the launcher; before_exec, when given, runs in the launcher's
        own process (its pid is the launcher's) just before it starts."""
        env = dict(os.environ, ZIRTA_TV_HOME=home or self.home, XDG_DATA_HOME=self.data,
                   ZIRTA_TEST_REPORT=self.report, HOME=os.path.join(self.scratch, "дом"))
        for name, value in env_changes.items():
            if value is None:
                env.pop(name, None)
            else:
                env[name] = value
        if os.path.exists(self.report):
            os.remove(self.report)
        result = subprocess.run([os.path.join(self.root, LAUNCHER)] + list(args), env=env,
                                cwd=self.scratch, capture_output=True, text=True,
                                preexec_fn=before_exec)
        self.assertEqual(result.returncode, expect, result.stderr)
        return result

    def started_in(self):
        with open(self.report, encoding="utf-8") as f:
            return f.read().splitlines()

    def stats(self):
        return {name: os.lstat(os.path.join(self.work, name)) for name in OWN_FILES + ["js000000.js"]}

    def assert_own_files_from(self, home):
        for name in OWN_FILES:
            with self.subTest(name=name):
                path = os.path.join(self.work, name)
                self.assertFalse(os.path.islink(path))
                self.assertEqual(read(path), read(os.path.join(home, name)))
        link = os.path.join(self.work, "js000000.js")
        self.assertEqual(os.readlink(link), os.path.join(home, "js000000.js"))
        self.assertEqual(read(link), read(os.path.join(home, "js000000.js")))
        with open(os.path.join(self.work, ".installed"), encoding="utf-8") as f:
            self.assertEqual(f.readline().rstrip("\n"), home)
        # Nothing half-written is left behind.
        leftovers = [p for p in tree_files(self.work) if ".new." in p]
        self.assertEqual(leftovers, [])

    def plant_user_files(self):
        for name, data in USER_FILES.items():
            write(os.path.join(self.work, name), data)

    def assert_user_files_untouched(self):
        for name, data in USER_FILES.items():
            with self.subTest(user_file=name):
                self.assertEqual(read(os.path.join(self.work, name)), data)

    def test_first_start_fills_the_user_directory_and_starts_the_program_there(self):
        installed = tree_snapshot(os.path.dirname(os.path.dirname(os.path.dirname(self.home))))
        self.launch("--first", "два слова")
        self.assert_own_files_from(self.home)
        self.assertEqual(self.started_in(), [self.work, "--first", "два слова"])
        # The caches never go to the installed tree.
        self.assertEqual(tree_snapshot(os.path.dirname(os.path.dirname(os.path.dirname(self.home)))), installed)

    def test_user_directory_follows_the_xdg_rules(self):
        home_dir = os.path.join(self.scratch, "дом")
        cases = [
            (self.data, os.path.join(self.data, "zirta-tv")),
            (self.data + "/", os.path.join(self.data, "zirta-tv")),
            (None, os.path.join(home_dir, ".local/share/zirta-tv")),
            ("", os.path.join(home_dir, ".local/share/zirta-tv")),
            # Relative values are invalid and ignored.
            ("relative/data", os.path.join(home_dir, ".local/share/zirta-tv")),
        ]
        for value, expected in cases:
            with self.subTest(XDG_DATA_HOME=value):
                self.launch(XDG_DATA_HOME=value)
                self.assertEqual(self.started_in(), [expected])
                self.assertTrue(os.path.isfile(os.path.join(expected, "skrol.jpg")))
        self.assertFalse(os.path.exists(os.path.join(self.scratch, "relative")))

    def test_update_refreshes_the_programs_files_and_keeps_the_users(self):
        self.launch()
        self.plant_user_files()
        # Written through the program directory's links, into the data
        # directory, as a package update replaces them.
        write(os.path.join(self.home, "skrol.jpg"), solid_bmp(4, 4, (1, 2, 3)))
        write(os.path.join(self.home, "Dark Soft.rss"), b"; skin of the new version\r\n")
        self.launch()
        self.assert_own_files_from(self.home)
        self.assert_user_files_untouched()
        self.assertEqual(self.started_in(), [self.work])

    def test_update_of_the_player_script_alone_is_noticed(self):
        self.launch()
        before = self.stats()
        write(os.path.join(self.home, "js000000.js"), b"// the new version's player script\n")
        self.launch()
        after = self.stats()
        # The copies are made again (new files, renamed into place).
        self.assertNotEqual(before["skrol.jpg"].st_ino, after["skrol.jpg"].st_ino)
        self.assertEqual(read(os.path.join(self.work, "js000000.js")),
                         b"// the new version's player script\n")

    def test_unchanged_install_copies_nothing(self):
        self.launch()
        before = self.stats()
        self.launch()
        after = self.stats()
        for name in before:
            with self.subTest(name=name):
                self.assertEqual((before[name].st_ino, before[name].st_mtime_ns),
                                 (after[name].st_ino, after[name].st_mtime_ns))

    def test_missing_or_broken_copies_come_back_without_an_update(self):
        self.launch()
        self.plant_user_files()
        os.remove(os.path.join(self.work, "лого.jpg"))
        os.remove(os.path.join(self.work, "img/фон.jpg"))
        link = os.path.join(self.work, "js000000.js")
        os.remove(link)
        os.symlink(os.path.join(self.scratch, "nowhere.js"), link)
        self.launch()
        self.assert_own_files_from(self.home)
        self.assert_user_files_untouched()

    def test_directory_of_the_opt_layout_is_refreshed(self):
        """What the /opt packages' launcher made, after the update removed
        /opt/zirta-tv: a stamp naming it, copies of its (older) files and a
        link into it that now leads nowhere."""
        old_home = os.path.join(self.scratch, OLD_PROGRAM_DIR)
        for name in OWN_FILES + ["js000000.js"]:
            write(os.path.join(old_home, name), ("%s of the /opt package" % name).encode())
        make_opt_layout_user_directory(self.work, old_home)
        self.plant_user_files()
        shutil.rmtree(os.path.dirname(old_home))
        self.launch()
        self.assert_own_files_from(self.home)
        self.assert_user_files_untouched()
        self.assertEqual(self.started_in(), [self.work])

    def test_moved_install_is_followed(self):
        self.launch()
        moved = self.make_home("новое место")
        self.launch(home=moved)
        self.assert_own_files_from(moved)

    def test_broken_install_or_user_directory_is_refused_before_anything_runs(self):
        blocker = os.path.join(self.scratch, "a file, not a directory")
        write(blocker, b"")
        cases = [
            ("program missing", "zirta-tv", None),
            ("picture missing", "img/фон.jpg", None),
            ("player script missing", "js000000.js", None),
            ("skin missing", "Dark Soft.rss", None),
            # The program directory's link stays; what it leads to is gone.
            ("data file missing", "../../share/zirta-tv/skrol.jpg", None),
            ("user directory cannot be made", None, blocker),
        ]
        for what, remove, data in cases:
            with self.subTest(what):
                home = self.make_home("сломанная установка")
                if remove:
                    os.remove(os.path.join(home, remove))
                result = self.launch(home=home, expect=1, XDG_DATA_HOME=data or self.data)
                self.assertIn("zirta-tv:", result.stderr)
                self.assertFalse(os.path.exists(self.report), "the program was started")
                if remove:
                    self.assertFalse(os.path.exists(self.work))
                shutil.rmtree(os.path.join(self.scratch, "сломанная установка"))

    def make_private_work(self):
        for directory in (self.work, os.path.join(self.work, "img")):
            os.makedirs(directory, exist_ok=True)
            os.chmod(directory, 0o700)

    def test_links_planted_at_temporary_names_are_not_written_through(self):
        """Links at every name the launcher once wrote its copies to (the
        file's name, ".new." and its pid) must not lead it to write into
        the file they point at."""
        victim = os.path.join(self.scratch, "чужой файл")
        write(victim, b"not the launcher's to write")
        self.make_private_work()
        planted = [os.path.join(self.work, name)
                   for name in OWN_FILES + ["js000000.js", ".installed"]]

        def plant():
            for name in planted:
                os.symlink(victim, "%s.new.%d" % (name, os.getpid()))

        self.launch(before_exec=plant)
        self.assertEqual(read(victim), b"not the launcher's to write")
        links = [p for p in tree_files(self.work) if ".new." in p]
        self.assertEqual(len(links), len(planted), links)
        for link in links:
            self.assertEqual(os.readlink(os.path.join(self.work, link)), victim)
            os.remove(os.path.join(self.work, link))
        self.assert_own_files_from(self.home)
        self.assertEqual(self.started_in(), [self.work])

    def test_user_directory_others_could_write_in_is_refused(self):
        elsewhere = os.path.join(self.scratch, "в другом месте")
        cases = [
            ("", "owned by another user"),
            ("", "writable by its group"),
            ("", "writable by everyone"),
            ("", "a link"),
            ("img", "owned by another user"),
            ("img", "writable by everyone"),
            ("img", "a link"),
        ]
        for where, what in cases:
            with self.subTest(directory=where or ".", what=what):
                if os.path.islink(self.work):
                    os.remove(self.work)
                shutil.rmtree(self.work, ignore_errors=True)
                shutil.rmtree(elsewhere, ignore_errors=True)
                self.make_private_work()
                os.makedirs(elsewhere, mode=0o700)
                directory = os.path.join(self.work, where) if where else self.work
                if what == "owned by another user":
                    os.chown(directory, 65534, 65534)
                elif what == "writable by its group":
                    os.chmod(directory, 0o770)
                elif what == "writable by everyone":
                    os.chmod(directory, 0o1777)
                else:
                    shutil.rmtree(directory)
                    os.symlink(elsewhere, directory)
                result = self.launch(expect=1)
                self.assertIn("zirta-tv: %s" % directory, result.stderr)
                self.assertFalse(os.path.exists(self.report), "the program was started")
                self.assertEqual(tree_files(elsewhere), {})
                written = [p for p in tree_files(self.work) if not os.path.islink(os.path.join(self.work, p))]
                self.assertEqual(written, [])

    def test_relative_program_directory_is_made_absolute(self):
        self.launch(home=os.path.relpath(self.home, self.scratch))
        self.assert_own_files_from(self.home)


# ---------------------------------------------------------------------------

CHANNEL_PAGE_COLOUR = (10, 200, 30)
# The player script puts a notice of this colour in place of a flash player.
NOTICE_COLOUR = (20, 20, 20)
NOTICE_POINT = (5 + 10, 8 + 10)   # inside the notice's padding, clear of its text
# Below the start page's text, on its background; a page the program could
# not reach shows the browser's white error page there instead.
START_PAGE_POINT = (500, 320)
START_PAGE_COLOUR = BACKGROUND
# The strip picture of the /opt package, older than the project's.
OLD_STRIP_COLOUR = (200, 30, 140)
# The first catalogue page is held back this long, so the window appears
# well after the start: the desktop's feedback must show meanwhile.
FIRST_PAGE_DELAY = 6


def flash_player_line():
    """A flash player on a green page: the player script turns the player
    into its dark notice, so a dark box on green shows the script ran."""
    r, g, b = CHANNEL_PAGE_COLOUR
    return ('<style>body{background:rgb(%d,%d,%d)}</style>'
            '<embed type="application/x-shockwave-flash" src="http://tv.example/player.swf"'
            ' width="300" height="150">' % (r, g, b)).encode()


# Starts a desktop entry as a GTK desktop's menu does: a GDK launch context
# gives the program a start-up id, and announces the start, only when the
# entry asks for start-up notification. Reports the program's pid and id on
# the descriptor it is given, then waits for the program and reports its exit
# status; the program's own output goes where this script's does.
MENU_LAUNCHER = r"""
import json, os, sys
import gi
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, Gio, GLib
report = os.fdopen(int(sys.argv[2]), "w")
os.set_inheritable(report.fileno(), False)
Gdk.init([])
display = Gdk.Display.get_default()
if display is None:
    sys.exit("no display")
context = display.get_app_launch_context()
started = {}
context.connect("launched", lambda ctx, info, data: started.update(data.unpack()))
pids = []
Gio.DesktopAppInfo.new_from_filename(sys.argv[1]).launch_uris_as_manager(
    [], context, GLib.SpawnFlags.SEARCH_PATH | GLib.SpawnFlags.DO_NOT_REAP_CHILD,
    None, None, lambda info, pid, *rest: pids.append(pid), None)
display.flush()
print(json.dumps({"pid": pids[0], "startup_id": started.get("startup-notification-id")}), file=report, flush=True)
_, status = os.waitpid(pids[0], 0)
print(json.dumps({"exit": os.waitstatus_to_exitcode(status)}), file=report, flush=True)
"""


class MenuStart:
    """The program started from its menu entry through MENU_LAUNCHER."""

    def __init__(self, desktop, entry, env, log_path):
        self.desktop = desktop
        self.log_path = log_path
        self._lines = queue.Queue()
        python = require_gi_python("python3-gi and gir1.2-gtk-3.0 are", ("Gdk", "3.0"), ("Gio", "2.0"))
        read_end, write_end = os.pipe()
        with open(log_path, "wb") as log:
            self._process = subprocess.Popen([python, "-c", MENU_LAUNCHER, entry, str(write_end)],
                                             env=desktop.env(env), stdin=subprocess.DEVNULL, stdout=log,
                                             stderr=subprocess.STDOUT, pass_fds=(write_end,))
        os.close(write_end)
        threading.Thread(target=self._read, args=(read_end,), daemon=True).start()
        first = self._next("the launch")
        self.pid = first["pid"]
        self.startup_id = first["startup_id"]

    def _read(self, fd):
        with os.fdopen(fd) as reports:
            for line in reports:
                self._lines.put(json.loads(line))
        self._lines.put(None)

    def _next(self, what, timeout=WAIT_TIMEOUT):
        try:
            line = self._lines.get(timeout=timeout)
        except queue.Empty:
            line = None
        if line is None:
            raise DesktopError("the menu launcher did not report %s:\n%s" % (what, self.log()))
        return line

    def log(self):
        with open(self.log_path, errors="replace") as f:
            return f.read()

    def window(self):
        return Window(self.desktop, wait_for(lambda: self.desktop.find_window(TITLE, self.pid),
                                             what="the program's window"))

    def wait_exit(self):
        return self._next("the program's exit")["exit"]

    def stop(self):
        if self._process.poll() is None:
            try:
                os.kill(self.pid, 9)
            except ProcessLookupError:
                pass
            self._process.wait(WAIT_TIMEOUT)


class StartupMessages:
    """The start-up notification messages broadcast on the X root window
    (_NET_STARTUP_INFO), as the desktop's launch feedback reads them."""

    class ClientMessage(ctypes.Structure):
        class Data(ctypes.Union):
            _fields_ = [("b", ctypes.c_ubyte * 20), ("l", ctypes.c_long * 5)]

        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                    ("message_type", ctypes.c_ulong), ("format", ctypes.c_int), ("data", Data)]

    CLIENT_MESSAGE = 33
    PROPERTY_CHANGE_MASK = 1 << 22

    def __init__(self, display):
        x11 = self.x11 = ctypes.CDLL("libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XPending.argtypes = [ctypes.c_void_p]
        x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        x11.XConnectionNumber.argtypes = [ctypes.c_void_p]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.connection = x11.XOpenDisplay(display.encode())
        if not self.connection:
            raise DesktopError("cannot open display %s" % display)
        self.begin = x11.XInternAtom(self.connection, b"_NET_STARTUP_INFO_BEGIN", 0)
        self.more = x11.XInternAtom(self.connection, b"_NET_STARTUP_INFO", 0)
        x11.XSelectInput(self.connection, x11.XDefaultRootWindow(self.connection), self.PROPERTY_CHANGE_MASK)
        x11.XSync(self.connection, 0)
        self.messages = []
        self._lock = threading.Lock()
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._listen, daemon=True)
        self._thread.start()

    def _listen(self):
        fd = self.x11.XConnectionNumber(self.connection)
        event = (ctypes.c_long * 24)()
        partial = {}
        while not self._stop.is_set():
            select.select([fd], [], [], 0.1)
            while self.x11.XPending(self.connection) > 0:
                self.x11.XNextEvent(self.connection, event)
                message = ctypes.cast(event, ctypes.POINTER(self.ClientMessage)).contents
                if message.type != self.CLIENT_MESSAGE or message.message_type not in (self.begin, self.more):
                    continue
                # A message comes in pieces of 20 bytes from its sender's
                # window, the first marked BEGIN, the last holding a zero byte.
                if message.message_type == self.begin:
                    partial[message.window] = b""
                text = partial.get(message.window, b"") + bytes(message.data.b)
                if b"\0" in text:
                    partial.pop(message.window, None)
                    with self._lock:
                        self.messages.append(parse_startup_message(text.split(b"\0")[0].decode("utf-8")))
                else:
                    partial[message.window] = text

    def seen(self):
        with self._lock:
            return list(self.messages)

    def stop(self):
        self._stop.set()
        self._thread.join(10)
        self.x11.XCloseDisplay(self.connection)


def parse_startup_message(text):
    """("new", {"ID": ..., ...}) from 'new: ID="..." NAME=...'."""
    kind, _, rest = text.partition(":")
    fields = {}
    i = 0
    while i < len(rest):
        while i < len(rest) and rest[i] == " ":
            i += 1
        equals = rest.find("=", i)
        if equals < 0:
            break
        key = rest[i:equals]
        i = equals + 1
        value = []
        quoted = False
        while i < len(rest) and (quoted or rest[i] != " "):
            if rest[i] == '"':
                quoted = not quoted
            elif rest[i] == "\\" and i + 1 < len(rest):
                i += 1
                value.append(rest[i])
            else:
                value.append(rest[i])
            i += 1
        fields[key] = "".join(value)
    return kind.strip(), fields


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

    def test_new_users_first_start_from_the_menu(self):
        self.dpkg("--install", _package.deb)
        installed = self.system_files()
        self.serve_flash_channel()
        self.site.override(url=self.site.catalogue_url(0), delay=FIRST_PAGE_DELAY)
        # The pointer rests on the bare desktop, where the feedback shows.
        self.desktop.move(2, 2)
        idle_pointer = wait_for(lambda: cursor_image(self.desktop.display), what="the pointer")
        messages = StartupMessages(self.desktop.display)
        self.addCleanup(messages.stop)

        start = MenuStart(self.desktop, os.path.join(self.root, DESKTOP_ENTRY), self.program_env(),
                          os.path.join(self.scratch, "menu-start.log"))
        self.started.append(start)
        self.assertTrue(start.startup_id, "the launch carried no start-up id")

        # Feedback first: the pointer shows the start while there is no window.
        def busy_without_window():
            changed = cursor_image(self.desktop.display)[4] != idle_pointer[4]
            return changed and self.desktop.find_window(TITLE) is None
        wait_for(busy_without_window, what="the desktop's start-up feedback before the window")

        window = start.window()
        # The window ends the start-up: GTK tells the desktop when it maps.
        def removed():
            return [m for m in messages.seen() if m[0] == "remove" and m[1].get("ID") == start.startup_id]
        wait_for(removed, what="the program's start-up 'remove' message")
        kinds = [m[0] for m in messages.seen() if m[1].get("ID") == start.startup_id]
        self.assertEqual(kinds[0], "new", kinds)
        wait_for(lambda: cursor_image(self.desktop.display)[4] == idle_pointer[4],
                 what="the pointer back as it was")
        classes = re.findall(r'"([^"]*)"', window.prop("WM_CLASS"))
        self.assertIn(desktop_entry(os.path.join(self.root, DESKTOP_ENTRY))["StartupWMClass"], classes)

        # A new user's directory, filled from the installed package.
        self.assert_own_files_installed()
        self.wait_file("vexo.txt")
        thumbnails = os.path.join(self.work, "img")
        wait_for(lambda: any(re.fullmatch(r"\d+\.jpg", n) for n in os.listdir(thumbnails)),
                 what="a thumbnail in the user's directory")
        self.wait_client_pixel(window, START_PAGE_POINT, START_PAGE_COLOUR)
        self.play_first_channel(window)

        self.desktop.close(window.id)
        self.assertEqual(start.wait_exit(), 0, start.log())
        self.assertEqual(self.system_files(), installed, "the program wrote into its installation")

    def build_opt_layout_package(self):
        """A package as they were before the FHS layout: everything the
        program reads in /opt/zirta-tv, an older strip picture, the menu entry
        under the program's name, a lower version. Its launcher's text does
        not matter here: the update replaces it, and the user's directory it
        made is written by make_opt_layout_user_directory."""
        unpacked = _package.unpack()
        stage = os.path.join(self.scratch, "opt-package")
        old_home = os.path.join(stage, OLD_PROGRAM_DIR)
        shutil.copytree(os.path.join(unpacked, DATA_DIR), old_home)
        for name in ("zirta-tv", "SkinFeature.so"):
            shutil.copy2(os.path.join(unpacked, PROGRAM_DIR, name), os.path.join(old_home, name))
        write(os.path.join(old_home, "skrol.jpg"), solid_bmp(315, 2800, OLD_STRIP_COLOUR))
        for path in [LAUNCHER] + list(ICONS.values()):
            os.makedirs(os.path.dirname(os.path.join(stage, path)), exist_ok=True)
            shutil.copy2(os.path.join(unpacked, path), os.path.join(stage, path))
        write(os.path.join(stage, OLD_DESKTOP_ENTRY),
              ("[Desktop Entry]\nType=Application\nName=%s\nExec=zirta-tv\nIcon=zirta-tv\n" % TITLE).encode())
        fields = control_fields(_package.deb)
        write(os.path.join(stage, "DEBIAN/control"), (
            "Package: zirta-tv\nVersion: %s~opt\nArchitecture: %s\n"
            "Maintainer: Zirta TV maintainers <zirta-tv@localhost>\n"
            "Description: viewer for internet TV channels (%s)\n an earlier package\n"
            % (fields["Version"], fields["Architecture"], TITLE)).encode())
        for directory, dirs, _ in os.walk(stage):
            os.chmod(directory, 0o755)
        deb = os.path.join(self.scratch, "zirta-tv-opt.deb")
        run(["dpkg-deb", "--root-owner-group", "--build", stage, deb])
        return deb

    def test_upgrade_from_the_opt_layout_keeps_the_users_directory_and_removal_leaves_nothing(self):
        self.dpkg("--install", self.build_opt_layout_package())
        old_home = os.path.join(self.root, OLD_PROGRAM_DIR)
        self.assertTrue(os.path.isfile(os.path.join(old_home, "zirta-tv")))
        make_opt_layout_user_directory(self.work, old_home)
        for name, data in USER_FILES.items():
            write(os.path.join(self.work, name), data)

        self.dpkg("--install", _package.deb)
        self.assertEqual(self.dpkg("--status", "zirta-tv").count("Version: %s\n" % project_version()), 1)
        self.assertFalse(os.path.lexists(os.path.join(self.root, "opt")))
        self.assertFalse(os.path.lexists(os.path.join(self.root, OLD_DESKTOP_ENTRY)))
        self.assertEqual(self.stray_files(), [])
        installed = self.system_files()

        self.serve_flash_channel()
        # No thumbnails this time, so the worker leaves the planted one alone.
        self.site.override(prefix="http://img.%s/thumbs/" % self.site.host, status=404)
        app = self.desktop.start_program(os.path.join(self.root, LAUNCHER), self.elsewhere,
                                         env=self.program_env())
        self.started.append(app)
        window = app.window()
        # The old directory now follows the new layout: fresh copies (the
        # older strip picture is gone), and the link into /opt made again.
        self.assert_own_files_installed()
        self.assertNotEqual(read(os.path.join(self.work, "skrol.jpg")), solid_bmp(315, 2800, OLD_STRIP_COLOUR))
        self.wait_client_pixel(window, START_PAGE_POINT, START_PAGE_COLOUR)
        for name in ("vexoTV.txt", "TV.htm", "img/3.jpg", "заметки.txt"):
            with self.subTest(user_file=name):
                self.assertEqual(read(os.path.join(self.work, name)), USER_FILES[name])
        self.play_first_channel(window)
        self.desktop.close(window.id)
        self.assertEqual(app.wait_exit(), 0, app.log())
        self.assertEqual(self.system_files(), installed, "the program wrote into its installation")

        self.dpkg("--purge", "zirta-tv")
        self.assertEqual(sorted(self.system_files()), [])
        # The user's own files are the user's: removal never reaches them.
        self.assertEqual(read(os.path.join(self.work, "заметки.txt")), USER_FILES["заметки.txt"])


if __name__ == "__main__":
    unittest.main()
