# SPDX-License-Identifier: GPL-3.0-or-later
"""One Xlib connection of the calling process to an X display, through ctypes
(Python standard library only), for the end-to-end tests and the desktop
benchmarks: the screen, the pointer, windows' places, titles and states, and
(with the XTest extension) the pointer moved and buttons pressed.

Waits poll the screen many times a second; a screenshot through a new
process (`import`) costs a process start and a PPM encoding of the whole
screen each time, which on a busy machine came to a second or more a poll,
and is too coarse to time a repaint. XGetImage is one request on an open
connection.

    display = XDisplay(":5")
    window = display.find_client(pid)           # top-level window of a process
    display.title(window), display.states(window)
    x, y = display.origin(window)               # its client area on the screen
    pixels = display.grab(x, y, 170, 96)        # bytes, R G B per pixel
    display.move(x, y); display.wheel(+1)       # one notch down
"""

import ctypes
import ctypes.util

Window = ctypes.c_ulong
Atom = ctypes.c_ulong
ALL_PLANES = 0xFFFFFFFF
Z_PIXMAP = 2
IS_VIEWABLE = 2


class XImage(ctypes.Structure):
    # The leading fields of Xlib's XImage, as far as the masks; the
    # structure is never built here.
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
                ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong),
                ("blue_mask", ctypes.c_ulong)]


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                ("height", ctypes.c_int), ("border_width", ctypes.c_int), ("depth", ctypes.c_int),
                ("visual", ctypes.c_void_p), ("root", Window), ("class_", ctypes.c_int),
                ("bit_gravity", ctypes.c_int), ("win_gravity", ctypes.c_int),
                ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int),
                ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class CursorImage(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short),
                ("width", ctypes.c_ushort), ("height", ctypes.c_ushort),
                ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                ("cursor_serial", ctypes.c_ulong), ("pixels", ctypes.POINTER(ctypes.c_ulong)),
                ("atom", Atom), ("name", ctypes.c_char_p)]


_libraries = {}
_error_handler = None


def _library(name):
    """The named X library with its functions' types declared, loaded once;
    OSError where it is not installed."""
    if name in _libraries:
        return _libraries[name]
    global _error_handler
    c = ctypes
    if name == "X11":
        x11 = c.CDLL(c.util.find_library("X11") or "libX11.so.6")
        x11.XOpenDisplay.restype = c.c_void_p
        x11.XOpenDisplay.argtypes = [c.c_char_p]
        x11.XCloseDisplay.argtypes = [c.c_void_p]
        x11.XDefaultRootWindow.restype = Window
        x11.XDefaultRootWindow.argtypes = [c.c_void_p]
        x11.XGetImage.restype = c.POINTER(XImage)
        x11.XGetImage.argtypes = [c.c_void_p, Window, c.c_int, c.c_int, c.c_uint, c.c_uint, c.c_ulong, c.c_int]
        x11.XDestroyImage.argtypes = [c.POINTER(XImage)]
        x11.XQueryPointer.argtypes = [c.c_void_p, Window] + [c.c_void_p] * 7
        x11.XGetWindowAttributes.argtypes = [c.c_void_p, Window, c.POINTER(XWindowAttributes)]
        x11.XTranslateCoordinates.argtypes = [c.c_void_p, Window, Window, c.c_int, c.c_int,
                                              c.c_void_p, c.c_void_p, c.c_void_p]
        x11.XInternAtom.restype = Atom
        x11.XInternAtom.argtypes = [c.c_void_p, c.c_char_p, c.c_int]
        x11.XGetAtomName.restype = c.c_void_p
        x11.XGetAtomName.argtypes = [c.c_void_p, Atom]
        x11.XGetWindowProperty.argtypes = [c.c_void_p, Window, Atom, c.c_long, c.c_long, c.c_int, Atom] \
            + [c.c_void_p] * 5
        x11.XFree.argtypes = [c.c_void_p]
        x11.XSync.argtypes = [c.c_void_p, c.c_int]
        x11.XFlush.argtypes = [c.c_void_p]
        # Xlib's own handler ends the process on an error such as a window
        # that is gone; this one lets the call that met it return its failure.
        handler_type = c.CFUNCTYPE(c.c_int, c.c_void_p, c.c_void_p)
        _error_handler = handler_type(lambda display, event: 0)
        x11.XSetErrorHandler.argtypes = [handler_type]
        x11.XSetErrorHandler.restype = c.c_void_p
        x11.XSetErrorHandler(_error_handler)
        _libraries[name] = x11
    elif name == "Xtst":
        xtst = c.CDLL(c.util.find_library("Xtst") or "libXtst.so.6")
        xtst.XTestFakeButtonEvent.argtypes = [c.c_void_p, c.c_uint, c.c_int, c.c_ulong]
        xtst.XTestFakeMotionEvent.argtypes = [c.c_void_p, c.c_int, c.c_int, c.c_int, c.c_ulong]
        _libraries[name] = xtst
    elif name == "Xfixes":
        xfixes = c.CDLL(c.util.find_library("Xfixes") or "libXfixes.so.3")
        xfixes.XFixesGetCursorImage.restype = c.POINTER(CursorImage)
        xfixes.XFixesGetCursorImage.argtypes = [c.c_void_p]
        _libraries[name] = xfixes
    return _libraries[name]


