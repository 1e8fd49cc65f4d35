# SPDX-License-Identifier: GPL-3.0-or-later
"""The Debian package's contents, judged as Debian judges a package:
lintian, desktop-file-validate and appstreamcli, the copyright file, the
changelog and the manual page; and the maintainer setting the package's
control fields come from."""
import gzip
import os
import re
import shutil
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

from debian_package import (APP_ID, CHANGELOG, COPYRIGHT, DATA_DIR, DESKTOP_ENTRY, ICONS, LAUNCHER,
                            LINTIAN_OVERRIDES, MANUAL, METAINFO, PROGRAM_DIR, build_package,
                            cache_value, control_fields, desktop_entry, package, project_version,
                            read, remove_package, run, tree_snapshot, write)
from fixture import SOURCE_DIR
from virtual_desktop import BUILD_DIR, TITLE

DEBIAN_COMMON_GPL3 = "/usr/share/common-licenses/GPL-3"

setUpModule = build_package
tearDownModule = remove_package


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


class PackageContentsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = package().unpack()

    def path(self, name):
        return os.path.join(self.root, name)

    def test_control_fields(self):
        fields = control_fields(package().deb)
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
        for group in control_fields(package().deb).get("Depends", "").split(","):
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
        control = os.path.join(package().scratch, "control-members")
        shutil.rmtree(control, ignore_errors=True)
        run(["dpkg-deb", "--control", package().deb, control])
        self.assertEqual(sorted(os.listdir(control)), ["control", "md5sums"])

    def test_package_holds_exactly_the_fhs_layout(self):
        files = package_listing(package().deb)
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
        self.assertEqual(layout(package().stage), layout(self.root))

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
        result = subprocess.run(["lintian", "--display-info", "--fail-on", "error,warning", package().deb],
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
        plain = os.path.join(package().scratch, "changelog")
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


if __name__ == "__main__":
    unittest.main()
