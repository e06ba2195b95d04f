#pragma once
// What the widgets target installs into the Qt-free library: the system
// colours from the application's palette, the screens from QScreen, and
// measuring canvases over QImage. Call once after the QApplication exists.
//
// TQtScreenGeometry and TQtPlacementForm adapt QScreen and a top-level
// QWidget to the placement routines of PavexFormTools.h. A widget's
// placement Tag is its integer property "pavexTag".

#include <PavexWidgets/PavexWidgetsExport.h>

#include <Pavex/PavexFormTools.h>

#include <QWidget>

namespace PavexWidgets {

PAVEXWIDGETS_EXPORT void InstallQtEnvironment();
// The system colour of an index from the application's palette.
PAVEXWIDGETS_EXPORT Pavex::Color QtSystemColor(std::uint32_t index);

class PAVEXWIDGETS_EXPORT TQtScreenGeometry : public Pavex::IScreenGeometry {
public:
    bool WorkArea(Pavex::TRect& area) const override;
    Pavex::TRect VirtualDesktop() const override;
    std::int32_t PrimaryWidth() const override;
    std::int32_t PrimaryHeight() const override;
    std::int32_t ColorBits() const override;
};

class PAVEXWIDGETS_EXPORT TQtPlacementForm : public Pavex::IPlacementForm {
public:
    explicit TQtPlacementForm(QWidget* window) : m_Window(window) {}
    Pavex::TFormBorderStyle BorderStyle() const override;
    std::int32_t Tag() const override;
    Pavex::TWindowState WindowState() const override;
    void SetWindowState(Pavex::TWindowState state) override;
    Pavex::TRect BoundsRect() const override;
    Pavex::TRect NormalBounds() const override;
    void SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) override;

private:
    QWidget* m_Window;
};

} // namespace PavexWidgets
