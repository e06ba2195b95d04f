/*
 * Runs the toolbar form inside a browser band: it builds the buttons from the band's definition
 * and ties action names to methods that drive the browser. AfterCreate needs the band to be
 * attached already, because the definition comes from it. Showing the form starts a timer that
 * asks the host for a row, waits until the page is complete and then stops; later navigations
 * start it again through the band's event. The keyword actions share one find object and the text
 * it was last prepared with; hiding the form drops both, so they are prepared anew afterwards.
 */
#include <ZorvoExplorerToolbar/Toolbar_Form.h>

#include <ZorvoExplorerToolbar/Toolbar_Band.h>
#include <ZorvoExplorerToolbar/Toolbar_Config.h>
#include <ZorvoExplorerToolbar/Toolbar_Install.h>
#include <ZorvoExplorerToolbar/Toolbar_Prompt.h>
#include <ZorvoExplorerToolbar/URITools.h>

#include <PavexWidgets/PavexAboutForm.h>

#include <Pavex/PavexComPtr.h>
#include <Pavex/PavexContracts.h>
#include <Pavex/PavexVersionInfo.h>
#include <Pavex/RefineTokenizer.h>
#include <Pavex/RefineTokens.h>

#include <Platform/ComBrowser.h>
#include <Platform/Utf8.h>

#include <QGuiApplication>
#include <QMouseEvent>

#include <algorithm>
#include <cctype>

namespace Toolbar {

namespace FormDetail {

using S = Settings::TToolbarConfigSystemSection;

// "navigate" opens web and file addresses only.
bool NavigableAddress(const std::string& address)
{
    const std::size_t colon = address.find(':');
    if (colon == std::string::npos)
        return false;
    std::string scheme = address.substr(0, colon);
    // tolower is undefined for negative values, which a plain char can hold in UTF-8 text; hence
    // the inner cast.
    for (char& c : scheme)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme == "http" || scheme == "https" || scheme == "file";
}

// Fills "%0:s", "%1:s", ... with the values in order.
std::string FormatIndexed(std::string text, const std::vector<std::string>& values)
{
    // "Version %0:s Build %1:s" with the values 2.1 and 7 becomes "Version 2.1 Build 7". A mark
    // whose index has no value stays in the text.
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::string mark = "%" + std::to_string(i) + ":s";
        // The search goes on behind the inserted value, so a value that contains its own mark
        // cannot keep the loop running.
        for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + values[i].size())) {
            text.replace(at, mark.size(), values[i]);
        }
    }
    return text;
}

const char* const LEGAL_NOTICE = "This program is protected by copyright law. Unauthorised copying or distribution "
                                 "of it, or of any part of it, is not permitted.";
const char* const MAKER_ADDRESS = "https://www.marivell.example/";

} // namespace FormDetail

TToolbarFrm::TToolbarFrm(QWidget* parent)
    : TBandFormWidget(parent), m_InitTimer(CreateToolbarTimer(INIT_TIMER_INTERVAL, [this] { InitTimerTimer(); }))
{
    setWindowTitle(QStringLiteral("ToolbarForm"));
    setObjectName(QStringLiteral("ToolbarForm"));
    resize(600, TOOLBAR_ROW_HEIGHT);
    setMinimumHeight(TOOLBAR_ROW_HEIGHT);
    // A replaceable callable; ActionFindKeyword reads an empty one as Shift not pressed.
    ShiftDown = [] { return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier); };
    // Adds this form to the holders of the box prompt; the destructor must take it off again or
    // the count never returns to zero.
    HoldWindowPrompt(true);
}

TToolbarFrm::~TToolbarFrm()
{
    // FormDestroy: the builder and the library, then what hiding does.
    if (m_WatchedWindow)
        m_WatchedWindow->removeEventFilter(this);
    // The builder was given a raw pointer to the library, so it has to go first.
    m_Builder.reset();
    m_ActionLibrary.reset();
    // Called directly, because a hide event sent by the base destructors no longer reaches this
    // class's hideEvent.
    FormHide();
    HoldWindowPrompt(false);
}

