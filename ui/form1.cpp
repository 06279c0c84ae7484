// The race window: the road, the cars and the read-outs, its timer and its typed characters.
#include "form1.h"

#include "centring.h"
#include "desktop.h"
#include "fonts.h"
#include "program.h"
#include "racetick.h"
#include "readout.h"
#include "steering.h"
#include "twips.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QWindow>

namespace ui {

namespace {

const QColor Cyan(128, 255, 255);
const QColor RoadGrey(192, 192, 192);

QLabel* Heading(const QString& text, QPoint place, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // A plain label: the toolkit's own colours and font on an opaque control-face background.
    label->setAutoFillBackground(true);
    label->setBackgroundRole(QPalette::Button);
    label->setForegroundRole(QPalette::ButtonText);
    label->move(place);
    label->adjustSize();
    return label;
}

QImage Picture(const char* name) {
    QImage image(QStringLiteral(":/assets/%1").arg(QLatin1String(name)));
    return image.convertToFormat(QImage::Format_RGB32);
}

std::uint64_t ClockReading() {
    return static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
}

} // namespace

Form1::Form1(Program& program)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      program_(program), random_(ClockReading()) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("VORKレース"));
    desktop::KeepAsDescribed(this);
    setWindowIcon(program.Icon());
    setFixedSize(ToPixels(3630), ToPixels(3255));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Cyan);
    setPalette(palette);
    setFocusPolicy(Qt::StrongFocus);
    // Characters, not compositions: a Japanese input method left on must not swallow "4" and "6".
    setAttribute(Qt::WA_InputMethodEnabled, false);

    // Created bottom first, so each control lies over the ones made before it.
    Shape1 = new Shape(RoadGrey, this);
    Shape1->setGeometry(TwipsRect(120, 0, 2415, 3735));
    Label1 = FixedLabel(QStringLiteral("0"), TwipsRect(2760, 960, 735, 375), MsPGothic(14.25, 700),
                        this);
    MakeReadout(Label1);
    Image2 = new SpriteView(Picture("image2.bmp"), this);
    Image1 = new SpriteView(Picture("image1.bmp"), this);
    Label3 = FixedLabel(QStringLiteral("0"), TwipsRect(2760, 1920, 735, 375), MsPGothic(14.25, 700),
                        this);
    MakeReadout(Label3);
    Image3 = new SpriteView(Picture("image3.bmp"), this);
    Label2 = Heading(QStringLiteral("SCORE"), {ToPixels(2760), ToPixels(720)}, this);
    Label4 = Heading(QStringLiteral("DAMAGE"), {ToPixels(2760), ToPixels(1680)}, this);
    Image4 = new SpriteView(Picture("image4.bmp"), this);

    const char* names[] = {"Shape1", "Label1", "Image2", "Image1", "Label3",
                           "Image3", "Label2", "Label4", "Image4"};
    QWidget* controls[] = {Shape1, Label1, Image2, Image1, Label3, Image3, Label2, Label4, Image4};
    for (int i = 0; i < 9; ++i) {
        controls[i]->setObjectName(QLatin1String(names[i]));
    }
    DrawSprites();

    frameWatch_.setInterval(10);
    connect(&frameWatch_, &QTimer::timeout, this, &Form1::WatchTheFrame);
    connect(&Timer1, &PacedTimer::Timeout, this,
            [this] { program_.Guard([this] { Timer1_Timer(); }); });
}

void Form1::Form_Load() {
    create(); // the native window, so that the platform can tell its frame
    Centre(OuterSize().value_or(size()));
    race::SetStartSpeeds(program_.State());
    Timer1.Start();
}

void Form1::Form_KeyPress(std::int16_t& KeyAscii) {
    race::SteeringStep(sprites_.Image1, KeyAscii);
    Image1->Draw(sprites_.Image1);
}

void Form1::Timer1_Timer() {
    const bool over = race::RaceTick(program_.State(), sprites_, *this);
    if (!over) {
        DrawSprites();
    }
}

void Form1::Form_Unload(std::int16_t& /*Cancel*/) {
    program_.Music().Stop();
    program_.Music().Close();
}

