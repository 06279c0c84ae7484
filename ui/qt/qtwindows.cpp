// The Qt front end's window system: makes, draws and takes down the two windows the flow asks for.
#include "ui/qt/qtwindows.h"

#include "ui/qt/controls.h"
#include "ui/qt/desktop.h"
#include "ui/qt/fonts.h"
#include "ui/qt/form1widget.h"
#include "ui/qt/form2widget.h"
#include "ui/twips.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace ui {

namespace {

QRect ScreenRect() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

QtWindows::QtWindows() : icon_(QPixmap::fromImage(Picture(design::Form1.icon))) {
    // Whether to end for want of windows is the flow's to decide, back in the event loop, never
    // the toolkit's in the middle of the race's last tick.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    RegisterFontSubstitutes();
}

QtWindows::~QtWindows() {
    delete leaving_.data();
    delete form1_.data();
    delete form2_.data();
}

Form1Widget* QtWindows::RaceWindow() const {
    return form1_.data();
}

Form2Widget* QtWindows::ResultsWindow() const {
    return form2_.data();
}

QWidget* QtWindows::Widget(Window window) const {
    if (window == Window::Form1) {
        return form1_.data();
    }
    return form2_.data();
}

void QtWindows::Make(Window window) {
    if (window == Window::Form1) {
        // Its native window comes with the show: made now, the first centring's move would
        // reach the server as a reconfiguration, and its answer cost round trips before the
        // first frame.
        form1_ = new Form1Widget(*program_, icon_);
    } else {
        form2_ = new Form2Widget(*program_, icon_);
        form2_->Prepare();
    }
}

void QtWindows::Show(Window window) {
    TakeDownLeaving(); // the race window's unmap and the results window's map go out together
    Widget(window)->show();
    desktop::SendNow(); // the map goes out now, ahead of the work that follows the show
}

void QtWindows::Move(Window window, float left, float top) {
    const QRect screen = ScreenRect();
    const QPoint corner(screen.x() + ToPixels(left), screen.y() + ToPixels(top));
    if (window == Window::Form1) {
        form1_->MoveFrame(corner);
    } else {
        form2_->windowHandle()->setFramePosition(corner);
    }
}

void QtWindows::Destroy(Window window) {
    if (window == Window::Form1) {
        // Off the screen with the results window's show when one follows in this handler (the
        // race's last tick fills the results window in between: the player sees no empty
        // screen meanwhile), else as soon as the handler is done.
        leaving_ = form1_;
        form1_ = nullptr;
        QTimer::singleShot(0, this, &QtWindows::TakeDownLeaving);
        return;
    }
    QWidget* widget = form2_.data();
    form2_ = nullptr;
    widget->close();
    widget->deleteLater();
}

void QtWindows::TakeDownLeaving() {
    QWidget* widget = leaving_.data();
    leaving_ = nullptr;
    if (!widget) {
        return;
    }
    // Closed rather than merely hidden (the close it reports finds the window unloaded): a
    // hidden window asks the X server where the pointer is, to tell its controls it left them,
    // and waits for the answer inside the race's last tick.
    widget->close();
    widget->deleteLater();
}

void QtWindows::SetText(Window window, Label label, std::string_view utf8) {
    QLabel* target = nullptr;
    if (window == Window::Form1) {
        target = label == Label::Label1 ? form1_->Label1 : form1_->Label3;
    } else {
        target = label == Label::Label1 ? form2_->Label1 : form2_->Label3;
    }
    target->setText(FromUtf8(utf8));
}

void QtWindows::SetSprite(Image image, const race::Sprite& record) {
    SpriteView* views[] = {form1_->Image1, form1_->Image2, form1_->Image3, form1_->Image4};
    views[static_cast<int>(image)]->Draw(record);
}

void QtWindows::StartTimer1() {
    form1_->Timer1.Start();
}

void QtWindows::StopTimer1() {
    if (form1_) {
        form1_->Timer1.Stop();
    }
}

TwipsSize QtWindows::ScreenSize() const {
    const QRect screen = ScreenRect();
    return {ToTwips(screen.width()), ToTwips(screen.height())};
}

std::optional<TwipsSize> QtWindows::OuterSize(Window window) const {
    const std::optional<QSize> outer =
        window == Window::Form1 && form1_ ? form1_->OuterSize() : std::nullopt;
    if (!outer) {
        return std::nullopt;
    }
    return TwipsSize{ToTwips(outer->width()), ToTwips(outer->height())};
}

void QtWindows::Post(std::function<void()> task) {
    QTimer::singleShot(0, this, std::move(task));
}

void QtWindows::ShowError(std::string_view utf8) {
    QMessageBox box(QMessageBox::Critical, FromUtf8(design::Title), FromUtf8(utf8),
                    QMessageBox::Ok);
    box.setWindowIcon(icon_);
    box.exec();
}

void QtWindows::EndProgram(int status) {
    QCoreApplication::exit(status);
}

} // namespace ui