void TToolbarFrm::AfterCreate()
{
    TBandFormWidget::AfterCreate();
    const bool debug = Settings::ToolbarSettings().System().GetBoolean(FormDetail::S::DebugXMLErrors);
    m_ActionLibrary = std::make_unique<TToolbarActionLibrary>();
    using namespace std::placeholders;
    // The names are the words a definition uses as action types, such as up or navigate. The
    // callbacks hold a bare this, which works because the form owns the library.
    m_ActionLibrary->Register("navigate", true, std::bind(&TToolbarFrm::ActionNavigate, this, _1, _2));
    m_ActionLibrary->Register("navigatenewwindow", true, std::bind(&TToolbarFrm::ActionNavigateNewWindow, this, _1, _2));
    m_ActionLibrary->Register("up", false, std::bind(&TToolbarFrm::ActionUp, this, _1, _2));
    m_ActionLibrary->Register("highlight", false, std::bind(&TToolbarFrm::ActionHighlight, this, _1, _2));
    m_ActionLibrary->Register("uninstall", false, std::bind(&TToolbarFrm::ActionUninstall, this, _1, _2));
    m_ActionLibrary->Register("findkeyword", false, std::bind(&TToolbarFrm::ActionFindKeyword, this, _1, _2));
    m_ActionLibrary->Register("previouskeyword", false, std::bind(&TToolbarFrm::ActionPreviousKeyword, this, _1, _2));
    m_ActionLibrary->Register("nextkeyword", false, std::bind(&TToolbarFrm::ActionNextKeyword, this, _1, _2));
    m_Builder = std::make_unique<TBaseToolbarVisualItemWrapper>(this, m_ActionLibrary.get());
    TToolbarBand* band = ToolbarBand();
    PAVEX_PRE(band != nullptr, "Band is TToolbarBand");
    m_Definition = band->SharedDefinition();
    if (m_Definition) {
        m_Builder->Build(*m_Definition);
    } else {
        // The box appears only with the debug setting on; the error text in the toolbar is shown
        // either way.
        if (debug)
            Prompt().Show(Platform::HWND_NONE, TPromptIcon::Warning, TPromptButtons::Ok, "",
                          "XML initialization failed: about to show error in toolbar.");
        m_Builder->ShowError(CONFIG_ERROR_TEXT);
    }
    // The top-level window's moves count as the form's.
    if (QWidget* top = window(); top != nullptr && top != this) {
        // The form's own moveEvent reports a change of place within its parent, so dragging the
        // whole window would go unnoticed without this filter. A form that is itself the top level
        // needs none.
        m_WatchedWindow = top;
        top->installEventFilter(this);
    }
}

TToolbarBand* TToolbarFrm::ToolbarBand() const
{
    // Null when there is no band and also when the band is of another class.
    return dynamic_cast<TToolbarBand*>(GetBand());
}

Platform::IWebBrowser2* TToolbarFrm::Browser() const
{
    return GetBand() != nullptr ? GetBrowser() : nullptr;
}

// ---- showing, hiding, moving --------------------------------------------------------------

void TToolbarFrm::showEvent(QShowEvent* event)
{
    TBandFormWidget::showEvent(event);
    // Spontaneous events come from the window system, for instance when a window is minimised or
    // restored; they leave the timer and the keywords alone.
    if (!event->spontaneous())
        FormShow();
}

void TToolbarFrm::hideEvent(QHideEvent* event)
{
    TBandFormWidget::hideEvent(event);
    if (!event->spontaneous())
        FormHide();
}

void TToolbarFrm::FormShow()
{
    m_Closing = false;
    m_InitTimer->SetEnabled(true);
}

void TToolbarFrm::FormHide()
{
    // While this is set, PrepareKeywords and ActionHighlight return at once; FormShow clears it.
    m_Closing = true;
    m_InitTimer->SetEnabled(false);
    // The keywords go with the find object: the next keyword step prepares
    // them again.
    m_Find.reset();
    // Must be emptied together with m_Find: with the old text left in place, a next or previous
    // step would see no change, skip PrepareKeywords and find no object to search with.
    m_LastKeywordText.clear();
}

