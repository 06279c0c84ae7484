// The page's script, page.js and music.js, as the Page that C++ draws on.
#pragma once

#include "ui/web/page.h"

namespace ui::web {

// Each call goes to Module.vork, the object page.js hands the module when it starts it.
class JsPage : public Page {
public:
    void Make(int window) override;
    void Show(int window) override;
    void Move(int window, int left, int top) override;
    void Destroy(int window) override;
    void SetText(int window, std::string_view control, std::string_view utf8) override;
    void SetPicture(std::string_view control, int left, int top, bool visible) override;
    void PlaceTouchKey(std::string_view key, int left, int top, int width, int height,
                       bool visible) override;
    void Focus(int window, std::string_view control) override;
    int ScreenWidth() const override;
    int ScreenHeight() const override;
    double DevicePixelRatio() const override;
    void Fit(double cssPerPixel, double devicePerPixel) override;
    int OuterWidth(int window) const override;
    int OuterHeight(int window) const override;
    void Post() override;
    void ArmTimer(int milliseconds, int generation) override;
    void ArmRepeat(int milliseconds, int generation) override;
    void WatchFirstFrame() override;
    void ShowError(std::string_view utf8) override;
    void HideError() override;
    void ShowEnded(int status) override;
    void Reload() override;
    void PrepareMusic(bool loop) override;
    void UnlockMusic() override;
    void MusicWork(int command, double open) override;
    void ShutDownMusic() override;
};

} // namespace ui::web
