// Request 22: an administrator stops the service. The request holds the
// state lock for writing (see the route table), so it waits for every
// running request and runs alone; its work is to signal the stop event the
// service host waits on. The host's run then stops the instance in order.

#include "../Instance/InstanceRequestFrame.h"

#include <InstanceHelper/InstanceMessages.h>
#include <InstanceHelper/RequestConnect.h>
#include <InstanceHelper/ResultDefaultCommand.h>

#include <VorskThread/VorskEventSemaphore.h>

namespace Tolvan {

void Instance::HandleShutdown(Pipe& pipe, Stream& stream)
{
    ServeRequest<RequestEmptyParameters, ResultDefaultCommand>(
        pipe, stream, InstanceMessages::Shutdown, [this](const RequestEmptyParameters&, ResultDefaultCommand&) {
            // An instance made without a service host has no event: there is
            // nothing to stop then.
            if (m_StopEvent != nullptr)
                m_StopEvent->Post();
        });
}

} // namespace Tolvan
