#pragma once
// The custom view as a Qt widget: a QAbstractScrollArea over the view's
// logic (Pavex/PavexCustomView.h). Qt's events become the view's input
// events, the view's scroll ranges and positions drive the scroll bars, and
// painting goes through a back buffer and the canvas over QPainter.
//
// Every event handler catches what the view or its renderer throws, reports
// it once through the library's error report (PavexErrorReport.h) and leaves
// the view as it was.
//
// Accessibility: the widget's QAccessibleInterface (installed by
// InstallCustomViewAccessibility, which the constructor calls) presents the
// view as a list and its items as list items, with the view's answers.

#include <PavexWidgets/PavexWidgetsExport.h>

#include <Pavex/PavexCustomView.h>

#include <QAbstractScrollArea>
#include <QAccessibleWidget>
#include <QBasicTimer>

namespace PavexWidgets {

class PAVEXWIDGETS_EXPORT TCustomViewWidget : public QAbstractScrollArea, public Pavex::ICustomViewHost {
    Q_OBJECT

public:
    explicit TCustomViewWidget(QWidget* parent = nullptr);
    ~TCustomViewWidget() override;

    Pavex::TCustomView& View() noexcept { return m_View; }
    void SetBorderStyle(Pavex::TBorderStyleEx style);

    // ICustomViewHost.
    void Invalidate(const Pavex::TRect* rect, bool erase) override;
    void ScrollBarsChanged() override;
    void StartTimer(int timer, int milliseconds) override;
    void StopTimer(int timer) override;
    bool HasFocus() const override;
    bool CanFocus() const override;
    void SetFocus() override;
    Pavex::TPoint ClientToScreen(Pavex::TPoint point) const override;
    Pavex::TPoint ScreenToClient(Pavex::TPoint point) const override;
    std::int32_t DragThreshold() const override;
    std::int32_t WheelScrollLines() const override;
    void AccessibilityEvent(Pavex::TAccessibilityEvent event) override;
    Pavex::TPoint CursorPos() const override;
    Pavex::TShiftState KeyboardShift() const override;
    void SetCursor(Pavex::TCursorKind kind) override;

    // Qt key and modifier values as the library's.
    static std::uint16_t VirtualKey(int qtKey);
    static Pavex::TShiftState ShiftState(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons = Qt::NoButton);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void VerticalAction(int action);
    void HorizontalAction(int action);
    void MouseEvent(QMouseEvent* event, int kind);

    Pavex::TCustomView m_View;
    QBasicTimer m_Timers[3];
    bool m_Syncing = false;
    bool m_WindowCreated = false;
};

// The accessible object of a custom view widget; items are its children.
class PAVEXWIDGETS_EXPORT TCustomViewAccessible : public QAccessibleWidget {
public:
    explicit TCustomViewAccessible(TCustomViewWidget* widget);

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;
    QString text(QAccessible::Text type) const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    QRect rect() const override;
    // The first selected item, or null when none is selected.
    QAccessibleInterface* selectionChild() const;

    TCustomViewWidget* Widget() const { return static_cast<TCustomViewWidget*>(widget()); }
    Pavex::TCustomView& View() const { return Widget()->View(); }
};

// Installs the factory of the widget's accessible object (once).
PAVEXWIDGETS_EXPORT void InstallCustomViewAccessibility();

} // namespace PavexWidgets