void TToolbarFrm::moveEvent(QMoveEvent* event)
{
    TBandFormWidget::moveEvent(event);
    WindowMoved();
}

bool TToolbarFrm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_WatchedWindow.data() && event->type() == QEvent::Move)
        WindowMoved();
    return TBandFormWidget::eventFilter(watched, event);
}

void TToolbarFrm::WindowMoved()
{
    // Moves count only after InitTimerTimer has asked for the row in this form's life; earlier
    // ones say nothing about the user's placement.
    if (!m_RowPlaced || !isVisible())
        return;
    Settings::TToolbarConfigSystemSection& system = Settings::ToolbarSettings().System();
    // Once stored, Initialized keeps later forms from asking for a row again. Testing it first
    // avoids a write on each further move.
    if (!system.GetBoolean(FormDetail::S::Initialized))
        system.SetBoolean(FormDetail::S::Initialized, true);
}

void TToolbarFrm::InitTimerTimer()
{
    TToolbarBand* band = ToolbarBand();
    if (band == nullptr)
        return;
    if (!m_RowPlaced && !Settings::ToolbarSettings().System().GetBoolean(FormDetail::S::Initialized)) {
        // A row of its own in the host's band site.
        Pavex::TComPtr<Platform::IOleCommandTarget> site =
            Pavex::QueryFor<Platform::IOleCommandTarget>(band->Site(), Platform::IID_IOleCommandTarget);
        if (site)
            site->Exec(&Platform::CGID_KytoBandSite, Platform::BANDSITE_CMDID_OWN_ROW, 0, nullptr, nullptr);
        // Set even if the site offers no command target, so the request is made at most once per
        // form.
        m_RowPlaced = true;
    }
    Platform::IWebBrowser2* browser = band->Browser();
    // This return and the two below leave the timer running, so the next tick tries again.
    if (browser == nullptr)
        return;
    std::int32_t state = 0;
    Platform::VARIANT_BOOL busy = Platform::VARIANT_FALSE;
    if (Platform::FAILED(browser->get_ReadyState(&state)) || Platform::FAILED(browser->get_Busy(&busy)))
        return;
    if (state != Platform::READYSTATE_COMPLETE || busy != Platform::VARIANT_FALSE)
        return;
    m_InitTimer->SetEnabled(false);
    // Hooked up only after a first complete page; until then the timer is still running and needs
    // no restart.
    band->OnNavigateComplete2 = [this](Pavex::TWebBrowserExplorerBand&, Platform::VARIANT&, Platform::VARIANT&) {
        // Waits again for the new page to be complete.
        m_InitTimer->SetEnabled(false);
        // A hidden form leaves the timer off; FormShow turns it on.
        if (isVisible())
            m_InitTimer->SetEnabled(true);
    };
}

// ---- the about box ---------------------------------------------------------------------------

void TToolbarFrm::mousePressEvent(QMouseEvent* event)
{
    TBandFormWidget::mousePressEvent(event);
    const Qt::KeyboardModifiers keys = event->modifiers();
    // Other modifiers, such as Alt, may be held as well, since just these two flags are tested.
    if (event->button() == Qt::LeftButton && keys.testFlag(Qt::ShiftModifier) && keys.testFlag(Qt::ControlModifier))
        ShowAbout();
}

void TToolbarFrm::ShowAbout()
{
    const Pavex::TMarivellVersionInfo info(TToolbarInstall::ModulePath());
    const std::string version = FormDetail::FormatIndexed("Version %0:s Build %1:s", {info.VersionText, info.BuildNumber});
    // The marks are numbered by the value list, not by their place in the text: 2.1, TB, 7 and EN
    // give "Version 2.1 (TB EN) Build 7".
    const std::string hint = FormDetail::FormatIndexed(
        "Version %0:s (%1:s %3:s) Build %2:s", {info.VersionText, info.ProductCode, info.BuildNumber, info.LanguageCode});
    PavexWidgets::ShowAboutBox(this, PRODUCT_TITLE, version, hint, FormDetail::LEGAL_NOTICE, FormDetail::MAKER_ADDRESS,
                               0, info.LegalCopyright, FormDetail::MAKER_ADDRESS);
}

