#pragma once
// The toolbar's window, TToolbarFrm: the band's form in the browser host's
// band site. It registers the eight actions (navigate, navigatenewwindow,
// up, highlight, uninstall, findkeyword, previouskeyword, nextkeyword),
// has its widgets built from the band's definition (or shows the error
// text), keeps the find object of the browser's page, asks the band site
// for a row of its own the first time for the user, and follows the
// browser's navigations.
//
// "navigate" and "navigatenewwindow" open only http, https and file
// addresses; any other (javascript:, data:, ...) is ignored.
//
// The row: the first window of a user (the setting Initialized false)
// asks its site (IOleCommandTarget, CGID_KytoBandSite,
// BANDSITE_CMDID_OWN_ROW) for a row of its own; a move of the visible
// window after that (the form's or its top-level window's) sets
// Initialized.

#include <ZorvoExplorerToolbar/ToolbarWidgetConfigWrappers.h>
#include <ZorvoExplorerToolbar/Toolbar_ConfigXml.h>
#include <ZorvoExplorerToolbar/Toolbar_Timers.h>
#include <ZorvoExplorerToolbar/ZorvoExplorerToolbarExport.h>

#include <PavexWidgets/PavexBandForm.h>

#include <Pavex/PavexColors.h>
#include <Pavex/WebBrowserFind2.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Toolbar {

class TToolbarBand;

// Message boxes on the screen serve as the window prompt while a toolbar
// window holds them (Toolbar_WindowPrompt.cpp).
ZORVOEXPLORERTOOLBAR_EXPORT void HoldWindowPrompt(bool hold);

class ZORVOEXPLORERTOOLBAR_EXPORT TToolbarFrm : public PavexWidgets::TBandFormWidget {
public:
    static constexpr std::int32_t INIT_TIMER_INTERVAL = 100;
    static constexpr std::uint32_t FORWARD_FLAGS = Pavex::TWebBrowserFind2::sfWholeWord | Pavex::TWebBrowserFind2::sfSelect;
    static constexpr std::uint32_t BACKWARD_FLAGS = FORWARD_FLAGS | Pavex::TWebBrowserFind2::sfBackward;

    explicit TToolbarFrm(QWidget* parent = nullptr);
    ~TToolbarFrm() override;

    void AfterCreate() override;

    // ---- The actions ----
    void ActionNavigate(Pavex::TObject* sender, const std::string& parameter);
    void ActionNavigateNewWindow(Pavex::TObject* sender, const std::string& parameter);
    void ActionUp(Pavex::TObject* sender, const std::string& parameter);
    void ActionHighlight(Pavex::TObject* sender, const std::string& parameter);
    void ActionUninstall(Pavex::TObject* sender, const std::string& parameter);
    void ActionFindKeyword(Pavex::TObject* sender, const std::string& parameter);
    void ActionPreviousKeyword(Pavex::TObject* sender, const std::string& parameter);
    void ActionNextKeyword(Pavex::TObject* sender, const std::string& parameter);

    // ---- What the window holds ----
    TToolbarActionLibrary* ActionLibrary() const noexcept { return m_ActionLibrary.get(); }
    TBaseToolbarVisualItemWrapper* Builder() const noexcept { return m_Builder.get(); }
    Pavex::TWebBrowserFind2* Find() const noexcept { return m_Find.get(); }
    Pavex::ITimer& InitTimer() const noexcept { return *m_InitTimer; }
    const std::string& LastKeywordText() const noexcept { return m_LastKeywordText; }
    bool Closing() const noexcept { return m_Closing; }
    bool RowPlaced() const noexcept { return m_RowPlaced; }
    // Whether Shift is down now (the keyboard's state; tests set their own).
    std::function<bool()> ShiftDown;

    // One tick of the start-up timer.
    void InitTimerTimer();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    void FormHide();
    void WindowMoved();
    // The find object for the browser, made on first use; false without a
    // browser.
    bool EnsureFind();
    void PrepareKeywords(const std::string& parameter);
    void SearchKeywords(bool backward);
    void Navigate(const std::string& address, std::int32_t flags);
    void ShowAbout();
    Platform::IWebBrowser2* Browser() const;
    TToolbarBand* ToolbarBand() const;

    // The band's definition, held while the widgets are.
    std::shared_ptr<TXmlConfig> m_Definition;
    std::unique_ptr<TToolbarActionLibrary> m_ActionLibrary;
    std::unique_ptr<TBaseToolbarVisualItemWrapper> m_Builder;
    std::unique_ptr<Pavex::TWebBrowserFind2> m_Find;
    std::unique_ptr<Pavex::ITimer> m_InitTimer;
    Pavex::Color m_HighlightSingleColor = 0;
    std::int32_t m_HighlightMode = 0;
    std::vector<Pavex::Color> m_HighlightColors;
    bool m_HighlightSettingsLoaded = false;
    std::string m_LastKeywordText;
    bool m_Closing = false;
    bool m_RowPlaced = false;
    QPointer<QWidget> m_WatchedWindow;
};

} // namespace Toolbar
