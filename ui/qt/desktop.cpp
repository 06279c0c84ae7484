// Fixed windows and locale-proof titles on X11 desktops, and the choice of X11 under Wayland.
#include "ui/qt/desktop.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QWindowStateChangeEvent>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace ui::desktop {

namespace {

bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

// Qt writes WM_NAME in the locale's multibyte encoding; under LANG=C that is Latin-1, and the
// title's UTF-8 bytes come out as Latin-1 text. COMPOUND_TEXT made from UTF-8 reads the same
// under every locale.
class LegacyTitles {
public:
    // Each conversion and each atom looked up costs a round trip to the server, and the titles
    // are written while the window is being made: so each title is converted once, and the
    // atoms are asked for together, once.
    void Write(Display* display, Window window, const QString& title) {
        if (title != title_) {
            Convert(display, title);
        }
        if (atoms_[Utf8String] == None) {
            char* names[] = {const_cast<char*>("UTF8_STRING"),
                             const_cast<char*>("_NET_WM_ICON_NAME")};
            XInternAtoms(display, names, 2, False, atoms_);
        }
        if (compound_.value) {
            XSetWMName(display, window, &compound_);
            XSetWMIconName(display, window, &compound_);
        }
        XChangeProperty(display, window, atoms_[NetWmIconName], atoms_[Utf8String], 8,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(utf8_.constData()),
                        static_cast<int>(utf8_.size()));
        XFlush(display);
    }

    ~LegacyTitles() { Release(); }

private:
    enum { Utf8String, NetWmIconName };

    void Convert(Display* display, const QString& title) {
        Release();
        title_ = title;
        utf8_ = title.toUtf8();
        char* list[] = {utf8_.data()};
        if (Xutf8TextListToTextProperty(display, list, 1, XCompoundTextStyle, &compound_) <
            Success) {
            compound_ = {};
        }
    }

    void Release() {
        if (compound_.value) {
            XFree(compound_.value);
        }
        compound_ = {};
    }

    QString title_;
    QByteArray utf8_;
    XTextProperty compound_{};
    Atom atoms_[2] = {None, None};
};

void WriteLegacyTitles(QWidget* window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->display() || !window->internalWinId()) {
        return;
    }
    // One display for the program's life: what was learnt of it holds for every window.
    static LegacyTitles titles;
    titles.Write(x11->display(), static_cast<Window>(window->internalWinId()),
                 window->windowTitle());
}

// Puts the window back to its normal state, at the place its frame had there, when a window
// manager made it fullscreen or maximised (some do so to fixed-size windows on request).
class Keeper : public QObject {
public:
    explicit Keeper(QWidget* window) : QObject(window), window_(window) {
        window->installEventFilter(this);
        // A manager's move to its fullscreen place can come just before the state that explains
        // it: a place counts as the window's own once it has stood a moment in the normal state.
        settle_.setSingleShot(true);
        settle_.setInterval(100);
        connect(&settle_, &QTimer::timeout, this, &Keeper::Remember);
        restore_.setInterval(20);
        connect(&restore_, &QTimer::timeout, this, &Keeper::Restore);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != window_) {
            return false;
        }
        switch (event->type()) {
        case QEvent::WinIdChange:
        case QEvent::WindowTitleChange:
            WriteTitles();
            break;
        case QEvent::Show:
            WriteTitles();
            // Asking where the frame is costs round trips to the server before the window is
            // mapped; a moment after the show, the place is known and the first frame is out.
            if (!remembered_) {
                settle_.start();
            }
            break;
        case QEvent::Move:
            if (!restore_.isActive()) {
                settle_.start();
            }
            break;
        case QEvent::WindowStateChange:
            if (window_->windowState() & Unwanted) {
                settle_.stop();
                // After the event: Qt is still taking the new state in while it is delivered.
                QTimer::singleShot(0, this, [this] {
                    window_->setWindowState(window_->windowState() & ~Unwanted);
                    tries_ = 0;
                    restore_.start();
                });
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    static constexpr Qt::WindowStates Unwanted = Qt::WindowFullScreen | Qt::WindowMaximized;
    static constexpr int MaxTries = 500; // 10 s: a busy manager may take its time to give way

    void WriteTitles() {
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            WriteLegacyTitles(window_);
        }
    }

    void Remember() {
        const QWindow* handle = window_->windowHandle();
        if (handle && !(window_->windowState() & Unwanted)) {
            place_ = handle->framePosition();
            margins_ = handle->frameMargins();
            remembered_ = true;
        }
    }

    // Once the manager has left the unwanted state and put its frame back, the frame goes back to
    // where it stood; most managers put it there themselves.
    void Restore() {
        QWindow* handle = window_->windowHandle();
        ++tries_;
        if (!handle || !remembered_) {
            restore_.stop();
            return;
        }
        const bool ready =
            !(window_->windowState() & Unwanted) && handle->frameMargins() == margins_;
        if (!ready && tries_ < MaxTries) {
            return;
        }
        restore_.stop();
        if (handle->framePosition() != place_) {
            handle->setFramePosition(place_);
        }
    }

    QWidget* window_;
    QPoint place_;
    QMargins margins_;
    bool remembered_ = false;
    int tries_ = 0;
    QTimer settle_;
    QTimer restore_;
};

} // namespace

void PreferX11Placement(int argc, char** argv) {
    if (Set("QT_QPA_PLATFORM") || !Set("WAYLAND_DISPLAY") || !Set("DISPLAY")) {
        return;
    }
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0 ||
            std::strncmp(argv[i], "-platform=", 10) == 0) {
            return;
        }
    }
    setenv("QT_QPA_PLATFORM", "xcb", 1);
}

void KeepAsDescribed(QWidget* window) {
    new Keeper(window);
}

void SendNow() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 && x11->connection()) { // the offscreen platform answers, without a connection
        xcb_flush(x11->connection());
    }
}

} // namespace ui::desktop