class XDisplayError(RuntimeError):
    pass


class XDisplay:
    def __init__(self, display):
        self._x11 = _library("X11")
        self._connection = self._x11.XOpenDisplay(display.encode())
        if not self._connection:
            raise XDisplayError("cannot open display %s" % display)
        self.root = self._x11.XDefaultRootWindow(self._connection)

    def close(self):
        if self._connection:
            self._x11.XCloseDisplay(self._connection)
            self._connection = None

    # --- Windows

    def _atom(self, name):
        return self._x11.XInternAtom(self._connection, name.encode(), False)

    def _property(self, window_id, name, type_name):
        """(format, bytes) of a window's property of that type; (0, b"")
        when it has none; None when the window is gone."""
        c = ctypes
        actual, form, count, after, data = c.c_ulong(), c.c_int(), c.c_ulong(), c.c_ulong(), c.c_void_p()
        status = self._x11.XGetWindowProperty(
            self._connection, window_id, self._atom(name), 0, 1 << 20, False, self._atom(type_name),
            c.byref(actual), c.byref(form), c.byref(count), c.byref(after), c.byref(data))
        if status != 0:
            return None
        try:
            if not data.value or actual.value != self._atom(type_name):
                return 0, b""
            # Xlib hands 32-bit items over as longs.
            size = {8: 1, 16: c.sizeof(c.c_short), 32: c.sizeof(c.c_long)}[form.value]
            return form.value, c.string_at(data.value, count.value * size)
        finally:
            if data.value:
                self._x11.XFree(data)

    def _longs(self, window_id, name, type_name):
        found = self._property(window_id, name, type_name)
        if not found or found[0] != 32:
            return []
        c = ctypes
        return list((c.c_ulong * (len(found[1]) // c.sizeof(c.c_ulong))).from_buffer_copy(found[1]))

    def title(self, window_id):
        """The window's _NET_WM_NAME, "" without one; None when it is gone."""
        found = self._property(window_id, "_NET_WM_NAME", "UTF8_STRING")
        return None if found is None else found[1].decode("utf-8", "replace")

    def states(self, window_id):
        """The names of the window's _NET_WM_STATE; None when it is gone."""
        if self._property(window_id, "_NET_WM_STATE", "ATOM") is None:
            return None
        names = []
        for atom in self._longs(window_id, "_NET_WM_STATE", "ATOM"):
            name = self._x11.XGetAtomName(self._connection, atom)
            names.append(ctypes.string_at(name).decode())
            self._x11.XFree(name)
        return names

    def find_client(self, pid):
        """The viewable top-level window the window manager lists for pid, or None."""
        for window in self._longs(self.root, "_NET_CLIENT_LIST", "WINDOW"):
            if pid in self._longs(window, "_NET_WM_PID", "CARDINAL") and self.viewable(window):
                return window
        return None

    def viewable(self, window_id):
        attributes = XWindowAttributes()
        if not self._x11.XGetWindowAttributes(self._connection, window_id, ctypes.byref(attributes)):
            return False
        return attributes.map_state == IS_VIEWABLE

    def client_geometry(self, window_id):
        """(x, y, width, height) of a window on the screen, as xwininfo
        gives them; None for a window that is gone."""
        c = ctypes
        attributes = XWindowAttributes()
        if not self._x11.XGetWindowAttributes(self._connection, window_id, c.byref(attributes)):
            return None
        x, y, child = c.c_int(), c.c_int(), Window()
        border = attributes.border_width
        if not self._x11.XTranslateCoordinates(self._connection, window_id, self.root, -border, -border,
                                               c.byref(x), c.byref(y), c.byref(child)):
            return None
        return x.value, y.value, attributes.width, attributes.height

    def origin(self, window_id):
        """Screen position of the window's client area."""
        x, y, child = ctypes.c_int(), ctypes.c_int(), Window()
        self._x11.XTranslateCoordinates(self._connection, window_id, self.root, 0, 0, ctypes.byref(x),
                                        ctypes.byref(y), ctypes.byref(child))
        return x.value, y.value

    # --- The screen

    def _image(self, x, y, width, height):
        """The server's bytes for a rectangle and their layout, where the
        pixels are 24-bit colour in 32 bits, least significant byte first
        (blue, green, red, pad in memory); None for any other layout."""
        image = self._x11.XGetImage(self._connection, self.root, x, y, width, height, ALL_PLANES, Z_PIXMAP)
        if not image:
            return None
        try:
            c = image.contents
            if (c.bits_per_pixel, c.byte_order, c.red_mask, c.green_mask, c.blue_mask) \
                    != (32, 0, 0xFF0000, 0xFF00, 0xFF):
                return None
            return c.width, c.height, c.bytes_per_line, ctypes.string_at(c.data, c.bytes_per_line * c.height)
        finally:
            self._x11.XDestroyImage(image)

    def screenshot(self, width, height):
        """The screen as (width, height, stride, B G R X bytes), or None."""
        return self._image(0, 0, width, height)

    def grab_raw(self, x, y, width, height):
        """The server's own bytes for a rectangle (B G R X per pixel, rows
        unpadded): the cheapest thing to compare with an earlier grab of the
        same place."""
        image = self._image(x, y, width, height)
        if image is None or image[2] != width * 4:
            raise XDisplayError("no 32-bit picture of %d,%d %dx%d" % (x, y, width, height))
        return image[3]

    def grab(self, x, y, width, height):
        """The screen's pixels of a rectangle as bytes, R G B, row by row."""
        raw = self.grab_raw(x, y, width, height)
        out = bytearray(width * height * 3)
        out[0::3] = raw[2::4]
        out[1::3] = raw[1::4]
        out[2::3] = raw[0::4]
        return bytes(out)

    def pixel(self, x, y):
        return tuple(self.grab(x, y, 1, 1))

    # --- The pointer

    def pointer(self):
        """Where the pointer is on the screen: (x, y)."""
        c = ctypes
        root, child = Window(), Window()
        x, y, wx, wy, mask = c.c_int(), c.c_int(), c.c_int(), c.c_int(), c.c_uint()
        self._x11.XQueryPointer(self._connection, self.root, c.byref(root), c.byref(child), c.byref(x),
                                c.byref(y), c.byref(wx), c.byref(wy), c.byref(mask))
        return x.value, y.value

    def cursor_image(self):
        """What the pointer looks like, as the XFixes extension reports it:
        (width, height, hot spot x, hot spot y, pixels), or None."""
        image = _library("Xfixes").XFixesGetCursorImage(self._connection)
        if not image:
            return None
        try:
            c = image.contents
            pixels = tuple(c.pixels[i] & 0xFFFFFFFF for i in range(c.width * c.height))
            return c.width, c.height, c.xhot, c.yhot, pixels
        finally:
            self._x11.XFree(image)

    def move(self, x, y):
        _library("Xtst").XTestFakeMotionEvent(self._connection, -1, x, y, 0)
        self._x11.XSync(self._connection, 0)

    def wheel(self, notches):
        """Turns the wheel where the pointer is; positive notches scroll down."""
        xtst = _library("Xtst")
        button = 5 if notches > 0 else 4
        for _ in range(abs(notches)):
            xtst.XTestFakeButtonEvent(self._connection, button, 1, 0)
            xtst.XTestFakeButtonEvent(self._connection, button, 0, 0)
        self._x11.XFlush(self._connection)

    def click(self, button=1):
        xtst = _library("Xtst")
        xtst.XTestFakeButtonEvent(self._connection, button, 1, 0)
        xtst.XTestFakeButtonEvent(self._connection, button, 0, 0)
        self._x11.XFlush(self._connection)
