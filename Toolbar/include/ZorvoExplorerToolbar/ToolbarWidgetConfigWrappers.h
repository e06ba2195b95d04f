#pragma once
// The toolbar's widgets, built from the definition: one wrapper per visible
// item, left to right in document order. Buttons, separators and keyword
// buttons sit on light bars (consecutive ones share a bar); search boxes
// are QComboBoxes placed on the toolbar window between the bars. Every
// bar and box is 22 pixels high; the next widget goes at the sum of the
// widths of the wrappers made before it.
//
// Widgets are named for the items they show (QObject::objectName), and
// light buttons carry their caption as their accessible name.
//
// An error of an action run from a widget is shown in an error box (the
// prompt), as a desktop program's default handler would; it never leaves
// the event handler.

#include <ZorvoExplorerToolbar/Toolbar_ConfigXml.h>
#include <ZorvoExplorerToolbar/Toolbar_Timers.h>
#include <ZorvoExplorerToolbar/ZorvoExplorerToolbarExport.h>

#include <PavexWidgets/PavexLightBars.h>

#include <Pavex/LightBarImages.h>

#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Toolbar {

class TBaseToolbarVisualItemWrapper;

// Every bar and combo box is this high.
inline constexpr int TOOLBAR_ROW_HEIGHT = 22;
// The text shown in place of the widgets when there is no definition.
ZORVOEXPLORERTOOLBAR_EXPORT extern const char* const CONFIG_ERROR_TEXT;

// Runs an action for a widget: an error becomes an error box.
ZORVOEXPLORERTOOLBAR_EXPORT void RunGuarded(QWidget* owner, const std::function<void()>& action);

// Splits a text at blanks (and other characters up to the space), a part
// in double quotes kept whole (two quotes inside stand for one).
ZORVOEXPLORERTOOLBAR_EXPORT std::vector<std::string> SplitDelimited(const std::string& text);

class ZORVOEXPLORERTOOLBAR_EXPORT TToolbarVisualItemWrapper {
public:
    TToolbarVisualItemWrapper(TBaseToolbarVisualItemWrapper& builder, TBaseToolbarVisualItem& item);
    virtual ~TToolbarVisualItemWrapper();
    TToolbarVisualItemWrapper(const TToolbarVisualItemWrapper&) = delete;
    TToolbarVisualItemWrapper& operator=(const TToolbarVisualItemWrapper&) = delete;

    // The width the wrapper takes in the row (the item's width here).
    virtual std::int32_t GetWidth() const;
    std::int32_t Width() const { return GetWidth(); }

    TBaseToolbarVisualItem& Item() const noexcept { return *m_ToolbarVisualItemConfig; }
    TBaseToolbarVisualItemWrapper& Builder() const noexcept { return *m_Builder; }
    TToolbarActionLibrary* ActionLibrary = nullptr;

protected:
    // Runs the item's action with its parameters expanded.
    void ExecuteItem(TActionableToolbarVisualItem& item, QWidget* owner);

private:
    TBaseToolbarVisualItemWrapper* m_Builder;
    TBaseToolbarVisualItem* m_ToolbarVisualItemConfig;
};

class ZORVOEXPLORERTOOLBAR_EXPORT TToolbarVisualItemWrapperOnLightbar : public TToolbarVisualItemWrapper {
public:
    // Uses the bar of the wrapper made just before when it has one, else
    // makes a bar of its own at the current position.
    TToolbarVisualItemWrapperOnLightbar(TBaseToolbarVisualItemWrapper& builder, TBaseToolbarVisualItem& item);
    ~TToolbarVisualItemWrapperOnLightbar() override;

    PavexWidgets::TLightBar* Bar() const { return m_Bar.data(); }
    bool OwnsBar() const noexcept { return m_OwnsBar; }

protected:
    // Appends a widget at the bar's right end; the bar grows by its width.
    void Append(QWidget* widget);

private:
    QPointer<PavexWidgets::TLightBar> m_Bar;
    bool m_OwnsBar = false;
};

class ZORVOEXPLORERTOOLBAR_EXPORT TToolbarButtonWrapper : public TToolbarVisualItemWrapperOnLightbar {
public:
    TToolbarButtonWrapper(TBaseToolbarVisualItemWrapper& builder, TBaseToolbarVisualItem& item);
    ~TToolbarButtonWrapper() override;
    std::int32_t GetWidth() const override;

    PavexWidgets::TLightBtn* Button() const { return m_Button.data(); }
    QMenu* Menu() const { return m_Menu.get(); }

private:
    QPointer<PavexWidgets::TLightBtn> m_Button;
    std::unique_ptr<QMenu> m_Menu;
};

class ZORVOEXPLORERTOOLBAR_EXPORT TToolbarComboBoxWrapper : public TToolbarVisualItemWrapper {
public:
    enum class TStyle { Simple, DropDown, DropDownList };

