# SPDX-License-Identifier: GPL-3.0-or-later
"""An upgrade, with dpkg into a throw-away root, from a package of the
earlier /opt layout to this one, the real program started after it, and the
removal, which must leave nothing behind."""
import os
import shutil
import unittest

from debian_package import (DATA_DIR, ICONS, LAUNCHER, OLD_DESKTOP_ENTRY, OLD_PROGRAM_DIR, PROGRAM_DIR,
                            START_PAGE_COLOUR, START_PAGE_POINT, USER_FILES, InstalledPackageTest,
                            build_package, control_fields, make_opt_layout_user_directory, package,
                            project_version, read, remove_package, run, write)
from layout import solid_bmp
from virtual_desktop import TITLE

setUpModule = build_package
tearDownModule = remove_package

# The strip picture of the /opt package, older than the project's.
OLD_STRIP_COLOUR = (200, 30, 140)


class OptLayoutUpgradeTest(InstalledPackageTest):
    def build_opt_layout_package(self):
        """A package as they were before the FHS layout: everything the
        program reads in /opt/zirta-tv, an older strip picture, the menu entry
        under the program's name, a lower version. Its launcher's text does
        not matter here: the update replaces it, and the user's directory it
        made is written by make_opt_layout_user_directory."""
        unpacked = package().unpack()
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
        fields = control_fields(package().deb)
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

        self.dpkg("--install", package().deb)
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
