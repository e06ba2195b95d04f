/*
 * Feeds the Pavex library from Qt and lets a QWidget window be read and placed in Pavex types.
 * InstallQtEnvironment registers the colour function, the screen geometry object, the canvas
 * factory and the Shift query, which Pavex calls when it needs a value; the double-click time is
 * handed over as a plain number. The screen methods fall back to fixed values or report failure
 * when there is no primary screen. The form methods hold no state of their own and read or change
 * the window directly.
 */
#include <PavexWidgets/PavexQtCanvas.h>
#include <PavexWidgets/PavexQtEnvironment.h>

#include <Pavex/PavexCustomViewTableRenderer.h>
#include <Pavex/PavexWebBrowse.h>

#include <Pavex/PavexColors.h>
#include <Pavex/PavexGraphicalRenderer.h>

#include <QApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QStyleHints>
#include <QVariant>

namespace PavexWidgets {

namespace {

// The application palette is read on each call, so a palette change shows in the next lookup
// without a new registration.
Pavex::Color Role(QPalette::ColorRole role, QPalette::ColorGroup group = QPalette::Active)
{
    return FromQColor(QGuiApplication::palette().color(group, role));
}

// A measuring canvas: an image of one pixel, only its font and metrics matter.
std::unique_ptr<Pavex::Canvas> MeasuringCanvas()
{
    return std::make_unique<TQtCanvas>(1, 1);
}

} // namespace

// Maps a system colour index to a palette role. Several indexes share a role, and those without a
// case, such as 0, 25 and 31, get the Pavex default colour.
Pavex::Color QtSystemColor(std::uint32_t index)
{
    // Without an application object the default table answers, so colours can be asked for before
    // Qt is started.
    if (QGuiApplication::instance() == nullptr)
        return Pavex::DefaultSystemColor(index);
    switch (index) {
    case 1: return Role(QPalette::Window);
    case 2: return Role(QPalette::Highlight);
    case 3: return Role(QPalette::Mid);
    case 4: return Role(QPalette::Window);
    case 5: return Role(QPalette::Base);
    case 6: return Role(QPalette::Shadow);
    case 7: return Role(QPalette::WindowText);
    case 8: return Role(QPalette::Text);
    case 9: return Role(QPalette::HighlightedText);
    case 10:
    case 11: return Role(QPalette::Button);
    case 12: return Role(QPalette::Dark);
    case 13: return Role(QPalette::Highlight);
    case 14: return Role(QPalette::HighlightedText);
    case 15: return Role(QPalette::Button);
    case 16: return Role(QPalette::Dark);
    // Taken from the Disabled group, since QPalette has no separate role for greyed text.
    case 17: return Role(QPalette::Text, QPalette::Disabled);
    case 18: return Role(QPalette::ButtonText);
    case 19: return Role(QPalette::Text, QPalette::Disabled);
    case 20: return Role(QPalette::Light);
    case 21: return Role(QPalette::Shadow);
    case 22: return Role(QPalette::Midlight);
    case 23: return Role(QPalette::ToolTipText);
    case 24: return Role(QPalette::ToolTipBase);
    case 26: return Role(QPalette::Link);
    case 29: return Role(QPalette::Highlight);
    case 30: return Role(QPalette::Window);
    default: return Pavex::DefaultSystemColor(index);
    }
}

// Call this once the QGuiApplication exists, because the style hints need it. The double-click
// interval is copied here, so a later change reaches Pavex only through another call.
void InstallQtEnvironment()
{
    // Static because Pavex is given its address and uses it after this function has returned.
    static TQtScreenGeometry screens;
    Pavex::SetSystemColorPalette(&QtSystemColor);
    Pavex::SetScreenGeometry(&screens);
    Pavex::SetMeasuringCanvasFactory(&MeasuringCanvas);
    Pavex::SetSystemDoubleClickTime(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    // Asks the window system for the keys held now; keyboardModifiers() would give the state as of
    // the last event handled.
    Pavex::SetShiftKeyQuery([] { return (QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier) != 0; });
}

// Returns false and leaves area untouched when there is no primary screen.
bool TQtScreenGeometry::WorkArea(Pavex::TRect& area) const
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return false;
    area = FromQRect(screen->availableGeometry());
    return true;
}

Pavex::TRect TQtScreenGeometry::VirtualDesktop() const
{
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? FromQRect(screen->virtualGeometry()) : Pavex::Bounds(0, 0, 1024, 768);
}

std::int32_t TQtScreenGeometry::PrimaryWidth() const
{
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->geometry().width() : 1024;
}

std::int32_t TQtScreenGeometry::PrimaryHeight() const
{
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->geometry().height() : 768;
}

std::int32_t TQtScreenGeometry::ColorBits() const
{
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->depth() : 24;
}

// A window whose minimum and maximum sizes are equal cannot be resized, so it counts as a dialog.
Pavex::TFormBorderStyle TQtPlacementForm::BorderStyle() const
{
    const bool fixed = m_Window->minimumSize() == m_Window->maximumSize();
    return fixed ? Pavex::TFormBorderStyle::bsDialog : Pavex::TFormBorderStyle::bsSizeable;
}

// A window without the property gives 0, as an invalid QVariant converts to that.
std::int32_t TQtPlacementForm::Tag() const
{
    return m_Window->property("pavexTag").toInt();
}

Pavex::TWindowState TQtPlacementForm::WindowState() const
{
    // Tested first: a window minimized from the maximized state can carry both flags and is then
    // reported as maximized.
    if (m_Window->isMaximized())
        return Pavex::TWindowState::wsMaximized;
    if (m_Window->isMinimized())
        return Pavex::TWindowState::wsMinimized;
    return Pavex::TWindowState::wsNormal;
}

void TQtPlacementForm::SetWindowState(Pavex::TWindowState state)
{
    switch (state) {
    case Pavex::TWindowState::wsMaximized: m_Window->setWindowState(Qt::WindowMaximized); break;
    case Pavex::TWindowState::wsMinimized: m_Window->setWindowState(Qt::WindowMinimized); break;
    default: m_Window->setWindowState(Qt::WindowNoState); break;
    }
}

Pavex::TRect TQtPlacementForm::BoundsRect() const
{
    return FromQRect(m_Window->geometry());
}

// Gives the restored bounds relative to the work area. With a work area starting at (0, 40), a
// window at (100, 140) yields (100, 100).
Pavex::TRect TQtPlacementForm::NormalBounds() const
{
    QRect normal = m_Window->isMaximized() || m_Window->isMinimized() ? m_Window->normalGeometry() : m_Window->geometry();
    // Qt has no normal geometry for some windows, for instance before they are first shown, so the
    // current one is used.
    if (normal.isEmpty())
        normal = m_Window->geometry();
    Pavex::TRect area;
    Pavex::GetWorkArea(area);
    return Pavex::Bounds(normal.x() - area.Left, normal.y() - area.Top, normal.width(), normal.height());
}

void TQtPlacementForm::SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height)
{
    // The window leaves the maximized or minimized state first, so that the geometry applies to it
    // as a normal window.
    m_Window->setWindowState(Qt::WindowNoState);
    m_Window->setGeometry(left, top, width, height);
    m_Window->raise();
}

} // namespace PavexWidgets
