// The results window: the final score, its rating, and the quit button.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <cstdint>

namespace ui {

class Program;

// The rating for a final score: four messages by fixed thresholds.
QString RatingMessage(std::int16_t score);

class Form2 : public QWidget {
    Q_OBJECT
public:
    explicit Form2(Program& program);

    QLabel* Label1; // the score
    QLabel* Label2; // "SCORE"
    QLabel* Label3; // the rating
    QPushButton* Command2;

    void Form_Load();
    void Command2_Click();
    void Form_Unload(std::int16_t& Cancel);

    // Builds the native window and resolves fonts and styles ahead of time, so that showing the
    // window later costs little; the window stays unloaded and out of sight.
    void Prepare();
    // Runs the load handler and marks the window loaded; it is not shown yet.
    void Load();
    bool IsLoaded() const { return loaded_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    Program& program_;
    bool loaded_ = false;
};

} // namespace ui
