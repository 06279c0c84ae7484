// The results window on the offscreen platform: the rating, its layout, fonts and focus.
#include "ui/form2.h"
#include "ui/qt/tests/qtprogram.h"

#include <QFontInfo>
#include <QTest>

using namespace ui;
using ui::testing::QtProgram;

class Form2Test : public QObject {
    Q_OBJECT

    std::vector<std::string> log;
    std::unique_ptr<QtProgram> run;
    Program* program = nullptr;

    // The results window as the race's last tick shows it, for a given final score.
    Form2Widget* ShowResults(std::int16_t score) {
        log.clear();
        run = std::make_unique<QtProgram>(log);
        program = &run->program;
        run->RaceWindow()->Timer1.Stop();
        program->State().Score = score;
        program->State().Damage = 100; // and the first rival over the player: the race ends
        program->Sprites().Image2.Left = 1200;
        program->Sprites().Image2.Top = 2400;
        program->Form1_Timer1_Timer();
        return run->ResultsWindow();
    }

private slots:
    void cleanup() { run.reset(); }

    void ratingFollowsTheThresholds_data() {
        QTest::addColumn<int>("score");
        QTest::addColumn<QString>("message");
        QTest::newRow("negative") << -5 << "猿並みですね";
        QTest::newRow("lowest") << -32768 << "猿並みですね";
        QTest::newRow("zero") << 0 << "猿並みですね";
        QTest::newRow("60") << 60 << "猿並みですね";
        QTest::newRow("61") << 61 << "人並みですね";
        QTest::newRow("130") << 130 << "人並みですね";
        QTest::newRow("131") << 131 << "なかなかです";
        QTest::newRow("250") << 250 << "なかなかです";
        QTest::newRow("251") << 251 << "人間か？";
        QTest::newRow("32767") << 32767 << "人間か？";
    }
    void ratingFollowsTheThresholds() {
        QFETCH(int, score);
        QFETCH(QString, message);
        QCOMPARE(QString::fromUtf8(RatingMessage(static_cast<std::int16_t>(score))), message);
        // The window's own three tests give the same text, and the score in plain digits.
        Form2Widget* form = ShowResults(static_cast<std::int16_t>(score));
        QCOMPARE(form->Label3->text(), message);
        QCOMPARE(form->Label1->text(), QString::number(score));
    }

    void layoutFontsAndTexts() {
        Form2Widget* form = ShowResults(0);
        QVERIFY(QTest::qWaitForWindowExposed(form));
        QCOMPARE(form->size(), QSize(128, 213));
        QCOMPARE(form->minimumSize(), form->maximumSize());
        QCOMPARE(form->windowTitle(), QStringLiteral("VORKレース"));
        QVERIFY(!(form->windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(form->windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(form->windowFlags() & Qt::WindowCloseButtonHint);
        QCOMPARE(form->windowIcon().cacheKey(), run->windows.Icon().cacheKey());
        QCOMPARE(form->Label2->geometry(), QRect(32, 16, 57, 17));
        QCOMPARE(form->Label1->geometry(), QRect(24, 48, 81, 33));
        QCOMPARE(form->Label3->geometry(), QRect(24, 96, 81, 25));
        QCOMPARE(form->Command2->geometry(), QRect(24, 152, 81, 25));
        QCOMPARE(form->Label2->text(), QStringLiteral("SCORE"));
        QCOMPARE(form->Command2->text(), QStringLiteral("終了"));
        QCOMPARE(form->Label1->text(), QStringLiteral("0"));

        struct Expected {
            QLabel* label;
            double points;
            int weight;
        };
        for (const Expected& e :
             {Expected{form->Label2, 12, 700}, Expected{form->Label1, 20.25, 400},
              Expected{form->Label3, 9.75, 400}}) {
            QCOMPARE(e.label->font().pointSizeF(), e.points);
            QCOMPARE(int(e.label->font().weight()), e.weight);
            QCOMPARE(QFontInfo(e.label->font()).family(), QStringLiteral("IPAPGothic"));
            QVERIFY(!QFontInfo(e.label->font()).italic());
            QVERIFY(!e.label->font().underline() && !e.label->font().strikeOut());
        }
        for (QLabel* label : {form->Label1, form->Label3}) {
            QCOMPARE(label->palette().color(QPalette::WindowText), QColor(255, 255, 0));
            QCOMPARE(label->palette().color(QPalette::Window), QColor(0, 0, 0));
            QVERIFY(label->alignment() & Qt::AlignRight);
            QCOMPARE(label->frameShape(), QFrame::Panel);
        }
        // The heading "SCORE" is a plain label: no edge, its text from the left, the window's own
        // background right up to its corners.
        QCOMPARE(form->Label2->frameShape(), QFrame::NoFrame);
        QCOMPARE(form->Label2->frameWidth(), 0);
        QCOMPARE(form->Label2->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
        const QImage window = form->grab().toImage();
        const QColor face = form->palette().color(QPalette::Window);
        const QRect heading = form->Label2->geometry();
        for (const QPoint corner :
             {heading.topLeft(), heading.topRight(), heading.bottomLeft(), heading.bottomRight()}) {
            QCOMPARE(window.pixelColor(corner), face);
        }
        QCOMPARE(form->Command2->font(), QApplication::font(form->Command2));
        const QImage shot = form->grab().toImage();
        QCOMPARE(shot.pixelColor(30, 60), QColor(0, 0, 0));
    }

    // The focused button answers Space and Enter, as a focused push button does (it is the
    // default only while it holds the focus); Escape finds no cancel button.
    void quitButtonHasTheFocusAndTheKeysOfAFocusedButton_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("space") << int(Qt::Key_Space);
        QTest::newRow("return") << int(Qt::Key_Return);
    }
    void quitButtonHasTheFocusAndTheKeysOfAFocusedButton() {
        QFETCH(int, key);
        Form2Widget* form = ShowResults(42);
        // Not the window's default button: before the button has the keyboard it is drawn as a
        // plain one, and it acts as the default only while it holds the focus.
        QVERIFY(!form->Command2->isDefault());
        QVERIFY(QTest::qWaitForWindowActive(form));
        QCOMPARE(QApplication::focusWidget(), form->Command2);
        log.clear();
        QTest::keyClick(form->Command2, Qt::Key_Escape);
        QVERIFY(log.empty());
        QVERIFY(!program->HasEnded());
        QTest::keyClick(form->Command2, Qt::Key(key));
        QCOMPARE(log, (std::vector<std::string>{ui::testing::Stop, ui::testing::Close}));
        QVERIFY(program->HasEnded());
    }
};

QTEST_MAIN(Form2Test)
#include "form2_test.moc"
