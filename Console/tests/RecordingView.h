/*
 * Lets the form's logic run without a window. What the form sets ends up in public members, as a
 * growing list, a counter or the latest value, and what it asks for is read from the same members,
 * so a test can check the form's output and also play the user by changing a field. The custom
 * view and the header are genuine Pavex objects, so selection, scrolling and section widths behave
 * as usual. The view has to outlive the form that works on it.
 */
#pragma once
// The main form's widgets as a test sees them: a custom view over a host
// that records, a header with the console's four sections, and a record of
// every text, message, state and clipboard the form set.

#include "MainForm.h"

#include <Pavex/PavexFormTools.h>

#include <string>
#include <vector>

namespace KytoConsole::Testing {

// Counts repaint requests and ignores the rest. The view's own timers never fire, and it never has
// the focus, so a test sees only what it caused itself.
class TRecordingHost : public Pavex::ICustomViewHost {
public:
    void Invalidate(const Pavex::TRect* rect, bool) override
    {
        // A null rectangle asks for the whole view. It is counted apart because the trimming test
        // looks for full repaints only.
        if (rect == nullptr)
            ++wholeInvalidations;
        else
            ++rectInvalidations;
    }
    void ScrollBarsChanged() override {}
    void StartTimer(int, int) override {}
    void StopTimer(int) override {}
    bool HasFocus() const override { return false; }
    void SetFocus() override {}

    int wholeInvalidations = 0;
    int rectInvalidations = 0;
};

// A window reduced to its bounds and state. Normal and current bounds are the same, so a maximised
// window has no separate restore size here.
class TFakePlacementForm : public Pavex::IPlacementForm {
public:
    Pavex::TFormBorderStyle BorderStyle() const override { return Pavex::TFormBorderStyle::bsSizeable; }
    std::int32_t Tag() const override { return 0; }
    Pavex::TWindowState WindowState() const override { return state; }
    void SetWindowState(Pavex::TWindowState value) override { state = value; }
    Pavex::TRect BoundsRect() const override { return bounds; }
    Pavex::TRect NormalBounds() const override { return bounds; }
    void SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) override
    {
        // Converts a size to edges: left 40 and width 760 give a right edge of 800.
        bounds = Pavex::TRect{left, top, left + width, top + height};
    }

    Pavex::TWindowState state = Pavex::TWindowState::wsNormal;
    // 753 wide and 389 high. A test that restores a placement has to use another size to see a
    // difference.
    Pavex::TRect bounds{100, 80, 853, 469};
};

class TRecordingView : public IMainFrmView {
public:
    TRecordingView()
    {
        // The host is declared before the private view, so it exists when the view is given its
        // address and is destroyed after it.
        m_View.SetHost(&host);
        // Low enough that forty rows do not fit, which the scrolling test needs to see the
        // position move.
        m_View.Resize(700, 200);
        // Starting widths only; the form replaces them with those of its table columns.
        for (const auto& [caption, width] : std::vector<std::pair<const char*, int>>{
                 {"", 20}, {"Time", 120}, {"Comment", 120}, {"Progress", 60}}) {
            Pavex::TPavexHeaderSection* section = m_Header.Sections().Add();
            section->SetCaption(caption);
            section->SetWidth(width);
        }
    }

    Pavex::TCustomView& CustomView() override { return m_View; }
    Pavex::TPavexHeader& Header() override { return m_Header; }
    void SetStatusText(const std::string& text) override { statusTexts.push_back(text); }
    void ShowErrorMessage(const std::string& text) override { messages.push_back(text); }
    void SetBusyCursor(bool busy) override { cursors.push_back(busy); }
    void ProcessMessages() override { ++processed; }
    std::string ServerEditText() const override { return serverText; }
    void SetServerEditText(const std::string& text) override { serverText = text; }
    void SetServerEditEnabled(bool enabled) override { serverEnabled = enabled; }
    void SetConnectCaption(const std::string& caption) override { connectCaption = caption; }
    void SetConnectEnabled(bool enabled) override { connectEnabled = enabled; }
    void SetCopyEnabled(bool enabled) override { copyEnabled = enabled; }
    bool ScrollLockDown() const override { return scrollLock; }
    void SetScrollLockDown(bool down) override { scrollLock = down; }
    void SetOnTopDown(bool down) override { onTopDown = down; }
    void SetTopmost(bool topmost) override { this->topmost = topmost; }
    void SetClipboardText(const std::string& text) override { clipboard = text; }
    void CloseForm() override { ++closed; }
    Pavex::IPlacementForm& PlacementForm() override { return placement; }

    // Gives an empty string before the first status, where back() on an empty list would be
    // undefined.
    std::string LastStatus() const { return statusTexts.empty() ? std::string() : statusTexts.back(); }

    TRecordingHost host;
    TFakePlacementForm placement;
    std::vector<std::string> statusTexts;
    std::vector<std::string> messages;
    std::vector<bool> cursors;
    int processed = 0;
    std::string serverText;
    bool serverEnabled = true;
    std::string connectCaption = "Connect";
    bool connectEnabled = true;
    bool copyEnabled = false;
    bool scrollLock = false;
    bool onTopDown = false;
    bool topmost = false;
    std::string clipboard;
    int closed = 0;

private:
    Pavex::TCustomView m_View;
    Pavex::TPavexHeader m_Header;
};

} // namespace KytoConsole::Testing
