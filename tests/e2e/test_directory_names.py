# SPDX-License-Identifier: GPL-3.0-or-later
"""The program works from any directory the file system allows, also where
the name holds letters the program's code page has not (Latin accents, CJK,
emoji): its home and category pages, the player page of a channel, the
pictures, the caches and the skin library beside it are all found."""
import os
import shutil
import unittest

from bases import ProgramTest
from layout import BUTTON_PLACES, CATEGORY_PAGES, make_program_dir
from test_skin import RECORDING_SKIN, SKIN_CALLS

# A channel's player that paints the whole browser in one colour.
PLAYER_COLOUR = (10, 200, 30)
PLAYER_LINE = ('<div style="position:fixed;left:0;top:0;right:0;bottom:0;background:rgb(%d,%d,%d)">'
               '</div><!-- "application/x-shockwave-flash" -->' % PLAYER_COLOUR).encode()

NAMES = [
    # program directory, working directory (None: the program directory)
    (os.path.join("Téléchargements", "视频 🎬"), None),
    ("Ελληνικά ñ", os.path.join("Téléchargements", "cache ✓")),
    ("программа", "漢字のフォルダ"),
]


class DirectoryNameTest(ProgramTest):
    def test_pages_player_pictures_and_skin_from_any_directory_name(self):
        channel = self.site.channels(0)[2]
        self.site.override(url=channel[1], body=b"<html>\r\n" + PLAYER_LINE + b"\r\n</html>\r\n")
        for program_name, work_name in NAMES:
            with self.subTest(program=program_name, work=work_name):
                program_dir = make_program_dir(self.scratch, program_name)
                shutil.copy(RECORDING_SKIN, os.path.join(program_dir, "SkinFeature.so"))
                cwd = os.path.join(self.scratch, work_name) if work_name else program_dir
                os.makedirs(cwd, exist_ok=True)
                log = os.path.join(self.scratch, "skin-%d.log" % len(self.apps))
                os.environ["ZIRTA_SKIN_LOG"] = log
                try:
                    app, window = self.start(program_dir=program_dir, cwd=cwd)
                finally:
                    del os.environ["ZIRTA_SKIN_LOG"]
                # The home page and a category page, from the program directory.
                self.wait_page(window, CATEGORY_PAGES[0][3])
                button, _, title, colour = CATEGORY_PAGES[4]
                self.click_client(window, *self.button_point(button))
                window.wait_title(title)
                self.wait_page(window, colour)
                # A channel's player page, written and shown in the working
                # directory.
                self.click_title(window, 2)
                window.wait_title(channel[0])
                self.wait_page(window, PLAYER_COLOUR)
                self.assertTrue(os.path.exists(os.path.join(cwd, "TV.htm")))
                self.assertTrue(os.path.exists(os.path.join(cwd, "vexo.txt")))
                self.close_and_expect_zero(app, window)
                with open(log, encoding="utf-8") as f:
                    calls = f.read().splitlines()
                self.assertEqual(len(calls), len(SKIN_CALLS), calls)
                for call, pattern in zip(calls, SKIN_CALLS):
                    self.assertRegex(call, pattern)

    @staticmethod
    def button_point(number):
        x, y = BUTTON_PLACES[number]
        return x + 35, y + 12


if __name__ == "__main__":
    unittest.main()
