// The results window: the final score, its rating, and the quit button.
#include "form2.h"

#include "desktop.h"
#include "fonts.h"
#include "program.h"
#include "readout.h"
#include "twips.h"

#include <QCloseEvent>

namespace ui {

namespace {

const QString Monkey = QStringLiteral("猿並みですね");
const QString Ordinary = QStringLiteral("人並みですね");
const QString QuiteGood = QStringLiteral("なかなかです");
const QString Human = QStringLiteral("人間か？");

} // namespace

// Tests from the highest threshold down, so the first match decides. The bounds are strict: 250
// gives QuiteGood and 251 gives Human, while 60, zero and negative scores fall through to Monkey.
QString RatingMessage(std::int16_t score) {
    if (score > 250) {
        return Human;
    }
    if (score > 130) {
        return QuiteGood;
    }
    if (score > 60) {
        return Ordinary;
    }
    return Monkey;
}

// CustomizeWindowHint drops the default decorations, so the frame gets just the title, system menu
// and close button named here, with no minimise or maximise button.
Form2::Form2(Program& program)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      program_(program) {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("VORKレース"));
    desktop::KeepAsDescribed(this);
    setWindowIcon(program.Icon());
    setFixedSize(ToPixels(1920), ToPixels(3195));

    Label2 = FixedLabel(QStringLiteral("SCORE"), TwipsRect(480, 240, 855, 255), MsPGothic(12, 700),
                        this);
    Label1 = FixedLabel(QString(), TwipsRect(360, 720, 1215, 495), MsPGothic(20.25, 400), this);
    MakeReadout(Label1);
    // Form_Load has no branch for scores of 60 or less, so this starting text is what they show.
    Label3 = FixedLabel(Monkey, TwipsRect(360, 1440, 1215, 375), MsPGothic(9.75, 400), this);
    MakeReadout(Label3);
    Command2 = new QPushButton(QStringLiteral("終了"), this);
    Command2->setGeometry(TwipsRect(360, 2280, 1215, 375));
    // Not the window's default button: Enter presses it only because it has the focus.
    Command2->setAutoDefault(true);
    Command2->setDefault(false);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label1->setObjectName(QStringLiteral("Label1"));
    Label3->setObjectName(QStringLiteral("Label3"));
    Command2->setObjectName(QStringLiteral("Command2"));
    Command2->setFocus();

    // The click goes through the program's Guard, as the unload in closeEvent does.
    connect(Command2, &QPushButton::clicked, this,
            [this] { program_.Guard([this] { Command2_Click(); }); });
}

// Does the style and font work for the window and its children and creates the native window
// without showing it, which leaves less to do at the first show.
void Form2::Prepare() {
    ensurePolished();
    for (QWidget* control : findChildren<QWidget*>()) {
        control->ensurePolished();
    }
    create();
}

// The flag is what lets closeEvent run the unload handler later.
void Form2::Load() {
    loaded_ = true;
    Form_Load();
}

void Form2::Form_Load() {
    const std::int16_t score = program_.State().Score;
    Label1->setText(QString::number(score));
    // Each passing test replaces the text, so the last one that passes decides.
    if (score > 60) {
        Label3->setText(Ordinary);
    }
    if (score > 130) {
        Label3->setText(QuiteGood);
    }
    if (score > 250) {
        Label3->setText(Human);
    }
}

// Stops and closes the music here because this path ends the program without calling Form_Unload.
void Form2::Command2_Click() {
    program_.Music().Stop();
    program_.Music().Close();
    program_.EndProgram(0);
}

void Form2::Form_Unload(std::int16_t& /*Cancel*/) {
    program_.Music().Stop();
    program_.Music().Close();
}

void Form2::closeEvent(QCloseEvent* event) {
    if (loaded_) {
        program_.Guard([this] {
            std::int16_t Cancel = 0;
            Form_Unload(Cancel);
            // Cleared before the program is told, so a further close event arriving from that call
            // skips the unload handler.
            loaded_ = false;
            program_.WindowUnloaded(this);
        });
    }
    // Accepted whether or not the window was loaded; Cancel is not consulted, so a close is never
    // refused.
    event->accept();
}

} // namespace ui
