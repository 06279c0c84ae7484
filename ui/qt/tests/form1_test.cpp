// The race window on the offscreen platform: layout, look, steering, ticks and unload.
#include "ui/qt/tests/qtprogram.h"

#include <QFontInfo>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

using namespace ui;
using ui::testing::QtProgram;

// Every state a window is told it is in, as its own state-change events say.
class StatesSeen : public QObject {
public:
    explicit StatesSeen(QWidget* window) : window_(window) { window->installEventFilter(this); }
    QList<Qt::WindowStates> states;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::WindowStateChange) {
            states.append(window_->windowState());
        }
        return false;
    }

private:
    QWidget* window_;
};

class Form1Test : public QObject {
    Q_OBJECT

    std::vector<std::string> log;
    std::unique_ptr<QtProgram> run;
    Program* program = nullptr;
    Form1Widget* form = nullptr;

    // How far the whole window, frame included, stands from the screen's centre, in pixels.
    int OffCentre() const {
        const QPoint off =
            form->frameGeometry().center() - QGuiApplication::primaryScreen()->geometry().center();
        return std::max(std::abs(off.x()), std::abs(off.y()));
    }

    QImage Grab() { return form->grab().toImage().convertToFormat(QImage::Format_RGB32); }

private slots:
    void init() {
        log.clear();
        run = std::make_unique<QtProgram>(log);
        program = &run->program;
        form = run->RaceWindow();
        form->Timer1.Stop(); // tests tick by hand unless they want the timer
        QVERIFY(QTest::qWaitForWindowExposed(form));
    }
    void cleanup() { run.reset(); }

