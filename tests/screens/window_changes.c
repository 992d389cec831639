/* window_changes WINDOW_ID SECONDS: what happens to an X window, one line per change, until it is
 * unmapped or destroyed (or the time runs out): "configure WxH+X+Y", "unmap", "destroy". Printed
 * as they come (flushed), so a test sees how a window left the screen: straight off, or first as
 * a window of another size. "ready" once it watches. */
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/select.h>
#include <time.h>

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: window_changes WINDOW_ID SECONDS\n");
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "window_changes: cannot open the display\n");
        return 1;
    }
    const Window window = (Window)strtoul(argv[1], NULL, 0);
    const time_t end = time(NULL) + atoi(argv[2]);
    XSelectInput(display, window, StructureNotifyMask);
    XSync(display, False);
    printf("ready\n");
    fflush(stdout);
    const int connection = ConnectionNumber(display);
    while (time(NULL) < end) {
        if (XPending(display) == 0) {
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(connection, &readable);
            struct timeval wait = {0, 100000};
            select(connection + 1, &readable, NULL, NULL, &wait);
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == ConfigureNotify) {
            printf("configure %dx%d+%d+%d\n", event.xconfigure.width, event.xconfigure.height, event.xconfigure.x,
                   event.xconfigure.y);
        } else if (event.type == UnmapNotify || event.type == DestroyNotify) {
            printf("%s\n", event.type == UnmapNotify ? "unmap" : "destroy");
            fflush(stdout);
            break;
        }
        fflush(stdout);
    }
    XCloseDisplay(display);
    return 0;
}
