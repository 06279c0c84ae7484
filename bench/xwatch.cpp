// Times a program's windows from outside, as a player sees them: it starts the program and
// follows the X server's map, unmap and damage events, and a frame counts as painted only once
// the pixels on the screen show it.
//
// Usage: xwatch start|handover|steer <program> [arguments...]
//   start     prints "map_ms" and "frame_ms": from just before the exec to the first window's
//             map and to its first painted frame; and "cpu_ms", the processor time its threads
//             had taken when the frame was seen (what it does after the frame is not counted).
//   handover  waits for the first window's painted frame, then for the program to take it down
//             and show a second one; prints "gone_to_frame_ms" (first window unmapped to the
//             second painted) and "gone_to_map_ms".
//   steer     waits for the first window's painted frame, then types "6" and "4" in turns, as a
//             player would, each through the X server's test extension; prints "steer_ms", the
//             median time from a key's press to the first frame on the screen with the red car
//             in its new place, and "keys", how many were timed.
// The program is ended (SIGTERM) once the figures are taken. Exits 2 when they never came.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Rgb {
    unsigned char r, g, b;
};

// What a painted window shows: enough pixels of each colour. The first window is the race
// window (cyan ground, grey road, yellow read-out digits); the second the results window (black
// read-outs with yellow text, and no cyan).
struct Look {
    struct Need {
        Rgb colour;
        int atLeast;
    };
    Need needs[3];
    std::optional<Rgb> absent;
};

constexpr Look RaceLook{{{{128, 255, 255}, 2000}, {{192, 192, 192}, 2000}, {{255, 255, 0}, 10}},
                        std::nullopt};
constexpr Look ResultsLook{{{{0, 0, 0}, 1000}, {{255, 255, 0}, 10}, {{0, 0, 0}, 0}},
                           Rgb{128, 255, 255}};

bool operator==(Rgb a, Rgb b) {
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

// The frame's area of the root window, as far as it is on the screen: what is shown there,
// whoever drew it. Null while the frame is not viewable or off the screen.
XImage* OnScreen(Display* display, Window frame) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, frame, &attributes) || attributes.map_state != IsViewable) {
        return nullptr;
    }
    Window root = DefaultRootWindow(display);
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(display, frame, root, 0, 0, &x, &y, &child);
    const int screenW = DisplayWidth(display, DefaultScreen(display));
    const int screenH = DisplayHeight(display, DefaultScreen(display));
    const int left = std::max(x, 0), top = std::max(y, 0);
    const int right = std::min(x + attributes.width, screenW);
    const int bottom = std::min(y + attributes.height, screenH);
    if (right <= left || bottom <= top) {
        return nullptr;
    }
    return XGetImage(display, root, left, top, static_cast<unsigned>(right - left),
                     static_cast<unsigned>(bottom - top), AllPlanes, ZPixmap);
}

Rgb PixelAt(XImage* image, int column, int row) {
    const unsigned long pixel = XGetPixel(image, column, row);
    return {static_cast<unsigned char>((pixel & image->red_mask) >> 16),
            static_cast<unsigned char>((pixel & image->green_mask) >> 8),
            static_cast<unsigned char>(pixel & image->blue_mask)};
}

bool Shows(Display* display, Window frame, const Look& look) {
    XImage* image = OnScreen(display, frame);
    if (!image) {
        return false;
    }
    int counts[3] = {0, 0, 0};
    bool absentSeen = false;
    for (int row = 0; row < image->height; ++row) {
        for (int column = 0; column < image->width; ++column) {
            const Rgb rgb = PixelAt(image, column, row);
            for (int i = 0; i < 3; ++i) {
                counts[i] += look.needs[i].colour == rgb;
            }
            absentSeen |= look.absent && *look.absent == rgb;
        }
    }
    XDestroyImage(image);
    for (int i = 0; i < 3; ++i) {
        if (counts[i] < look.needs[i].atLeast) {
            return false;
        }
    }
    return !absentSeen;
}

