// Test helper: a real pointer gesture on the X display through XTest. Moves to (x1, y1),
// presses the primary button, moves in small steps to (x2, y2) and releases.
//
// usage: quorix_test_pointer_drag x1 y1 x2 y2

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fputs("usage: quorix_test_pointer_drag x1 y1 x2 y2\n", stderr);
        return 2;
    }
    int x1 = std::atoi(argv[1]), y1 = std::atoi(argv[2]), x2 = std::atoi(argv[3]), y2 = std::atoi(argv[4]);
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fputs("quorix_test_pointer_drag: no display\n", stderr);
        return 1;
    }
    auto move = [&](int x, int y) {
        XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
        XFlush(display);
        usleep(20000);
    };
    move(x1, y1);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XFlush(display);
    // Give the page time to see the press and ask the host for the drag.
    usleep(300000);
    const int steps = 20;
    for (int i = 1; i <= steps; ++i)
        move(x1 + (x2 - x1) * i / steps, y1 + (y2 - y1) * i / steps);
    usleep(100000);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
    usleep(100000);
    XCloseDisplay(display);
    return 0;
}