// ---- the actions -------------------------------------------------------------------------------

void TToolbarFrm::Navigate(const std::string& address, std::int32_t flags)
{
    Platform::IWebBrowser2* browser = Browser();
    // A refused address or a missing browser ends the action without a message.
    if (browser == nullptr || !FormDetail::NavigableAddress(address))
        return;
    const std::u16string url = Platform::WidenUtf8(address);
    // The BSTR belongs to this method, which frees it once the call has returned.
    Platform::BSTR text = Platform::SysAllocStringLen(url.data(), static_cast<std::uint32_t>(url.size()));
    Platform::VARIANT flagsValue;
    Platform::VariantInit(&flagsValue);
    // The browser reads the flags as a 32-bit integer variant; 0 asks for nothing special and
    // opens in the same window.
    flagsValue.vt = Platform::VT_I4;
    flagsValue.lVal = flags;
    browser->Navigate(text, &flagsValue, nullptr, nullptr, nullptr);
    Platform::SysFreeString(text);
}

void TToolbarFrm::ActionNavigate(Pavex::TObject*, const std::string& parameter)
{
    Navigate(parameter, 0);
}

void TToolbarFrm::ActionNavigateNewWindow(Pavex::TObject*, const std::string& parameter)
{
    Navigate(parameter, Platform::navOpenInNewWindow);
}

void TToolbarFrm::ActionUp(Pavex::TObject*, const std::string& parameter)
{
    Platform::IWebBrowser2* browser = Browser();
    std::string current;
    if (browser != nullptr) {
        Platform::BSTR url = nullptr;
        if (Platform::SUCCEEDED(browser->get_LocationURL(&url)) && url != nullptr) {
            // Built with the explicit length, as a BSTR carries its own; the returned string is
            // the caller's to free.
            current = Platform::NarrowToUtf8(std::u16string(url, Platform::SysStringLen(url)));
            Platform::SysFreeString(url);
        }
    }
    const std::string parent = ExtractURIParent(current);
    // An empty or unchanged parent means there is no level above. A missing browser or an
    // unreadable location leaves current empty and normally ends in the message below.
    if (browser != nullptr && !parent.empty() && parent != current) {
        try {
            const std::u16string address = Platform::WidenUtf8(parent);
            Platform::BSTR text = Platform::SysAllocStringLen(address.data(), static_cast<std::uint32_t>(address.size()));
            browser->Navigate(text, nullptr, nullptr, nullptr, nullptr);
            Platform::SysFreeString(text);
        } catch (...) {
            // A failed navigation is nothing to tell.
        }
        return;
    }
    // The form's own pointer serves as the window handle, and the box prompt turns it back into a
    // widget. A non-empty parameter replaces the built-in text.
    MessageBox(reinterpret_cast<Platform::HWND>(this), TPromptIcon::Warning, TPromptButtons::Ok,
               parameter.empty() ? "You are already at the top level." : parameter);
}

void TToolbarFrm::PrepareKeywords(const std::string& parameter)
{
    if (m_Closing)
        return;
    if (!EnsureFind())
        return;
    m_Find->Keywords().Clear();
    m_Find->Reset();
    Pavex::TBaseRefineTokenizer tokenizer;
    tokenizer.Tokenize(parameter);
    // Only expression tokens become keywords; tokens of other classes in the parameter are passed
    // over.
    for (std::int32_t i = 0; i < tokenizer.Tokens().Count(); ++i)
        if (auto* word = dynamic_cast<Pavex::TExpressionToken*>(tokenizer.Tokens()[i]))
            m_Find->Keywords().Add(word->Text());
    // Lets the next and previous steps recognise the same text and carry on from the current match
    // instead of preparing again.
    m_LastKeywordText = parameter;
}

