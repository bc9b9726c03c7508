// SPDX-License-Identifier: GPL-3.0-or-later
// Presses or releases the first mouse button at a point of a top-level X window, as the X server
// does for a real mouse (XTest). A press alone leaves the button held, as a user's hand does.
//   press_mouse press|release <window id> <x> <y>    (DISPLAY names the server)

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    const bool press = argc == 5 && std::strcmp(argv[1], "press") == 0;
    if (argc != 5 || (!press && std::strcmp(argv[1], "release") != 0)) {
        std::fprintf(stderr, "usage: %s press|release <window id> <x> <y>\n", argv[0]);
        return 2;
    }
    const Window window = std::strtoul(argv[2], nullptr, 0);
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "cannot open the X display\n");
        return 1;
    }
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) {
        std::fprintf(stderr, "the X server has no XTest extension\n");
        XCloseDisplay(display);
        return 1;
    }
    int x = 0, y = 0;
    Window child = 0;
    if (!XTranslateCoordinates(display, window, DefaultRootWindow(display), std::atoi(argv[3]), std::atoi(argv[4]), &x,
                               &y, &child)) {
        std::fprintf(stderr, "no window 0x%lx on this screen\n", window);
        XCloseDisplay(display);
        return 1;
    }
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(display, 1, press ? True : False, CurrentTime);
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
}
