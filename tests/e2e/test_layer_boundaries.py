# SPDX-License-Identifier: GPL-3.0-or-later
"""The include check that runs with every build (tools/check_boundaries.sh):
the tree as it stands passes, and each kind of crossing it exists for is
refused, shown on a small tree of one offending file."""
import os
import subprocess
import tempfile
import unittest

from fixture import SOURCE_DIR

CHECK = os.path.join(SOURCE_DIR, "tools", "check_boundaries.sh")


def run_check(root):
    return subprocess.run(["sh", CHECK, root], capture_output=True, text=True)


class LayerBoundariesTest(unittest.TestCase):
    def test_the_tree_as_it_stands_passes(self):
        result = run_check(SOURCE_DIR)
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_each_crossing_is_refused(self):
        cases = [
            ("core includes a wing's inner header", "app/Main.cpp", '#include "platform/system/Download.h"'),
            ("core includes a library", "catalogue/Catalogue.cpp", "#include <curl/curl.h>"),
            ("pictures include GTK", "platform/pictures/Jpeg.cpp", "#include <gtk/gtk.h>"),
            ("pictures lean on the window", "platform/pictures/Pictures.cpp", '#include "platform/gui/Gui.h"'),
            ("the system wing leans on the window", "platform/system/MainLoop.cpp",
             '#include "platform/gui/BusyPointer.h"'),
            ("the window includes WebKit", "platform/gui/Gui.cpp", "#include <webkit2/webkit2.h>"),
            ("the web view includes libjpeg", "platform/web/WebView.cpp", "#include <jpeglib.h>"),
            ("platform includes the core", "platform/web/WebView.cpp", '#include "app/AppState.h"'),
            ("the core includes the shell beyond its state", "player/PlayChannel.cpp", '#include "app/EventLoop.h"'),
        ]
        for name, path, line in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                os.makedirs(os.path.join(root, os.path.dirname(path)))
                with open(os.path.join(root, path), "w") as f:
                    f.write(line + "\n")
                result = run_check(root)
                self.assertNotEqual(result.returncode, 0, name)
                self.assertIn(path, result.stderr)

        # The faces and a wing's allowed neighbours pass.
        with tempfile.TemporaryDirectory() as root:
            for path, line in [("app/Main.cpp", '#include "platform/system/System.h"'),
                               ("platform/web/WebView.cpp", '#include "platform/gui/GuiInternal.h"'),
                               ("platform/gui/Gui.cpp", "#include <gtk/gtk.h>")]:
                os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
                with open(os.path.join(root, path), "w") as f:
                    f.write(line + "\n")
            result = run_check(root)
            self.assertEqual(result.returncode, 0, result.stderr)


if __name__ == "__main__":
    unittest.main()
