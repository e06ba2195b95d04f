#pragma once
// The library's tool button and its separator as Qt widgets, over the
// button logic and painting of Pavex/PavexToolBars.h: hot tracking, toggle
// groups, a drop-down QMenu, a right-button QMenu, auto-repeat and the
// keyboard. The button's timers come from a factory that tests replace.

#include <PavexWidgets/PavexWidgetsExport.h>

#include <Pavex/PavexToolBars.h>

#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace PavexWidgets {

class TToolBarEx;
class TToolBtnExSeparator;

// Makes a button's timer; `tick` runs when it fires.
using TButtonTimerFactory = std::function<std::unique_ptr<Pavex::IButtonTimer>(std::function<void()> tick)>;
// Installs the factory (empty: QTimer) and returns the previous one.
PAVEXWIDGETS_EXPORT TButtonTimerFactory SetButtonTimerFactory(TButtonTimerFactory factory);

class PAVEXWIDGETS_EXPORT TToolBtnEx : public QWidget, public Pavex::IToolButtonHost {
    Q_OBJECT

public:
    explicit TToolBtnEx(QWidget* parent = nullptr);
    ~TToolBtnEx() override;

    Pavex::TToolButtonLogic& Logic() noexcept { return *m_Logic; }
    const std::string& Caption() const noexcept { return m_Logic->Caption; }
    void SetCaption(const std::string& caption);
    Pavex::TButtonStyle ButtonStyle() const noexcept { return m_Logic->Style; }
    void SetButtonStyle(Pavex::TButtonStyle style) { m_Logic->Style = style; }
    bool Down() const noexcept { return m_Logic->Down(); }
    void SetDown(bool down) { m_Logic->SetDown(down); }
    bool Cut() const noexcept { return m_Logic->Cut; }
    void SetCut(bool cut);
    std::int32_t GroupIndex() const noexcept { return m_Logic->GroupIndex; }
    void SetGroupIndex(std::int32_t index) { m_Logic->GroupIndex = index; }
    std::int32_t ImageIndex() const noexcept { return m_Logic->ImageIndex; }
    void SetImageIndex(std::int32_t index);
    bool AutoSize() const noexcept { return m_Logic->AutoSize; }
    void SetAutoSize(bool autoSize);
    QMenu* DropDownMenu() const { return m_DropDown; }
    void SetDropDownMenu(QMenu* menu) { m_DropDown = menu; }
    QMenu* PopupMenuOf() const { return m_Popup; }
    void SetPopupMenu(QMenu* menu) { m_Popup = menu; }
    TToolBarEx* ToolBar() const;
    void SetSeparator(TToolBtnExSeparator* separator) { m_Separator = separator; }
    TToolBtnExSeparator* Separator() const { return m_Separator; }

    std::function<void(TToolBtnEx&)> OnClick;
    std::function<void(TToolBtnEx&)> OnMouseEnter;
    std::function<void(TToolBtnEx&)> OnMouseLeave;
    // May move the screen point where the drop-down menu opens.
    std::function<void(TToolBtnEx&, QPoint&)> OnDropDownPopup;

    // IToolButtonHost.
    void Repaint() override;
    bool MouseOver() const override;
    bool ApplicationActive() const override;
    bool LeftButtonHeld() const override;
    bool Enabled() const override { return isEnabled(); }
    bool HasDropDownMenu() const override { return m_DropDown != nullptr; }
    Pavex::TPoint DropDownPoint() const override;
    void PopupDropDownMenu(Pavex::TPoint screenPoint) override;
    bool HasPopupMenu() const override { return m_Popup != nullptr; }
    void PopupMenu() override;
    void Clicked() override;
    void MouseEntered() override;
    void MouseLeft() override;
    void CaptureMouse(bool capture) override;
    void TakeFocus() override;
    bool IsTabStop() const override { return focusPolicy() != Qt::NoFocus; }
    void SetButtonSize(std::int32_t width, std::int32_t height) override;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<Pavex::IButtonTimer> m_Hover;
    std::unique_ptr<Pavex::IButtonTimer> m_Repeat;
    std::unique_ptr<Pavex::TToolButtonLogic> m_Logic;
    QPointer<QMenu> m_DropDown;
    QPointer<QMenu> m_Popup;
    TToolBtnExSeparator* m_Separator = nullptr;
    bool m_EscapeWatch = false;
};

// An etched line after a button, 8 pixels thick.
class PAVEXWIDGETS_EXPORT TToolBtnExSeparator : public QWidget {
    Q_OBJECT

public:
    explicit TToolBtnExSeparator(QWidget* parent = nullptr);
    ~TToolBtnExSeparator() override;
    TToolBtnEx* ToolBtn() const { return m_Button; }
    // Links both ways and places the separator after the button.
    void SetToolBtn(TToolBtnEx* button);
    Pavex::TToolAlignment Alignment = Pavex::alLeft;
    void Place();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<TToolBtnEx> m_Button;
};

} // namespace PavexWidgets
