// A floor for start-up, the hand-over, steering and racing: a bare Qt program that shows what
// the race window shows (size, title, icon, background, road, headings, read-outs in the same
// Japanese face, the car pictures), and on request closes it and shows what the results window
// shows, the way a careful Qt program would: painted by hand in one widget each, the second made
// ready while the first is up, the swap inside one handler. "4" and "6" steer the red car by the
// race's own rule, and racing moves the rivals by the race's own tick on the same timer as the
// game's: each redraws only where a car was and where it goes, and a read-out only when its text
// changes. The text is laid out only where a read-out or heading is to be drawn.
#include "bench/cputime.h"
#include "race/racetick.h"
#include "race/random.h"
#include "race/steering.h"
#include "race/windowlesshost.h"
#include "ui/qt/pacedtimer.h"

#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace {

const QString Face = QStringLiteral("ＭＳ Ｐゴシック");

QFont JapaneseFace(double points, int weight) {
    QFont font(Face);
    font.setPointSizeF(points);
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

void Readout(QPainter& painter, QRect box, const QFont& font, const QString& text) {
    painter.fillRect(box, Qt::black);
    painter.setPen(QColor(255, 255, 0));
    painter.setFont(font);
    painter.drawText(box.adjusted(1, 1, -1, -1), Qt::AlignRight | Qt::AlignVCenter, text);
}

// In the format given, as the game reads its pictures: guessing would load every image plugin.
QImage Read(const char* path, const char* format) {
    QImageReader reader(QString::fromLatin1(path), format);
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

int Pixels(float twips) {
    return static_cast<int>(std::lround(twips / 15));
}

constexpr Qt::WindowFlags Fixed = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                  Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;

class RaceLike : public QWidget, race::WindowlessHost {
public:
    explicit RaceLike(const QIcon& icon)
        : QWidget(nullptr, Fixed), pictures_{Read(":/assets/image1.bmp", "BMP"),
                                             Read(":/assets/image2.bmp", "BMP"),
                                             Read(":/assets/image3.bmp", "BMP"),
                                             Read(":/assets/image4.bmp", "BMP")},
          random_(Now()) {
        setWindowTitle(QStringLiteral("VORKレース"));
        setWindowIcon(icon);
        setFixedSize(242, 217);
        setAttribute(Qt::WA_OpaquePaintEvent);
        race::SetStartSpeeds(state_);
    }

    // Ticks on the game's timer until `ended` says the race is over; nobody steers, so the
    // damage is held below the end, as the game's benchmark holds it.
    void Race(std::function<void()> firstTick) {
        firstTick_ = std::move(firstTick);
        connect(&timer_, &ui::PacedTimer::Timeout, this, [this] { Tick(); });
        timer_.Start();
    }
    void StopRacing() { timer_.Stop(); }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(128, 255, 255));
        painter.fillRect(QRect(8, 0, 161, 249), Qt::black);
        painter.fillRect(QRect(9, 1, 159, 247), QColor(192, 192, 192));
        // In the game's stacking order: the second rival under the player's car, the others on it.
        for (const int car : {1, 0, 2, 3}) {
            if (Car(car).Visible) {
                painter.drawImage(Place(car).topLeft(), pictures_[car]);
            }
        }
        const QRect texts(184, 48, 58, 105);
        if (!event->rect().intersects(texts)) {
            return; // a car moved: no text to lay out
        }
        const QFont heading = font();
        painter.setFont(heading);
        for (const auto& [text, y] :
             {std::pair{QStringLiteral("SCORE"), 48}, std::pair{QStringLiteral("DAMAGE"), 112}}) {
            const QRect box = QFontMetrics(heading).boundingRect(text).translated(184, y);
            painter.fillRect(QRect(184, y, box.width(), 12), palette().button());
            painter.setPen(palette().buttonText().color());
            painter.drawText(QRect(184, y, box.width(), 12), Qt::AlignLeft | Qt::AlignVCenter,
                             text);
        }
        const QFont digits = JapaneseFace(14.25, 700);
        Readout(painter, ScoreBox, digits, score_);
        Readout(painter, DamageBox, digits, damage_);
    }

    void keyPressEvent(QKeyEvent* event) override {
        if (event->text() != QLatin1String("4") && event->text() != QLatin1String("6")) {
            QWidget::keyPressEvent(event);
            return;
        }
        const QRect was = Place(0);
        race::SteeringStep(sprites_.Image1, static_cast<std::int16_t>(event->text()[0].unicode()));
        update(was.united(Place(0)));
    }

private:
    static constexpr QRect ScoreBox{184, 64, 49, 25};
    static constexpr QRect DamageBox{184, 128, 49, 25};

    static std::uint64_t Now() {
        return static_cast<std::uint64_t>(
            std::chrono::steady_clock::now().time_since_epoch().count());
    }

    race::Sprite& Car(int car) {
        race::Sprite* cars[] = {&sprites_.Image1, &sprites_.Image2, &sprites_.Image3,
                                &sprites_.Image4};
        return *cars[car];
    }
    QRect Place(int car) {
        const race::Sprite& sprite = Car(car);
        return QRect(QPoint(Pixels(sprite.Left), Pixels(sprite.Top)), pictures_[car].size());
    }

    void Tick() {
        if (firstTick_) {
            firstTick_();
            firstTick_ = nullptr;
        }
        QRect was[4];
        bool shown[4];
        for (int car = 1; car < 4; ++car) {
            was[car] = Place(car);
            shown[car] = Car(car).Visible;
        }
        race::RaceTick(state_, sprites_, *this);
        if (state_.Damage > 90) {
            state_.Damage = 0;
        }
        for (int car = 1; car < 4; ++car) {
            if (Place(car) != was[car] || Car(car).Visible != shown[car]) {
                update(was[car]);
                update(Place(car));
            }
        }
    }

    void SetReadout(race::Readout label, std::string_view text) override {
        QString& shown = label == race::Readout::Label1 ? score_ : damage_;
        const QString now = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
        if (now != shown) {
            shown = now;
            update(label == race::Readout::Label1 ? ScoreBox : DamageBox);
        }
    }
    void Reseed() override { random_.Reseed(Now()); }
    float Draw() override { return random_.Draw(); }

    QImage pictures_[4];
    race::RaceState state_;
    race::Sprites sprites_;
    race::Random random_;
    QString score_ = QStringLiteral("0");
    QString damage_ = QStringLiteral("0");
    ui::PacedTimer timer_;
    std::function<void()> firstTick_;
};

