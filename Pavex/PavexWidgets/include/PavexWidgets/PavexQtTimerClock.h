#pragma once
// The timer clock of the Qt event loop: each timer is a QTimer of the
// thread that makes it (Pavex/PavexTimers.h).

#include <PavexWidgets/PavexWidgetsExport.h>

#include <Pavex/PavexTimers.h>

namespace PavexWidgets {

class PAVEXWIDGETS_EXPORT TQtTimerClock : public Pavex::ITimerClock {
public:
    ~TQtTimerClock() override;
    std::unique_ptr<Pavex::ITimer> CreateTimer(TTimerEvent onTimer) override;

    // The clock of the process (never freed before the program ends).
    static TQtTimerClock& Instance();
};

} // namespace PavexWidgets
