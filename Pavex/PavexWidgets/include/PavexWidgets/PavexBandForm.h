#pragma once
// The band form as a Qt widget: the window side of the browser band's form
// (Pavex/WebBrowserExplorerBandForm.h) over a QWidget that the browser
// host's band site holds as a child.
//
// A window handle is the widget's address (the host's HWND for its band
// row is its row widget's). The form's child widgets are its controls: the
// tab order is Qt's focus chain, a control can take the focus when it is
// enabled, visible and accepts it, and is a tab stop when it accepts Tab
// focus. Messages the band sends to a control become the Qt calls or key
// events they stand for (WM_PASTE pastes into an editor, EM_SETSEL selects
// all, key messages become key events); focus, mouse activation and
// context-menu events of the widget go through the form's window procedure
// (a context-menu event as the pair of messages a browser gives), and the
// context menu that the form handles is its ActivePopup as a QMenu.

#include <PavexWidgets/PavexWidgetsExport.h>

#include <Pavex/WebBrowserExplorerBandForm.h>

#include <QWidget>

#include <map>
#include <memory>

namespace PavexWidgets {

class PAVEXWIDGETS_EXPORT TBandFormWidget : public QWidget, public Pavex::TWebBrowserExplorerBandFrm {
    Q_OBJECT

public:
    explicit TBandFormWidget(QWidget* parent = nullptr);
    ~TBandFormWidget() override;

    // The handle of a widget, and the widget of a handle (null for none).
    static Platform::HWND HandleOf(const QWidget* widget) noexcept;
    static QWidget* WidgetOf(Platform::HWND handle) noexcept;

    Platform::HWND Handle() const override;
    std::string Caption() const override;
    std::int32_t Width() const override;
    bool Visible() const override;
    void SetVisible(bool visible) override;
    void SetEnabled(bool enabled) override;
    void Show() override;
    void SetParentWindow(Platform::HWND parent) override;
    Pavex::TBandControl* ActiveControl() const override;
    std::vector<Pavex::TBandControl*> TabOrderList() const override;
    bool KeyDown(std::uint32_t virtualKey) const override;
    std::intptr_t DefaultHandler(const Platform::MSG& message) override;
    void FocusWindow(Platform::HWND window) override;

    // The control adapter of a child widget.
    Pavex::TBandControl* ControlOf(QWidget* widget) const;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    class Control;
    mutable std::map<QWidget*, std::unique_ptr<Control>> m_Controls;
    QPoint m_MenuPosition;
};

} // namespace PavexWidgets