class ResultsLike : public QWidget {
public:
    explicit ResultsLike(const QIcon& icon) : QWidget(nullptr, Fixed) {
        setWindowTitle(QStringLiteral("VORKレース"));
        setWindowIcon(icon);
        setFixedSize(128, 213);
        auto* quit = new QPushButton(QStringLiteral("終了"), this);
        quit->setGeometry(24, 152, 81, 25);
        quit->setFocus();
        connect(quit, &QPushButton::clicked, qApp, &QCoreApplication::quit);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), palette().window());
        painter.setFont(JapaneseFace(12, 700));
        painter.setPen(palette().windowText().color());
        painter.drawText(QRect(32, 16, 57, 17), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("SCORE"));
        Readout(painter, QRect(24, 48, 81, 33), JapaneseFace(20.25, 400), QStringLiteral("3"));
        Readout(painter, QRect(24, 96, 81, 25), JapaneseFace(9.75, 400),
                QStringLiteral("猿並みですね"));
    }
};

} // namespace

// Usage: race-floor [milliseconds]: with a time, the first window gives way to the second then.
//        race-floor race <seconds>: races that long from the first tick, prints "cpu_s", the
//        processor time used until then, and gives way to the second window.
int main(int argc, char** argv) {
    const bool racing = argc > 2 && std::strcmp(argv[1], "race") == 0;
    QApplication app(argc, argv);
    QFont::insertSubstitutions(Face, {QStringLiteral("IPAPGothic"), QStringLiteral("VL PGothic"),
                                      QStringLiteral("Noto Sans CJK JP"),
                                      QStringLiteral("TakaoPGothic")});
    const QIcon icon(QPixmap::fromImage(Read(":/assets/vork-race.png", "PNG")));
    QApplication::setWindowIcon(icon);
    auto* race = new RaceLike(icon);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    race->move(screen.center() - race->rect().center());
    race->show();
    ResultsLike* results = nullptr;
    const auto prepareResults = [&] {
        results = new ResultsLike(icon);
        results->ensurePolished();
        results->winId(); // its native window, ready before it is needed
        // Drawn once off the screen: faces, glyphs and the button's style are loaded now.
        QImage warm(results->size(), QImage::Format_RGB32);
        results->render(&warm);
    };
    const auto handOver = [&] {
        race->close();
        race->deleteLater();
        results->show();
    };
    if (racing) {
        const int ms = static_cast<int>(std::atof(argv[2]) * 1000);
        race->Race([&, ms] {
            QTimer::singleShot(ms / 2, &app, prepareResults);
            QTimer::singleShot(ms + 100, Qt::PreciseTimer, &app, [&] {
                std::printf("cpu_s %.3f\n", vork::ProcessCpuSeconds());
                std::fflush(stdout);
                race->StopRacing();
                handOver();
                QTimer::singleShot(300, &app, &QCoreApplication::quit);
            });
        });
    } else if (argc > 1) {
        const int after = std::atoi(argv[1]);
        QTimer::singleShot(after / 2, &app, prepareResults);
        QTimer::singleShot(after, Qt::PreciseTimer, &app, handOver);
    }
    return QApplication::exec();
}
