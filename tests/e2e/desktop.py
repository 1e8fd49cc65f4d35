# SPDX-License-Identifier: GPL-3.0-or-later
"""The end-to-end tests' shared names in one place, for test files that
still import them from here: the virtual desktop (virtual_desktop), the
window's layout and what the tests build (layout), and the test bases
(bases). New code imports from those modules."""

from bases import *  # noqa: F401,F403
from layout import *  # noqa: F401,F403
from virtual_desktop import *  # noqa: F401,F403