// The leftmost column of the red car's body colour in the window as the screen shows it, or
// nullopt when none shows.
std::optional<int> RedLeft(Display* display, Window frame) {
    constexpr Rgb Body{249, 45, 31};
    XImage* image = OnScreen(display, frame);
    if (!image) {
        return std::nullopt;
    }
    std::optional<int> left;
    for (int row = 0; row < image->height; ++row) {
        for (int column = 0; column < (left ? *left : image->width); ++column) {
            if (PixelAt(image, column, row) == Body) {
                left = column;
                break;
            }
        }
    }
    XDestroyImage(image);
    return left;
}

// Waits for the X server's next events up to a moment; false once it has passed.
bool NextEvent(Display* display, XEvent& event, Clock::time_point until) {
    while (XPending(display) == 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        ::poll(&fd, 1, static_cast<int>(std::min<long long>(left.count(), 100)));
    }
    XNextEvent(display, &event);
    return true;
}

// Types "6" and "4" in turns into the focused window and times each from the press to the
// frame that shows the red car moved. The keys are spaced so that each frame is over before the
// next key: what is timed is one key's way to the screen.
std::vector<double> TimeSteering(Display* display, Window frame, int damageEvent, Damage damage) {
    std::vector<double> times;
    const KeyCode keys[2] = {XKeysymToKeycode(display, XK_6), XKeysymToKeycode(display, XK_4)};
    const auto settle = [&](std::chrono::milliseconds span) {
        XEvent event;
        const auto until = Clock::now() + span;
        while (NextEvent(display, event, until)) {
            if (event.type == damageEvent + XDamageNotify) {
                XDamageSubtract(display, damage, None, None);
            }
        }
    };
    settle(std::chrono::milliseconds(300)); // the window manager's first moves are over
    for (int press = 0; press < 10; ++press) {
        const std::optional<int> before = RedLeft(display, frame);
        if (!before) {
            break;
        }
        const KeyCode key = keys[press % 2];
        const auto pressed = Clock::now();
        XTestFakeKeyEvent(display, key, True, CurrentTime);
        XTestFakeKeyEvent(display, key, False, CurrentTime);
        XFlush(display);
        XEvent event;
        const auto until = pressed + std::chrono::seconds(1);
        while (NextEvent(display, event, until)) {
            if (event.type != damageEvent + XDamageNotify) {
                continue;
            }
            XDamageSubtract(display, damage, None, None);
            const std::optional<int> now = RedLeft(display, frame);
            if (now && *now != *before) {
                times.push_back(MsSince(pressed));
                break;
            }
        }
        settle(std::chrono::milliseconds(120));
    }
    return times;
}

// The processor time of a process's threads so far, from the scheduler's own count (exact to the
// nanosecond; the kernel's user and system times count in 10 ms steps). Threads that already
// ended are not in it: none of the programs timed here ends one before its first frame.
std::optional<double> CpuMs(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* folder = opendir(tasks.c_str());
    if (!folder) {
        return std::nullopt;
    }
    double ns = 0;
    bool any = false;
    while (const dirent* entry = readdir(folder)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        std::ifstream stat(tasks + "/" + entry->d_name + "/schedstat");
        double onCpu = 0;
        if (stat >> onCpu) {
            ns += onCpu;
            any = true;
        }
    }
    closedir(folder);
    return any ? std::optional<double>(ns / 1e6) : std::nullopt;
}

