// The program as a whole: the shared race variables, the music, the two windows and every end.
#include "program.h"

#include "fonts.h"
#include "form1.h"
#include "form2.h"
#include "runtimeerror.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QTimer>

namespace ui {

Program::Program(std::unique_ptr<music::CommandLayer> commands, ErrorReporter reportError)
    : commands_(std::move(commands)), music_(*commands_), reportError_(std::move(reportError)),
      // The icon's PNG: Qt reads it without loading an image plugin, as .ico would need.
      icon_(QStringLiteral(":/assets/vork-race.png")) {
    // Whether to end for want of windows is decided here, back in the event loop, never by the
    // toolkit in the middle of the race's last tick.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    RegisterFontSubstitutes();
    form1_ = new Form1(*this);
    Guard([this] { form1_->Form_Load(); });
    if (!ended_) {
        form1_->show();
        // The race's last tick shows the results window; building it then would cost that tick
        // a few milliseconds. It is built once the race window is on screen, between two ticks.
        connect(form1_, &Form1::FirstFramePainted, this,
                [this] { QTimer::singleShot(0, this, &Program::PrepareResultsWindow); });
    }
}

Program::~Program() {
    delete form1_.data();
    delete form2_.data();
}

Form1* Program::RaceWindow() const {
    return form1_.data();
}

Form2* Program::ResultsWindow() const {
    return form2_.data();
}

void Program::ShowErrorBox(const QString& message) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("VORKレース"), message, QMessageBox::Ok);
    box.exec();
}

QString Program::ErrorMessage(const std::exception* error) {
    QString what;
    if (dynamic_cast<const race::OverflowError*>(error)) {
        what = QStringLiteral("オーバーフローしました。");
    } else if (dynamic_cast<const std::bad_alloc*>(error)) {
        what = QStringLiteral("メモリが不足しています。");
    } else if (error) {
        what = QStringLiteral("予期しないエラーです（%1）。")
                   .arg(QString::fromLocal8Bit(error->what()));
    } else {
        what = QStringLiteral("予期しないエラーです。");
    }
    return QStringLiteral("実行時エラー: %1\nVORKレースを終了します。").arg(what);
}

void Program::PrepareResultsWindow() {
    if (!form2_ && !ended_) {
        form2_ = new Form2(*this);
        form2_->Prepare();
    }
}

void Program::ShowResultsWindow() {
    if (!form2_) {
        form2_ = new Form2(*this);
    }
    if (!form2_->IsLoaded()) {
        form2_->Load();
    }
    form2_->show();
}

void Program::WindowUnloaded(QObject* window) {
    window->deleteLater();
    // Not here, inside the handler that unloaded it: the race's last tick shows the results
    // window right after unloading the race window.
    QTimer::singleShot(0, this, &Program::EndIfNoWindowIsLoaded);
}

void Program::EndIfNoWindowIsLoaded() {
    const bool raceLoaded = form1_ && form1_->IsLoaded();
    const bool resultsLoaded = form2_ && form2_->IsLoaded();
    if (!raceLoaded && !resultsLoaded) {
        EndProgram(0);
    }
}

void Program::EndProgram(int status) {
    if (ended_) {
        return;
    }
    ended_ = true;
    exitStatus_ = status;
    if (form1_) {
        form1_->Timer1.Stop();
    }
    QCoreApplication::exit(status);
}

void Program::Fail(const std::exception* error) noexcept {
    // Nothing of the race may go on behind the report, so stop its clock first.
    if (form1_) {
        form1_->Timer1.Stop();
    }
    ended_ = true;
    exitStatus_ = 1;
    try {
        reportError_(ErrorMessage(error));
    } catch (...) {
        // The program is ending either way.
    }
    QCoreApplication::exit(1);
}

} // namespace ui