void Form1::Unload() {
    std::int16_t Cancel = 0;
    Form_Unload(Cancel);
    Timer1.Stop();
    loaded_ = false;
    // Closed rather than merely hidden (the close handler has nothing left to do): a hidden
    // window asks the X server where the pointer is, to tell its controls it left them, and
    // waits for the answer inside the race's last tick.
    close();
    program_.WindowUnloaded(this);
}

void Form1::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (!painted_) {
        painted_ = true;
        emit FirstFramePainted();
    }
}

void Form1::keyPressEvent(QKeyEvent* event) {
    const QString text = event->text();
    // Alt and the logo key make shortcuts, not typed characters, even where X11 gives them text.
    if (text.isEmpty() || event->modifiers() & (Qt::AltModifier | Qt::MetaModifier)) {
        QWidget::keyPressEvent(event);
        return;
    }
    program_.Guard([&] {
        for (const QChar character : text) {
            if (!loaded_) {
                return;
            }
            if (character == QChar(0x7f)) {
                continue; // X11 gives Delete a character; it types none where the game began
            }
            auto KeyAscii = static_cast<std::int16_t>(character.unicode());
            Form_KeyPress(KeyAscii);
        }
    });
}

void Form1::closeEvent(QCloseEvent* event) {
    if (loaded_) {
        program_.Guard([this] { Unload(); });
    }
    event->accept();
}

void Form1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!frameSettled_ && !frameWatch_.isActive()) {
        frameWatched_.start();
        frameWatch_.start();
    }
}

std::optional<QSize> Form1::OuterSize() const {
    const QWindow* window = windowHandle();
    if (!window) {
        return std::nullopt;
    }
    // While a window manager builds its frame, the frame can be smaller than the window inside
    // it; such margins come out negative and tell nothing yet.
    const QMargins margins = window->frameMargins();
    if (margins.left() < 0 || margins.top() < 0 || margins.right() < 0 || margins.bottom() < 0) {
        return std::nullopt;
    }
    return window->geometry().size().grownBy(margins);
}

void Form1::WatchTheFrame() {
    // On X11 the frame is known only once the window manager has decorated the window, and no
    // event says so; a manager may also report it in steps. So look every few milliseconds and
    // centre again for every new outer size, until the frame has kept its size for a while (or
    // never came).
    const std::optional<QSize> outer = OuterSize();
    if (outer && *outer != centredFor_) {
        Centre(*outer);
        frameChanged_ = true;
        frameSteady_.start();
    }
    if (frameChanged_ ? frameSteady_.hasExpired(FrameSteadyMs)
                      : frameWatched_.hasExpired(FrameWaitMs)) {
        frameSettled_ = true;
        frameWatch_.stop();
    }
}

void Form1::Centre(QSize outer) {
    QWindow* window = windowHandle();
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect screenRect = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    centredFor_ = outer;
    const float screenWidth = ToTwips(screenRect.width());
    const float outerWidth = ToTwips(outer.width());
    const float screenHeight = ToTwips(screenRect.height());
    const float outerHeight = ToTwips(outer.height());
    const std::int32_t top = CentredOrigin(screenHeight, outerHeight);
    const auto left = static_cast<float>(CentredOrigin(screenWidth, outerWidth));
    // The frame's corner, title bar included, goes to that place.
    window->setFramePosition({screenRect.x() + ToPixels(left), screenRect.y() + ToPixels(top)});
}

void Form1::DrawSprites() {
    Image1->Draw(sprites_.Image1);
    Image2->Draw(sprites_.Image2);
    Image3->Draw(sprites_.Image3);
    Image4->Draw(sprites_.Image4);
}

void Form1::SetReadout(race::Readout label, std::string_view text) {
    (label == race::Readout::Label1 ? Label1 : Label3)
        ->setText(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
}

void Form1::Reseed() {
    random_.Reseed(ClockReading());
}

float Form1::Draw() {
    return random_.Draw();
}

void Form1::MusicOpen() {
    program_.Music().Open();
}
void Form1::MusicPlay() {
    program_.Music().Play();
}
void Form1::MusicStop() {
    program_.Music().Stop();
}
void Form1::MusicClose() {
    program_.Music().Close();
}

void Form1::UnloadRaceWindow() {
    Unload();
}

void Form1::ShowResultsWindow() {
    program_.ShowResultsWindow();
}

} // namespace ui