    void controlsStandAtTheirPlaces_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("place");
        QTest::newRow("road") << "Shape1" << QRect(8, 0, 161, 249);
        // Headings are sized to fit their text in the default font: an empty size stands for that.
        QTest::newRow("score heading") << "Label2" << QRect(184, 48, 0, 0);
        QTest::newRow("damage heading") << "Label4" << QRect(184, 112, 0, 0);
        QTest::newRow("score") << "Label1" << QRect(184, 64, 49, 25);
        QTest::newRow("damage") << "Label3" << QRect(184, 128, 49, 25);
        QTest::newRow("player") << "Image1" << QRect(80, 184, 24, 34);
        QTest::newRow("first rival") << "Image2" << QRect(136, 0, 24, 34);
        QTest::newRow("second rival") << "Image3" << QRect(32, 0, 24, 34);
        QTest::newRow("third rival") << "Image4" << QRect(80, 0, 24, 34);
    }
    void controlsStandAtTheirPlaces() {
        QFETCH(QString, name);
        QFETCH(QRect, place);
        auto* control = form->findChild<QWidget*>(name);
        QVERIFY(control);
        if (place.isEmpty()) {
            place.setSize(control->sizeHint());
        }
        QCOMPARE(control->geometry(), place);
    }

    void windowIsFixedCyanAndTitled() {
        QCOMPARE(form->size(), QSize(242, 217));
        // Cyan wherever no control stands, to the window's edges.
        QRegion uncovered(form->rect());
        for (QWidget* control : form->findChildren<QWidget*>()) {
            if (control->isVisible()) {
                uncovered -= control->geometry();
            }
        }
        const QImage shot = Grab();
        for (const QRect& part : uncovered) {
            for (int y = part.top(); y <= part.bottom(); ++y) {
                for (int x = part.left(); x <= part.right(); ++x) {
                    const QColor seen = shot.pixelColor(x, y);
                    QVERIFY2(
                        seen == QColor(128, 255, 255),
                        qPrintable(QStringLiteral("%1 at %2,%3").arg(seen.name()).arg(x).arg(y)));
                }
            }
        }
        QVERIFY2(uncovered.contains(QRect(0, 0, 8, 217)), "a control covers the left margin");
        QCOMPARE(form->minimumSize(), form->maximumSize());
        QCOMPARE(form->windowTitle(), QStringLiteral("VORKレース"));
        QVERIFY(!(form->windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(form->windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(form->windowFlags() & Qt::WindowCloseButtonHint);
        QVERIFY(!form->windowIcon().isNull());
        QVERIFY(!form->Image3->isVisible());
        QVERIFY(!form->Image4->isVisible());
    }

    // A window manager may maximise or fill the screen with a fixed-size window on request (KWin
    // does); the window goes back to its normal state at its size and place. Asked of the window's
    // platform window, whose answer comes back as a manager's would.
    void refusesMaximiseAndFullScreen_data() {
        QTest::addColumn<int>("states");
        QTest::newRow("maximised") << int(Qt::WindowMaximized);
        QTest::newRow("full screen") << int(Qt::WindowFullScreen);
        QTest::newRow("both") << int(Qt::WindowMaximized | Qt::WindowFullScreen);
    }
    void refusesMaximiseAndFullScreen() {
        QFETCH(int, states);
        // Its place is the centred one, once the platform has told the frame.
        QTRY_VERIFY_WITH_TIMEOUT(OffCentre() <= 1, 10000);
        StatesSeen seen(form);
        form->windowHandle()->setWindowStates(Qt::WindowStates(states));
        QTRY_VERIFY2_WITH_TIMEOUT(seen.states.contains(Qt::WindowStates(states)),
                                  "the window never took the state", 10000);
        QTRY_COMPARE_WITH_TIMEOUT(form->windowState(), Qt::WindowNoState, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(OffCentre() <= 1, 10000);
        QCOMPARE(form->size(), QSize(242, 217));
    }

    // Pixels of the window as drawn: margins, road and outline, read-outs, cars.
    void drawsRoadMarginsReadoutsAndCars() {
        const QImage shot = Grab();
        QCOMPARE(shot.pixelColor(3, 120), QColor(128, 255, 255));   // left margin
        QCOMPARE(shot.pixelColor(200, 200), QColor(128, 255, 255)); // right margin
        QCOMPARE(shot.pixelColor(50, 120), QColor(192, 192, 192));  // road
        QCOMPARE(shot.pixelColor(8, 120), QColor(0, 0, 0));         // its outline
        QCOMPARE(shot.pixelColor(168, 120), QColor(0, 0, 0));
        QCOMPARE(shot.pixelColor(9, 120), QColor(192, 192, 192)); // one pixel wide
        QCOMPARE(shot.pixelColor(167, 120), QColor(192, 192, 192));
        QCOMPARE(shot.pixelColor(190, 70), QColor(0, 0, 0)); // read-out background
        // A single edge round each read-out: the black starts one pixel inside its box.
        for (QLabel* label : {form->Label1, form->Label3}) {
            const QRect box = label->geometry();
            const int middle = box.center().y();
            QVERIFY(shot.pixelColor(box.left(), middle) != QColor(0, 0, 0));
            QVERIFY(shot.pixelColor(box.right(), middle) != QColor(0, 0, 0));
            QCOMPARE(shot.pixelColor(box.left() + 1, middle), QColor(0, 0, 0));
            QCOMPARE(shot.pixelColor(box.right() - 1, middle), QColor(0, 0, 0));
        }
        // The black bar across each car's row 4 at its start place.
        QCOMPARE(shot.pixelColor(80 + 12, 184 + 4), QColor(0, 0, 0));
        QCOMPARE(shot.pixelColor(136 + 12, 0 + 4), QColor(0, 0, 0));
        // The hidden rivals leave the road showing.
        QCOMPARE(shot.pixelColor(32 + 12, 4), QColor(192, 192, 192));
    }

    // Each car in its own body colour; the rivals shown at their start places, where none
    // overlaps another.
    void eachCarShowsItsBodyColour_data() {
        QTest::addColumn<int>("image");
        QTest::addColumn<QColor>("body");
        QTest::newRow("player, red") << int(Image::Image1) << QColor(249, 45, 31);
        QTest::newRow("first rival, blue") << int(Image::Image2) << QColor(6, 47, 200);
        QTest::newRow("second rival, green") << int(Image::Image3) << QColor(6, 250, 6);
        QTest::newRow("third rival, yellow") << int(Image::Image4) << QColor(255, 255, 0);
    }
    void eachCarShowsItsBodyColour() {
        QFETCH(int, image);
        QFETCH(QColor, body);
        race::Sprite records[] = {program->Sprites().Image1, program->Sprites().Image2,
                                  program->Sprites().Image3, program->Sprites().Image4};
        race::Sprite& car = records[image];
        car.Visible = true;
        run->windows.SetSprite(Image(image), car);
        // Row 15, column 12 of the picture lies in the middle of the body.
        const QColor seen =
            Grab().pixelColor(qRound(car.Left / 15.0) + 12, qRound(car.Top / 15.0) + 15);
        const auto near = [](int a, int b) { return std::abs(a - b) <= 16; };
        QVERIFY2(near(seen.red(), body.red()) && near(seen.green(), body.green()) &&
                     near(seen.blue(), body.blue()),
                 qPrintable(seen.name()));
    }

    void readoutsAreYellowOnBlackAndNeverGrow() {
        for (QLabel* label : {form->Label1, form->Label3}) {
            QCOMPARE(label->text(), QStringLiteral("0"));
            QCOMPARE(label->palette().color(QPalette::WindowText), QColor(255, 255, 0));
            QCOMPARE(label->palette().color(QPalette::Window), QColor(0, 0, 0));
            QVERIFY(label->alignment() & Qt::AlignRight);
            QCOMPARE(label->frameShape(), QFrame::Panel);
            const QFontInfo face(label->font());
            QVERIFY2(QStringList({"IPAPGothic", "VL PGothic", "Noto Sans CJK JP", "TakaoPGothic"})
                         .contains(face.family()),
                     qPrintable(face.family()));
            QCOMPARE(label->font().pointSizeF(), 14.25);
            QCOMPARE(label->font().weight(), QFont::Bold);
            QVERIFY(!face.italic());
            QVERIFY(!label->font().underline() && !label->font().strikeOut());
            const QSize size = label->size();
            label->setText(QStringLiteral("2147483647000"));
            QCOMPARE(label->size(), size);
        }
        QCOMPARE(form->Label1->geometry(), QRect(184, 64, 49, 25));
    }

    void headingsTakeTheDefaultLabelLook() {
        QCOMPARE(form->Label2->text(), QStringLiteral("SCORE"));
        QCOMPARE(form->Label4->text(), QStringLiteral("DAMAGE"));
        for (QLabel* label : {form->Label2, form->Label4}) {
            QCOMPARE(label->font(), QApplication::font());
            QCOMPARE(label->size(), label->sizeHint());
            QVERIFY(label->autoFillBackground());
        }
    }

    // The desktop's control face, whatever the desktop sets: an opaque background in the button
    // colour with the text in the button-text colour. A palette of its own tells those roles
    // apart from the window's, which the default palette paints alike.
    void headingsShowTheDesktopsControlFace() {
        QPalette desktop = QApplication::palette();
        desktop.setColor(QPalette::Button, QColor(200, 120, 40));
        desktop.setColor(QPalette::ButtonText, QColor(20, 40, 160));
        desktop.setColor(QPalette::Window, QColor(230, 230, 230));
        desktop.setColor(QPalette::WindowText, QColor(90, 0, 0));
        struct Desktop { // the palette the other tests run with comes back, whatever fails here
            QPalette before = QApplication::palette();
            ~Desktop() { QApplication::setPalette(before); }
        } restore;
        QApplication::setPalette(desktop);
        run = std::make_unique<QtProgram>(log);
        form = run->RaceWindow();
        form->Timer1.Stop();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        const QImage shot = Grab();
        for (QLabel* label : {form->Label2, form->Label4}) {
            const QRect box = label->geometry();
            QCOMPARE(shot.pixelColor(box.topLeft()), desktop.color(QPalette::Button));
            QCOMPARE(shot.pixelColor(box.bottomRight()), desktop.color(QPalette::Button));
            // The stems of the letters are drawn in the text colour itself.
            int inText = 0;
            for (int y = box.top(); y <= box.bottom(); ++y) {
                for (int x = box.left(); x <= box.right(); ++x) {
                    inText += shot.pixelColor(x, y) == desktop.color(QPalette::ButtonText);
                }
            }
            QVERIFY2(inText >= 10, qPrintable(label->text()));
        }
    }

    // Bottom to top; where cars overlap Image4 covers Image3, Image3 Image1, Image1 Image2.
    void controlsStackInTheirOrder() {
        QStringList order;
        for (QObject* child : form->children()) {
            if (child->isWidgetType()) {
                order.append(child->objectName());
            }
        }
        QCOMPARE(order, QStringList({"Shape1", "Label1", "Image2", "Image1", "Label3", "Image3",
                                     "Label2", "Label4", "Image4"}));
    }

    void loadCentresTheWindowAndSetsTheSpeeds() {
        // The whole window, frame included: centred again once the platform tells the frame,
        // which comes after the window is made.
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        const auto offCentre = [&] {
            const QPoint off = form->frameGeometry().center() - screen.center();
            return std::max(std::abs(off.x()), std::abs(off.y()));
        };
        QTRY_VERIFY_WITH_TIMEOUT(offCentre() <= 1, 10000);
        QCOMPARE(program->State(), (race::RaceState{0, 0, 50, 50, 50, 0, 0, 0}));
    }

    void typedCharactersSteerAndKeysWithoutTextDoNothing() {
        QTest::keyClick(form, Qt::Key_4);
        QCOMPARE(program->Sprites().Image1.Left, 1100.f);
        QCOMPARE(form->Image1->x(), 73); // on screen at once, not at the next tick
        QTest::keyClick(form, Qt::Key_4, Qt::KeypadModifier);
        QCOMPARE(program->Sprites().Image1.Left, 1000.f);
        QTest::keyClick(form, Qt::Key_6);
        QCOMPARE(program->Sprites().Image1.Left, 1100.f);
        for (int i = 0; i < 12; ++i) {
            QTest::keyClick(form, Qt::Key_4);
        }
        QCOMPARE(program->Sprites().Image1.Left, 100.f);
        // At the leftmost place any character recovers a step; a key that types nothing does not.
        for (Qt::Key key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Shift, Qt::Key_F1}) {
            QTest::keyClick(form, key);
            QCOMPARE(program->Sprites().Image1.Left, 100.f);
        }
        // X11 gives Alt+6 and Super+6 the text "6"; on the desktop the game was made for they are
        // shortcuts, not typed characters.
        for (Qt::KeyboardModifier held : {Qt::AltModifier, Qt::MetaModifier}) {
            QKeyEvent chord(QEvent::KeyPress, Qt::Key_6, held, QStringLiteral("6"));
            QApplication::sendEvent(form, &chord);
            QCOMPARE(program->Sprites().Image1.Left, 100.f);
        }
        QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier, QString(QChar(0x7f)));
        QApplication::sendEvent(form, &del); // as X11 delivers it
        QCOMPARE(program->Sprites().Image1.Left, 100.f);
        QTest::keyClick(form, Qt::Key_A);
        QCOMPARE(program->Sprites().Image1.Left, 200.f);
        QCOMPARE(form->Image1->x(), 13);
    }

    // Control characters are typed characters too: at the leftmost place each recovers a step.
    // Tab among them, which a window would otherwise spend on moving the focus.
    void controlCharactersRunTheRecoveryStep_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::newRow("tab") << int(Qt::Key_Tab) << int(Qt::NoModifier) << "\t";
        QTest::newRow("return") << int(Qt::Key_Return) << int(Qt::NoModifier) << "\r";
        QTest::newRow("enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << "\r";
        QTest::newRow("escape") << int(Qt::Key_Escape) << int(Qt::NoModifier) << "\x1b";
        QTest::newRow("backspace") << int(Qt::Key_Backspace) << int(Qt::NoModifier) << "\b";
        QTest::newRow("space") << int(Qt::Key_Space) << int(Qt::NoModifier) << " ";
        QTest::newRow("ctrl+a") << int(Qt::Key_A) << int(Qt::ControlModifier) << "\x01";
    }
    void controlCharactersRunTheRecoveryStep() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        program->Sprites().Image1.Left = 100;
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));
        QCOMPARE(QApplication::focusWidget(), form); // where focus navigation would start
        // As X11 delivers them: the key, and the character it types.
        QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), text);
        QApplication::sendEvent(form, &press);
        QCOMPARE(program->Sprites().Image1.Left, 200.f);
        QCOMPARE(form->Image1->x(), 13);
        QVERIFY(form->isVisible());
    }

    // Each tick's counts land in their own read-outs: the score in Label1, the damage in Label3.
    void aTickWritesTheScoreAndTheDamageIntoTheirReadouts() {
        program->State().Damage = 41;
        program->State().Score = 7;
        program->Sprites().Image2.Left = 1200; // a touch, and a respawn in the same tick
        program->Sprites().Image2.Top = 3400;
        program->Form1_Timer1_Timer();
        QCOMPARE(form->Label1->text(), QStringLiteral("8"));
        QCOMPARE(form->Label3->text(), QStringLiteral("42"));
    }

    void heldKeyRepeatsSteerEachTime() {
        for (int i = 0; i < 3; ++i) {
            QKeyEvent repeat(QEvent::KeyPress, Qt::Key_6, Qt::NoModifier, QStringLiteral("6"),
                             i > 0);
            QApplication::sendEvent(form, &repeat);
        }
        QCOMPARE(program->Sprites().Image1.Left, 1500.f);
    }

    void timerDrivesTicksAndReadoutsFollow() {
        form->Timer1.Start();
        // About 64 ticks a second: the first rival has fallen well down the road in half a second.
        QTRY_VERIFY_WITH_TIMEOUT(program->Sprites().Image2.Top >= 1000, 10000);
        QVERIFY(std::count(log.begin(), log.end(), ui::testing::Open) >= 20);
        QCOMPARE(form->Image2->y(), qRound(program->Sprites().Image2.Top / 15.0));
        form->Timer1.Stop();
    }

    void unloadStopsThenClosesTheMusicAndTakesTheTimer() {
        form->Timer1.Start();
        QVERIFY(form->close());
        QCOMPARE(log, (std::vector<std::string>{ui::testing::Stop, ui::testing::Close}));
        QVERIFY(!form->Timer1.IsRunning());
        QTest::qWait(50);
        QCOMPARE(log.size(), size_t(2)); // no tick after the unload
    }
};

QTEST_MAIN(Form1Test)
#include "form1_test.moc"