bool TToolbarFrm::EnsureFind()
{
    // Made on first use and bound to the browser of that moment; it is kept until FormHide drops
    // it.
    if (!m_Find) {
        Platform::IWebBrowser2* browser = Browser();
        if (browser == nullptr)
            return false;
        m_Find = std::make_unique<Pavex::TWebBrowserFind2>(browser);
    }
    return true;
}

void TToolbarFrm::ActionHighlight(Pavex::TObject*, const std::string& parameter)
{
    if (m_Closing)
        return;
    // Read once per form, so a change to these settings does not show in a form that has already
    // highlighted.
    if (!m_HighlightSettingsLoaded) {
        Settings::TToolbarConfigSystemSection& system = Settings::ToolbarSettings().System();
        m_HighlightSingleColor = static_cast<Pavex::Color>(system.GetInteger(FormDetail::S::HighlightSingleColor));
        m_HighlightMode = system.GetInteger(FormDetail::S::HighlightMode);
        const Settings::THighlightColors colors = system.HighlightColors();
        m_HighlightColors.assign(colors.begin(), colors.end());
        m_HighlightSettingsLoaded = true;
    }
    PrepareKeywords(parameter);
    // Without a browser there is no find object even after PrepareKeywords.
    if (!m_Find)
        return;
    // Mode 1 gives the words one common colour; other values use the configured list.
    if (m_HighlightMode == 1)
        m_Find->Highlight(0x000080, {m_HighlightSingleColor}, true, false);
    else
        m_Find->Highlight(0x000000, m_HighlightColors, true, false);
    // These flags hold until SearchKeywords puts its own in their place.
    m_Find->SetSearchFlags(Pavex::TWebBrowserFind2::sfWholeWord);
    m_Find->Reset();
}

void TToolbarFrm::ActionUninstall(Pavex::TObject*, const std::string&)
{
    TToolbarInstall::UninstallToolbar(reinterpret_cast<Platform::HWND>(this), Browser());
}

void TToolbarFrm::ActionFindKeyword(Pavex::TObject*, const std::string& parameter)
{
    if (parameter.empty() || !EnsureFind())
        return;
    // m_LastKeywordText is not touched here, so the keywords that belong to it must be back in the
    // object when this method ends.
    Pavex::TStringList saved;
    saved.Assign(&m_Find->Keywords());
    const std::uint32_t flags = m_Find->SearchFlags();
    try {
        m_Find->Keywords().Clear();
        // The parameter goes in whole as a single keyword, without the tokenizer that
        // PrepareKeywords uses.
        m_Find->Keywords().Add(parameter);
        SearchKeywords(ShiftDown && ShiftDown());
    } catch (...) {
        // A failed search is nothing to tell.
    }
    // Reached after a failed search too, because the handler above swallows the exception.
    m_Find->Keywords().Assign(&saved);
    m_Find->SetSearchFlags(flags);
}

void TToolbarFrm::SearchKeywords(bool backward)
{
    // Needs m_Find to be set; the callers see to that.
    m_Find->SetSearchFlags(backward ? BACKWARD_FLAGS : FORWARD_FLAGS);
    if (!m_Find->FindNext()) {
        // Nothing further in this direction: start over once, so the search wraps round. The
        // second result is ignored, so an absent word costs two tries and shows no message.
        m_Find->Reset();
        m_Find->SetSearchFlags(backward ? BACKWARD_FLAGS : FORWARD_FLAGS);
        m_Find->FindNext();
    }
}

void TToolbarFrm::ActionPreviousKeyword(Pavex::TObject*, const std::string& parameter)
{
    if (parameter != m_LastKeywordText)
        PrepareKeywords(parameter);
    // Still null if the form is hidden or has no browser; the step then does nothing.
    if (m_Find)
        SearchKeywords(true);
}

void TToolbarFrm::ActionNextKeyword(Pavex::TObject*, const std::string& parameter)
{
    if (parameter != m_LastKeywordText)
        PrepareKeywords(parameter);
    if (m_Find)
        SearchKeywords(false);
}

} // namespace Toolbar
