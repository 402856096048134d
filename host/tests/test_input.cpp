// Test helper: real input on the X display through XTest, for driving the host window and its
// native dialogs under Xvfb.
//
// usage: quorix_test_input drag x1 y1 x2 y2   press at (x1, y1), move to (x2, y2), release
//        quorix_test_input type TEXT          type printable ASCII text
//        quorix_test_input key NAME           press and release one key (X keysym name)
//        quorix_test_input wait TITLE SECONDS waits until a window titled TITLE is shown

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

void drag(Display* display, int x1, int y1, int x2, int y2)
{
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
}

bool tap(Display* display, KeySym symbol)
{
    KeyCode code = XKeysymToKeycode(display, symbol);
    if (code == 0)
        return false;
    // Upper-case letters and most punctuation sit on the shifted level of their key.
    bool shifted = XkbKeycodeToKeysym(display, code, 0, 0) != symbol && XkbKeycodeToKeysym(display, code, 0, 1) == symbol;
    KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
    if (shifted)
        XTestFakeKeyEvent(display, shift, True, CurrentTime);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    if (shifted)
        XTestFakeKeyEvent(display, shift, False, CurrentTime);
    XFlush(display);
    usleep(15000);
    return true;
}

bool has_window_titled(Display* display, Window window, const char* title)
{
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name) {
        bool same = std::strcmp(name, title) == 0;
        XFree(name);
        XWindowAttributes attributes;
        if (same && XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable)
            return true;
    }
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return false;
    bool found = false;
    for (unsigned int i = 0; i < count && !found; ++i)
        found = has_window_titled(display, children[i], title);
    if (children)
        XFree(children);
    return found;
}

} // namespace

int main(int argc, char** argv)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fputs("quorix_test_input: no display\n", stderr);
        return 1;
    }
    int status = 0;
    if (argc == 6 && std::strcmp(argv[1], "drag") == 0) {
        drag(display, std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
    } else if (argc == 3 && std::strcmp(argv[1], "type") == 0) {
        for (const char* c = argv[2]; *c && status == 0; ++c) {
            std::string name(1, *c);
            KeySym symbol = static_cast<unsigned char>(*c) < 0x80 ? static_cast<KeySym>(*c) : NoSymbol;
            if (symbol == NoSymbol || !tap(display, symbol)) {
                std::fprintf(stderr, "quorix_test_input: cannot type %s\n", name.c_str());
                status = 1;
            }
        }
    } else if (argc == 3 && std::strcmp(argv[1], "key") == 0) {
        KeySym symbol = XStringToKeysym(argv[2]);
        if (symbol == NoSymbol || !tap(display, symbol)) {
            std::fprintf(stderr, "quorix_test_input: unknown key %s\n", argv[2]);
            status = 1;
        }
    } else if (argc == 4 && std::strcmp(argv[1], "wait") == 0) {
        int tenths = std::atoi(argv[3]) * 10;
        while (!has_window_titled(display, DefaultRootWindow(display), argv[2]) && tenths-- > 0)
            usleep(100000);
        if (tenths < 0) {
            std::fprintf(stderr, "quorix_test_input: no window titled %s\n", argv[2]);
            status = 1;
        } else {
            // Shown is not yet ready for keys; let it take the focus.
            usleep(400000);
        }
    } else {
        std::fputs("usage: quorix_test_input drag x1 y1 x2 y2 | type TEXT | key NAME | wait TITLE SECONDS\n", stderr);
        status = 2;
    }
    XCloseDisplay(display);
    return status;
}
