// The Qt front end's window system: makes, draws and takes down the two windows the flow asks for.
#pragma once

#include "ui/windowsystem.h"

#include <QIcon>
#include <QObject>
#include <QPointer>

namespace ui {

class Program;
class Form1Widget;
class Form2Widget;

// Everything here is toolkit work; what happens when is the flow's (ui::Program). Attach the
// program before it starts.
class QtWindows final : public QObject, public WindowSystem {
    Q_OBJECT
public:
    QtWindows();
    ~QtWindows() override;

    void Attach(Program& program) { program_ = &program; }

    const QIcon& Icon() const { return icon_; }
    // The windows as they stand, for tests; null where not made or taken down.
    Form1Widget* RaceWindow() const;
    Form2Widget* ResultsWindow() const;

    void Make(Window window) override;
    void Show(Window window) override;
    void Move(Window window, float left, float top) override;
    void Destroy(Window window) override;
    void SetText(Window window, Label label, std::string_view utf8) override;
    void SetSprite(Image image, const race::Sprite& record) override;
    void StartTimer1() override;
    void StopTimer1() override;
    TwipsSize ScreenSize() const override;
    std::optional<TwipsSize> OuterSize(Window window) const override;
    void Post(std::function<void()> task) override;
    void ShowError(std::string_view utf8) override;
    void EndProgram(int status) override;

private:
    QWidget* Widget(Window window) const;
    void TakeDownLeaving();

    Program* program_ = nullptr;
    QIcon icon_;
    QPointer<Form1Widget> form1_;
    QPointer<Form2Widget> form2_;
    QPointer<Form1Widget> leaving_; // the race window, unloaded and not yet off the screen
};

} // namespace ui