    TToolbarComboBoxWrapper(TBaseToolbarVisualItemWrapper& builder, TBaseToolbarVisualItem& item);
    ~TToolbarComboBoxWrapper() override;
    std::int32_t GetWidth() const override;

    QComboBox* ComboBox() const { return m_ComboBox.data(); }
    TStyle Style() const noexcept { return m_Style; }
    bool HistoryMode() const noexcept { return m_Style == TStyle::DropDown; }
    // Enter in the box: the item's action, then the history.
    void RunAction();

private:
    class KeyFilter;
    void UpdateHistory();

    TToolbarComboBox& m_Item;
    QPointer<QComboBox> m_ComboBox;
    std::unique_ptr<KeyFilter> m_KeyFilter;
    TStyle m_Style = TStyle::Simple;
};

class ZORVOEXPLORERTOOLBAR_EXPORT TToolbarSeparatorWrapper : public TToolbarVisualItemWrapperOnLightbar {
public:
    TToolbarSeparatorWrapper(TBaseToolbarVisualItemWrapper& builder, TBaseToolbarVisualItem& item);
    ~TToolbarSeparatorWrapper() override;
    std::int32_t GetWidth() const override;

    PavexWidgets::TLightBtnSeparator* Separator() const { return m_Separator.data(); }

private:
    QPointer<PavexWidgets::TLightBtnSeparator> m_Separator;
};

class ZORVOEXPLORERTOOLBAR_EXPORT TToolbarKeywordBtnsWrapper : public TToolbarVisualItemWrapperOnLightbar {
public:
    static constexpr std::int32_t TIMER_INTERVAL = 250;

    TToolbarKeywordBtnsWrapper(TBaseToolbarVisualItemWrapper& builder, TBaseToolbarVisualItem& item);
    ~TToolbarKeywordBtnsWrapper() override;
    std::int32_t GetWidth() const override;

    // The keyword buttons now, in order.
    std::vector<PavexWidgets::TLightBtn*> Buttons() const;
    Pavex::ITimer& Timer() const noexcept { return *m_Timer; }
    // One tick of the timer.
    void Refresh();

private:
    void FreeButtons();

    TToolbarKeywordBtns& m_Item;
    std::unique_ptr<Pavex::ITimer> m_Timer;
    std::vector<QPointer<PavexWidgets::TLightBtn>> m_ComponentList;
    std::string m_LastText;
    bool m_Refreshed = false;
};

// The grey text shown in place of the widgets.
class ZORVOEXPLORERTOOLBAR_EXPORT TToolbarErrorMsg : public QLabel {
public:
    TToolbarErrorMsg(QWidget* parent, const QString& text, int left);
    ~TToolbarErrorMsg() override;
};

// The builder: makes and owns the wrappers, the pictures and the error text.
class ZORVOEXPLORERTOOLBAR_EXPORT TBaseToolbarVisualItemWrapper {
public:
    // Preconditions: both set ("Assigned(AExplorerBandFrm)",
    // "Assigned(AToolbarActionLibrary)").
    TBaseToolbarVisualItemWrapper(QWidget* explorerBandFrm, TToolbarActionLibrary* toolbarActionLibrary);
    ~TBaseToolbarVisualItemWrapper();
    TBaseToolbarVisualItemWrapper(const TBaseToolbarVisualItemWrapper&) = delete;
    TBaseToolbarVisualItemWrapper& operator=(const TBaseToolbarVisualItemWrapper&) = delete;

    // Makes the widgets of the definition's visible items (not owned; it
    // must outlive the builder).
    void Build(TXmlConfig& config);
    // Shows the text in place of the widgets.
    void ShowError(const std::string& text);

    QWidget* Window() const noexcept { return m_Window; }
    TToolbarActionLibrary& ActionLibrary() const noexcept { return *m_ActionLibrary; }
    TXmlConfig* Definition() const noexcept { return m_Config; }
    const std::vector<std::unique_ptr<TToolbarVisualItemWrapper>>& Wrappers() const noexcept { return m_Wrappers; }
    Pavex::TLightBarImageList& Images() noexcept { return m_Images; }
    TToolbarErrorMsg* ErrorMsg() const { return m_ErrorMsg.data(); }
    // Where the next widget goes: the widths of the wrappers so far.
    std::int32_t CurrentLeft() const;
    // The wrapper made last, or null.
    TToolbarVisualItemWrapper* LastWrapper() const;
    // The picture of a drop-down button's arrow.
    const QPixmap& DropDownArrow() const noexcept { return m_DropDownArrow; }
    // Loads the pictures of a colour depth (bits per pixel).
    void LoadImages(int depth);

private:
    QWidget* m_Window;
    TToolbarActionLibrary* m_ActionLibrary;
    TXmlConfig* m_Config = nullptr;
    std::vector<std::unique_ptr<TToolbarVisualItemWrapper>> m_Wrappers;
    Pavex::TLightBarImageList m_Images;
    QPixmap m_DropDownArrow;
    QPointer<TToolbarErrorMsg> m_ErrorMsg;
};

} // namespace Toolbar
