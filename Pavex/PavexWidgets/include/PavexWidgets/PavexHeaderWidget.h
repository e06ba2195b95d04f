#pragma once
// The library's header control as a Qt widget: THeaderWidget hosts the
// header's logic (Pavex/PavexHeaders.h), turns Qt's mouse, leave, resize,
// timer and palette events into the header's, and paints through the canvas
// over QPainter (themed by the widget style, or the classic look).
// QMenus serve as drop-down menus through SetSectionMenu.

#include <PavexWidgets/PavexWidgetsExport.h>

#include <Pavex/PavexHeaders.h>

#include <QBasicTimer>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

namespace PavexWidgets {

class PAVEXWIDGETS_EXPORT THeaderWidget : public QWidget, public Pavex::IHeaderHost {
    Q_OBJECT

public:
    explicit THeaderWidget(QWidget* parent = nullptr);
    ~THeaderWidget() override;

    Pavex::TPavexHeader& Header() noexcept { return m_Header; }
    // The classic look instead of the widget style's.
    void SetThemed(bool themed);
    bool Themed() const noexcept { return m_Themed; }
    // A QMenu that the section opens on a press (null: none); forgotten when
    // the menu is destroyed.
    void SetSectionMenu(Pavex::TPavexHeaderSection* section, QMenu* menu);
    // Counts paint events, for tests.
    int PaintCount() const noexcept { return m_Paints; }
    QSize sizeHint() const override;

    // IHeaderHost.
    Pavex::TRect ClientRect() const override;
    void Invalidate(const Pavex::TRect* rect, bool erase) override;
    Pavex::TPoint CursorPos() const override;
    Pavex::TPoint ClientToScreen(Pavex::TPoint point) const override;
    void StartHotTimer(int milliseconds) override;
    void StopHotTimer() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    class MenuAdapter;
    Pavex::TPavexHeader m_Header;
    QBasicTimer m_HotTimer;
    bool m_Themed = true;
    int m_Paints = 0;
    std::vector<std::unique_ptr<MenuAdapter>> m_Menus;
};

} // namespace PavexWidgets
