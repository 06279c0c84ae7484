// The results window in Qt: the score, its rating and the quit button, drawn as the flow says.
#pragma once

#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

namespace ui {

class Program;

class Form2Widget : public QWidget {
    Q_OBJECT
public:
    Form2Widget(Program& program, const QIcon& icon);

    QLabel* Label1; // the score
    QLabel* Label2; // "SCORE"
    QLabel* Label3; // the rating
    QPushButton* Command2;

    // Builds the native window and resolves fonts and styles ahead of time, so that showing the
    // window later costs little; it stays out of sight.
    void Prepare();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    Program& program_;
};

} // namespace ui
