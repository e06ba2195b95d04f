/*
 * Builds the dispatcher shared by the whole process on first use and hands out a reference to it.
 */
#include "KytoProcessLog.h"

#include "KytoServiceException.h"

#include <VorskWindows/VorskEventLog.h>

#include <VorskCore/VorskLogToVoid.h>

namespace KytoServiceNS {

const Vorsk::SmartPtr<Vorsk::LogDispatcher>& ProcessLog()
{
    // The language runs this initialiser once even when threads race for the first call; the
    // others wait for it.
    static const Vorsk::SmartPtr<Vorsk::LogDispatcher> log = [] {
        Vorsk::SmartPtr<Vorsk::LogDispatcher> dispatcher(new Vorsk::LogDispatcher);
        Vorsk::SmartPtr<Vorsk::LogCallInterface> sink;
        try {
            sink = new VorskWindows::EventLog(ServiceText(ServiceMsg::DISPLAY_NAME));
        } catch (const Vorsk::Exception&) {
            sink = new Vorsk::LogToVoid;
        }
        dispatcher->AddLog(sink);
        return dispatcher;
    }();
    return log;
}

} // namespace KytoServiceNS