int IgnoreXError(Display*, XErrorEvent*) {
    return 0; // a window gone between an event and a look at it
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3 || (std::strcmp(argv[1], "start") != 0 && std::strcmp(argv[1], "handover") != 0 &&
                     std::strcmp(argv[1], "steer") != 0)) {
        std::fprintf(stderr, "usage: xwatch start|handover|steer <program> [arguments...]\n");
        return 64;
    }
    const bool handover = std::strcmp(argv[1], "handover") == 0;
    const bool steer = std::strcmp(argv[1], "steer") == 0;
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "xwatch: no display\n");
        return 2;
    }
    XSetErrorHandler(IgnoreXError);
    int damageEvent = 0, damageError = 0;
    if (!XDamageQueryExtension(display, &damageEvent, &damageError)) {
        std::fprintf(stderr, "xwatch: the X server has no DAMAGE extension\n");
        return 2;
    }
    int xtest[4];
    if (steer && !XTestQueryExtension(display, &xtest[0], &xtest[1], &xtest[2], &xtest[3])) {
        std::fprintf(stderr, "xwatch: the X server has no XTEST extension\n");
        return 2;
    }
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    // Damage to the root window includes every window drawn on it.
    const Damage damage = XDamageCreate(display, root, XDamageReportNonEmpty);
    XSync(display, False);

    const auto start = Clock::now();
    pid_t child = 0;
    if (posix_spawn(&child, argv[2], nullptr, nullptr, argv + 2, environ) != 0) {
        std::perror("xwatch: spawn");
        return 2;
    }

    // Phases: 0 waiting for the first window's frame, 1 for it to go, 2 for the second's frame.
    int phase = 0;
    Window first = 0, second = 0;
    std::optional<double> mapMs, frameMs, goneMs, secondMapMs, secondFrameMs, cpuMs;
    std::vector<double> steerMs;
    const auto deadline = start + std::chrono::seconds(30);
    bool done = false;
    XEvent event;
    while (!done && NextEvent(display, event, deadline)) {
        bool look = false;
        if (event.type == MapNotify && event.xmap.event == root) {
            const Window frame = event.xmap.window;
            if (phase == 0 && !first) {
                first = frame;
                mapMs = MsSince(start);
                // The program's own window inside the frame: its unmap is the window gone.
                XSelectInput(display, first, SubstructureNotifyMask);
                look = true;
            } else if (phase >= 1 && frame != first && !second) {
                second = frame;
                secondMapMs = MsSince(start);
                look = true;
            }
        } else if (event.type == UnmapNotify && phase == 1 &&
                   (event.xunmap.event == first || event.xunmap.window == first)) {
            goneMs = MsSince(start);
            phase = 2;
            look = second != 0;
        } else if (event.type == damageEvent + XDamageNotify) {
            XDamageSubtract(display, damage, None, None);
            look = true;
        }
        if (!look) {
            continue;
        }
        if (phase == 0 && first && Shows(display, first, RaceLook)) {
            frameMs = MsSince(start);
            cpuMs = CpuMs(child);
            phase = 1;
            done = !handover;
            if (steer) {
                steerMs = TimeSteering(display, first, damageEvent, damage);
            }
        } else if (phase == 2 && second && Shows(display, second, ResultsLook)) {
            secondFrameMs = MsSince(start);
            done = true;
        }
    }
    ::kill(child, SIGTERM);
    int status = 0;
    ::waitpid(child, &status, 0);
    XDamageDestroy(display, damage);
    XCloseDisplay(display);
    if (steer && steerMs.empty()) {
        std::fprintf(stderr, "xwatch: %s\n",
                     done ? "no key moved the red car on the screen"
                          : "the window's frame never came");
        return 2;
    }
    if (done && !handover && !cpuMs) {
        std::fprintf(stderr, "xwatch: no scheduler statistics in /proc for the program\n");
        return 2;
    }
    if (!done) {
        std::fprintf(stderr, "xwatch: %s never came\n",
                     !frameMs  ? "the first window's painted frame"
                     : !goneMs ? "the first window's unmap"
                               : "the second window's painted frame");
        return 2;
    }
    if (steer) {
        std::sort(steerMs.begin(), steerMs.end());
        const std::size_t n = steerMs.size();
        const double median = n % 2 ? steerMs[n / 2] : (steerMs[n / 2 - 1] + steerMs[n / 2]) / 2;
        std::printf("steer_ms %.3f\nkeys %zu\n", median, n);
    } else if (handover) {
        std::printf("gone_to_frame_ms %.3f\ngone_to_map_ms %.3f\n", *secondFrameMs - *goneMs,
                    *secondMapMs - *goneMs);
    } else {
        std::printf("map_ms %.3f\nframe_ms %.3f\n", *mapMs, *frameMs);
        std::printf("cpu_ms %.3f\n", *cpuMs);
    }
    return 0;
}
