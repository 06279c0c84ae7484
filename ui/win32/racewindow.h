// The race window in Win32 and GDI: the road, the cars and the read-outs, drawn as the flow says.
#pragma once

#include "ui/win32/designedwindow.h"
#include "ui/win32/modalloops.h"

#include <string>
#include <windows.h>

namespace ui {
class Program;
}

namespace ui::win32 {

class RaceWindow final : private MessageHandler {
public:
    RaceWindow(HINSTANCE instance, HICON icon, HICON smallIcon, Program& program,
               ModalLoops& modalLoops);

    HWND Handle() const { return look_.Handle(); }
    UINT Dpi() const { return look_.Dpi(); }

    void SetSprite(Image image, const race::Sprite& record) { look_.SetSprite(image, record); }
    void SetText(Label label, std::wstring text) { look_.SetText(label, std::move(text)); }

private:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    Program& program_;
    ModalLoops& modalLoops_;
    DesignedWindow look_;
    bool painted_ = false;
};

} // namespace ui::win32
