// A floor for start-up and the hand-over: a bare Qt program that shows what the race window
// shows (size, title, icon, background, road, headings, read-outs in the same Japanese face, the
// car pictures), and on request closes it and shows what the results window shows, the way a
// careful Qt program would: painted by hand in one widget each, the second made ready while the
// first is up, the swap inside one handler. "4" and "6" move the red car a step, redrawing only
// where it was and where it goes.
#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <cstdlib>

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

constexpr Qt::WindowFlags Fixed = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                  Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;

class RaceLike : public QWidget {
public:
    explicit RaceLike(const QIcon& icon)
        : QWidget(nullptr, Fixed), player_(Read(":/assets/image1.bmp", "BMP")),
          rival_(Read(":/assets/image2.bmp", "BMP")) {
        setWindowTitle(QStringLiteral("VORKレース"));
        setWindowIcon(icon);
        setFixedSize(242, 217);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(128, 255, 255));
        painter.fillRect(QRect(8, 0, 161, 249), Qt::black);
        painter.fillRect(QRect(9, 1, 159, 247), QColor(192, 192, 192));
        painter.drawImage(QPoint(136, 0), rival_);
        painter.drawImage(QPoint(playerLeft_, 184), player_);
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
        Readout(painter, QRect(184, 64, 49, 25), digits, QStringLiteral("0"));
        Readout(painter, QRect(184, 128, 49, 25), digits, QStringLiteral("0"));
    }

    void keyPressEvent(QKeyEvent* event) override {
        const int step = event->text() == QLatin1String("4")   ? -7
                         : event->text() == QLatin1String("6") ? 7
                                                               : 0;
        if (step == 0) {
            QWidget::keyPressEvent(event);
            return;
        }
        const QRect was(QPoint(playerLeft_, 184), player_.size());
        playerLeft_ += step;
        update(was.united(was.translated(step, 0)));
    }

private:
    QImage player_;
    QImage rival_;
    int playerLeft_ = 80;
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
int main(int argc, char** argv) {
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
    if (argc > 1) {
        const int after = std::atoi(argv[1]);
        QTimer::singleShot(after / 2, &app, [&] {
            results = new ResultsLike(icon);
            results->ensurePolished();
            results->winId(); // its native window, ready before it is needed
            // Drawn once off the screen: faces, glyphs and the button's style are loaded now.
            QImage warm(results->size(), QImage::Format_RGB32);
            results->render(&warm);
        });
        QTimer::singleShot(after, Qt::PreciseTimer, &app, [&] {
            race->close();
            race->deleteLater();
            results->show();
        });
    }
    return QApplication::exec();
}
