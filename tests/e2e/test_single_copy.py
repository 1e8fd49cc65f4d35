# SPDX-License-Identifier: GPL-3.0-or-later
"""One running copy per working directory: a second start there hands over
to the first, which comes forward, and ends with status 0 (also while the
first is still fetching its catalogue, before its window exists); a copy
that was killed blocks no later start; copies in different working
directories run side by side."""
import os
import signal
import subprocess

from bases import ProgramTest
from layout import make_program_dir, write_pictures
from virtual_desktop import wait_for


class SingleCopyTest(ProgramTest):
    def start_again(self, program_dir, cwd=None, env=None):
        app = self.desktop.start_program(os.path.join(program_dir, "zirta-tv"), cwd or program_dir,
                                         env=env or self.site.env())
        self.apps.append(app)
        return app

    def windows(self):
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "zirta-tv"],
                             env=self.desktop.env(), capture_output=True, text=True).stdout
        return out.split()

    def catalogue_requests(self):
        return [e for e in self.site.log() if "/ru/tv,channels" in e["url"]]

    def test_a_second_start_hands_over_to_the_first(self):
        program_dir = make_program_dir(self.scratch)
        write_pictures(program_dir)
        # The first copy is still fetching its catalogue when the second
        # comes: it has no window yet.
        self.site.override(url=self.site.catalogue_url(0), delay=3, times=1)
        first = self.start_again(program_dir)
        wait_for(lambda: self.catalogue_requests(), what="the first copy's catalogue request")
        early = self.start_again(program_dir)
        self.assertEqual(early.wait_exit(), 0, early.log())
        window = first.window()
        self.assertEqual(len(self.catalogue_requests()), 1)

        # Hidden away, the first copy comes forward for a later start, which
        # tells the desktop its start-up is over.
        self.desktop.run(["xdotool", "windowminimize", "--sync", str(window.id)])
        wait_for(lambda: str(window.id) not in self.windows(), what="the window to be minimised")
        env = dict(self.site.env(), DESKTOP_STARTUP_ID="zirta-test-start_TIME0")
        late = self.start_again(program_dir, env=env)
        self.assertEqual(late.wait_exit(), 0, late.log())
        wait_for(lambda: str(window.id) in self.windows(), what="the first copy's window to come forward")
        self.assertEqual(self.windows(), [str(window.id)])
        self.assertEqual(len(self.catalogue_requests()), 1)
        self.close_and_expect_zero(first, window)

    def test_a_killed_copy_blocks_no_start_and_other_directories_run_beside(self):
        program_dir = make_program_dir(self.scratch)
        killed, window = self.start(program_dir=program_dir)
        killed.process.send_signal(signal.SIGKILL)
        killed.process.wait()
        wait_for(lambda: not window.exists(), what="the killed copy's window to go")

        again, window = self.start(program_dir=program_dir)
        other_dir = os.path.join(self.scratch, "другая папка")
        os.makedirs(other_dir)
        beside, beside_window = self.start(program_dir=program_dir, cwd=other_dir)
        self.assertEqual(sorted(self.windows()), sorted([str(window.id), str(beside_window.id)]))
        self.close_and_expect_zero(beside, beside_window)
        self.close_and_expect_zero(again, window)
