# SPDX-License-Identifier: GPL-3.0-or-later
"""The launcher's own rules, checked from an unpacked copy of the package
with a stand-in for the program."""
import os
import shutil
import subprocess
import tempfile
import unittest

from debian_package import (DATA_DIR, LAUNCHER, OLD_PROGRAM_DIR, OWN_FILES, PROGRAM_DIR, USER_FILES,
                            build_package, make_opt_layout_user_directory, package, read,
                            remove_package, tree_snapshot, write)
from layout import solid_bmp

setUpModule = build_package
tearDownModule = remove_package


def tree_files(root):
    """{relative path: mode} of every file and link (links to directories
    too) under root."""
    found = {}
    for directory, dirs, names in os.walk(root):
        for name in names + [d for d in dirs if os.path.islink(os.path.join(directory, d))]:
            path = os.path.join(directory, name)
            found[os.path.relpath(path, root)] = os.lstat(path).st_mode
    return found


STAND_IN = """#!/bin/sh
# Stands in for the program: says where it was started and with what.
{ pwd; for a in "$@"; do printf '%s\\n' "$a"; done; } > "$ZIRTA_TEST_REPORT"
"""


# The system's stat, after which the directory named by ZIRTA_TEST_SWAP, the
# first time it is the one looked at, is moved aside and another put in its
# place.
SWAPPING_STAT = """#!/bin/sh
/usr/bin/stat "$@"
status=$?
for last in "$@"; do :; done
if [ "$last" = "$ZIRTA_TEST_SWAP" ] && [ ! -e "$ZIRTA_TEST_SWAP.checked" ]; then
  mv "$ZIRTA_TEST_SWAP" "$ZIRTA_TEST_SWAP.checked"
  mkdir "$ZIRTA_TEST_SWAP"
  chmod 0777 "$ZIRTA_TEST_SWAP"
fi
exit $status
"""


class LauncherTest(unittest.TestCase):
    """The launcher's own rules, with a stand-in for the program."""

    @classmethod
    def setUpClass(cls):
        cls.root = package().unpack()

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

    def test_directory_swapped_in_after_its_check_is_refused(self):
        """Where others may rename things in the data directory, they may
        put a directory of their own (here one everyone may write in) at
        the per-user directory's name just after the launcher checked it:
        nothing is written into it and the program is not started there.
        A stand-in for stat makes the swap right after the first check."""
        os.makedirs(self.data)
        bin_dir = os.path.join(self.scratch, "bin")
        os.makedirs(bin_dir)
        write(os.path.join(bin_dir, "stat"), SWAPPING_STAT.encode())
        os.chmod(os.path.join(bin_dir, "stat"), 0o755)
        result = self.launch(expect=1, PATH=bin_dir + os.pathsep + os.environ["PATH"],
                             ZIRTA_TEST_SWAP=self.work)
        self.assertTrue(os.path.isdir(self.work + ".checked"), "the swap did not happen")
        self.assertIn("writable by other users", result.stderr)
        self.assertFalse(os.path.exists(self.report), "the program was started")
        self.assertEqual(tree_files(self.work), {})

    def test_relative_program_directory_is_made_absolute(self):
        self.launch(home=os.path.relpath(self.home, self.scratch))
        self.assert_own_files_from(self.home)


if __name__ == "__main__":
    unittest.main()
