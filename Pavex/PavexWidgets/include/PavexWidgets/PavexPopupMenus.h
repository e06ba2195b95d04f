#pragma once
// Pop-up menus of the programs: made on the GUI thread only (Qt keeps every
// widget there), entered in the program's pop-up list while they live.

#include <PavexWidgets/PavexWidgetsExport.h>

#include <Pavex/PavexExceptions.h>

#include <QMenu>

namespace PavexWidgets {

class PAVEXWIDGETS_EXPORT EPopupMenuThread : public Pavex::EPavexException {
public:
    using EPavexException::EPavexException;
    ~EPopupMenuThread() override;
    const char* ClassName() const noexcept override;
};

inline constexpr const char* POPUP_THREAD_MESSAGE = "Pop-up menus can only be made on the GUI thread";

// A new menu; raises EPopupMenuThread on another thread.
PAVEXWIDGETS_EXPORT QMenu* CreatePopupMenu(QWidget* parent = nullptr);

} // namespace PavexWidgets
