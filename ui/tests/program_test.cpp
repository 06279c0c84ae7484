// Start-up, the hand-over to the results window and every way the program ends.
#include "form1.h"
#include "form2.h"
#include "program.h"
#include "recordingcommands.h"

#include <QTest>
#include <QTimer>

using namespace ui;
using namespace ui::testing;
using Log = std::vector<std::string>;

// Tells of every window as it is first shown.
class ShowWatcher : public QObject {
public:
    explicit ShowWatcher(std::function<void(QObject*)> onShow) : onShow_(std::move(onShow)) {
        qApp->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow()) {
            onShow_(watched);
        }
        return false;
    }

private:
    std::function<void(QObject*)> onShow_;
};

class ProgramTest : public QObject {
    Q_OBJECT

    Log log;
    QStringList errors;
    std::unique_ptr<Program> program;

    RecordingCommands* recording = nullptr;

    void Start() {
        log.clear();
        errors.clear();
        auto commands = std::make_unique<RecordingCommands>(log);
        recording = commands.get();
        program = std::make_unique<Program>(std::move(commands),
                                            [this](const QString& m) { errors.append(m); });
    }

    // Runs the event loop until the program ends; -1 if it is still running after `ms`.
    int RunFor(int ms) {
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
        watchdog.start(ms);
        return QCoreApplication::exec();
    }

    // Sets up the last tick: the damage at 100 and the first rival in collision with the player.
    void LastTickComesNext() {
        program->State().Damage = 100;
        program->RaceWindow()->Sprites().Image2.Left = 1200;
        program->RaceWindow()->Sprites().Image2.Top = 2400;
    }

    // The results window may be built early, but must not be loaded or seen before its time.
    bool ResultsLoadedOrSeen() const {
        const Form2* results = program->ResultsWindow();
        return results && (results->IsLoaded() || results->isVisible());
    }

    static Log Ticks(const Log& log) {
        Log ticks;
        std::copy_if(log.begin(), log.end(), std::back_inserter(ticks),
                     [](const std::string& c) { return c == Open || c == Play; });
        return ticks;
    }

private slots:
    void cleanup() { program.reset(); }

    void startsWithTheRaceWindowAndNoMusicBeforeTheFirstTick() {
        Start();
        QVERIFY(program->RaceWindow()->isVisible());
        QVERIFY(!program->ResultsWindow());
        QVERIFY(log.empty());
        QTRY_VERIFY_WITH_TIMEOUT(!log.empty(), 1000);
        QCOMPARE(Log(log.begin(), log.begin() + 2), (Log{Open, Play}));
    }

    void closingTheRaceBeforeItsFirstTickEndsTheProgram() {
        Start();
        QTimer::singleShot(0, program->RaceWindow(), &QWidget::close);
        QCOMPARE(RunFor(2000), 0);
        QVERIFY(program->HasEnded());
        QCOMPARE(log, (Log{Stop, Close}));
        QVERIFY(!ResultsLoadedOrSeen());
    }

    void closingTheRaceMidwayStopsTheMusicAndShowsNoResults() {
        Start();
        bool prepared = false; // the results window is built ahead, unloaded and unseen
        QTimer::singleShot(300, program->RaceWindow(), [&] {
            prepared = program->ResultsWindow() != nullptr;
            program->RaceWindow()->close();
        });
        QCOMPARE(RunFor(2000), 0);
        QVERIFY(prepared);
        QVERIFY(program->HasEnded());
        QVERIFY(log.size() > 4);
        QCOMPARE(Log(log.end() - 2, log.end()), (Log{Stop, Close}));
        QCOMPARE(Ticks(log).size() + 2, log.size());
        QVERIFY(!ResultsLoadedOrSeen());
    }

    // The last tick: stop and close, the race window's unload sends them again, then the results
    // window loads with the final score before it is first shown; back in the loop the program
    // goes on with it alone.
    void theRacesEndHandsOverToTheResultsWindowAndKeepsRunning() {
        Log events;
        Start();
        program->State().Score = 77;
        LastTickComesNext();
        // Each command, marked with the windows loaded when it went out.
        recording->onSend = [&](std::string_view command) {
            const bool race = program->RaceWindow() && program->RaceWindow()->IsLoaded();
            events.push_back(std::string(command) + (race ? " [race]" : "") +
                             (ResultsLoadedOrSeen() ? " [results]" : ""));
        };
        ShowWatcher watcher([&](QObject* window) {
            if (window == program->ResultsWindow()) {
                events.push_back("results shown with " +
                                 program->ResultsWindow()->Label1->text().toStdString());
            }
        });
        QTimer::singleShot(200, [] { QCoreApplication::exit(-1); });
        QCOMPARE(QCoreApplication::exec(), -1);
        const std::string race = " [race]";
        QCOMPARE(events, (Log{Open + race, Play + race, Stop + race, Close + race, Stop + race,
                              Close + race, "results shown with 77"}));
        QVERIFY(!program->RaceWindow() || !program->RaceWindow()->IsLoaded());
        Form2* results = program->ResultsWindow();
        QVERIFY(results);
        QVERIFY(results->isVisible());
        QCOMPARE(results->Label3->text(), QStringLiteral("人並みですね"));
        QVERIFY(!program->HasEnded());
    }

    void theQuitButtonSendsStopAndCloseOnceAndEndsAtOnce() {
        Start();
        LastTickComesNext();
        QTimer::singleShot(200, [this] {
            log.clear();
            QTest::mouseClick(program->ResultsWindow()->Command2, Qt::LeftButton);
        });
        QCOMPARE(RunFor(2000), 0);
        QCOMPARE(log, (Log{Stop, Close})); // and not again from the window's unload handler
        QVERIFY(program->ResultsWindow()->IsLoaded());
    }

    void closingTheResultsWindowSendsStopAndCloseOnceAndEnds() {
        Start();
        LastTickComesNext();
        QTimer::singleShot(200, [this] {
            log.clear();
            QVERIFY(program->ResultsWindow()->close());
        });
        QCOMPARE(RunFor(2000), 0);
        QVERIFY(program->HasEnded());
        QCOMPARE(log, (Log{Stop, Close}));
    }

    void aRunTimeErrorIsReportedAndEndsTheProgramWithAFailure() {
        Start();
        program->State().Damage = std::numeric_limits<std::int32_t>::max();
        program->RaceWindow()->Sprites().Image2.Left = 1200;
        program->RaceWindow()->Sprites().Image2.Top = 2400;
        QCOMPARE(RunFor(2000), 1);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors[0].contains(QStringLiteral("オーバーフロー")), qPrintable(errors[0]));
        QCOMPARE(log, (Log{Open, Play})); // the tick stopped where the error arose
        QVERIFY(!program->RaceWindow()->Timer1.IsRunning());
    }

    void errorMessagesNameTheError() {
        const std::runtime_error other("disk on fire");
        QVERIFY(Program::ErrorMessage(&other).contains(QStringLiteral("disk on fire")));
        QVERIFY(Program::ErrorMessage(nullptr).contains(QStringLiteral("実行時エラー")));
    }
};

QTEST_MAIN(ProgramTest)
#include "program_test.moc"
