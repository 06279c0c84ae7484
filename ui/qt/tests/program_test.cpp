// The whole program on the Qt front end: the real event loop's end, the hand-over, the error box.
#include "ui/qt/tests/qtprogram.h"

#include <QMessageBox>
#include <QTest>
#include <QTimer>

using namespace ui;
using namespace ui::testing;
using Log = std::vector<std::string>;

class ProgramTest : public QObject {
    Q_OBJECT

    Log log;
    std::unique_ptr<QtProgram> run;
    Program* program = nullptr;

    void Start() {
        log.clear();
        run = std::make_unique<QtProgram>(log);
        program = &run->program;
    }

    // Runs the event loop until the program ends it; -1 if it still runs after `ms` (a bound
    // for a hang, far beyond what any of these paths takes).
    static int RunFor(int ms) {
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
        watchdog.start(ms);
        return QCoreApplication::exec();
    }

    // The damage at 100 and the first rival over the player: the next tick is the last.
    void LastTickComesNext() {
        program->State().Damage = 100;
        program->Sprites().Image2.Left = 1200;
        program->Sprites().Image2.Top = 2400;
    }

    // Waits in the event loop until the race has handed over to a results window on screen.
    bool WaitForResults() {
        return QTest::qWaitFor(
            [this] { return run->ResultsWindow() && run->ResultsWindow()->isVisible(); }, 10000);
    }

    static Log Ticks(const Log& log) {
        Log ticks;
        std::copy_if(log.begin(), log.end(), std::back_inserter(ticks),
                     [](const std::string& c) { return c == Open || c == Play; });
        return ticks;
    }

private slots:
    void cleanup() { run.reset(); }

    void startsWithTheRaceWindowAndNoMusicBeforeTheFirstTick() {
        Start();
        QVERIFY(run->RaceWindow()->isVisible());
        QVERIFY(!run->ResultsWindow());
        QVERIFY(log.empty());
        QTRY_VERIFY_WITH_TIMEOUT(log.size() >= 2, 10000);
        QCOMPARE(Log(log.begin(), log.begin() + 2), (Log{Open, Play}));
    }

    void closingTheRaceBeforeItsFirstTickEndsTheEventLoop() {
        Start();
        QTimer::singleShot(0, run->RaceWindow(), &QWidget::close);
        QCOMPARE(RunFor(10000), 0);
        QVERIFY(program->HasEnded());
        QCOMPARE(log, (Log{Stop, Close}));
    }

    void closingTheRaceMidwayEndsTheEventLoopWithoutResults() {
        Start();
        // Once the results window has been made ahead, unloaded and unseen, close the race.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [this] {
            if (run->ResultsWindow() && Ticks(log).size() >= 4) {
                run->RaceWindow()->close();
            }
        });
        poll.start(5);
        QCOMPARE(RunFor(10000), 0);
        QVERIFY(program->HasEnded());
        QCOMPARE(Log(log.end() - 2, log.end()), (Log{Stop, Close}));
        QCOMPARE(Ticks(log).size() + 2, log.size());
        QVERIFY(!program->IsLoaded(Window::Form2));
        QVERIFY(!run->ResultsWindow()->isVisible());
    }

    // Back in the loop after the last tick, the program goes on with the results window alone.
    void theRacesEndHandsOverToTheResultsWindowAndKeepsRunning() {
        Start();
        program->State().Score = 77;
        LastTickComesNext();
        QVERIFY2(WaitForResults(), "the results window did not come within 10 s");
        QTest::qWait(50); // a few turns of the loop, where a wrong end check would end the run
        QVERIFY(!program->HasEnded());
        QVERIFY(!run->RaceWindow());
        QCOMPARE(run->ResultsWindow()->Label1->text(), QStringLiteral("77"));
        QCOMPARE(run->ResultsWindow()->Label3->text(), QStringLiteral("人並みですね"));
        QCOMPARE(Log(log.end() - 4, log.end()), (Log{Stop, Close, Stop, Close}));
    }

    void theQuitButtonEndsTheEventLoopAtOnce() {
        Start();
        LastTickComesNext();
        QVERIFY2(WaitForResults(), "the results window did not come within 10 s");
        log.clear();
        QTimer::singleShot(
            0, [this] { QTest::mouseClick(run->ResultsWindow()->Command2, Qt::LeftButton); });
        QCOMPARE(RunFor(10000), 0);
        QCOMPARE(log, (Log{Stop, Close})); // and not again from the window's unload handler
        QVERIFY(run->ResultsWindow()->isVisible());
    }

    void closingTheResultsWindowEndsTheEventLoop() {
        Start();
        LastTickComesNext();
        QVERIFY2(WaitForResults(), "the results window did not come within 10 s");
        log.clear();
        QTimer::singleShot(0, [this] { run->ResultsWindow()->close(); });
        QCOMPARE(RunFor(10000), 0);
        QVERIFY(program->HasEnded());
        QCOMPARE(log, (Log{Stop, Close}));
    }

    // The real box: critical, captioned with the title, the message in Japanese; the event loop
    // ends with status 1 once it is dismissed, and no tick ran behind it.
    void aRunTimeErrorShowsTheErrorBoxAndEndsWithAFailure() {
        Start();
        program->State().Damage = std::numeric_limits<std::int32_t>::max();
        LastTickComesNext();
        program->State().Damage = std::numeric_limits<std::int32_t>::max();
        QString title, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        std::size_t sentWhileUp = 0;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) {
                return;
            }
            poll.stop();
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            sentWhileUp = log.size();
            QTest::qWait(100); // ticks would come now, were the race's clock still running
            sentWhileUp = log.size() - sentWhileUp;
            box->button(QMessageBox::Ok)->click();
        });
        poll.start(5);
        QCOMPARE(RunFor(10000), 1);
        QCOMPARE(title, QStringLiteral("VORKレース"));
        QCOMPARE(text, QStringLiteral(
                           "実行時エラー: オーバーフローしました。\nVORKレースを終了します。"));
        QCOMPARE(icon, QMessageBox::Critical);
        QCOMPARE(sentWhileUp, std::size_t(0));
        QCOMPARE(log, (Log{Open, Play})); // the tick stopped where the error arose
    }
};

QTEST_MAIN(ProgramTest)
#include "program_test.moc"
