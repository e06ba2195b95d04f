// Requests 17 and 18: the links ranking of the running index container. An
// administrator (or the instance's own scheduled task) sets the starting
// value of an address in the link graph and recomputes the ranks; both
// need a started read-write instance and hold the state lock for reading.
// The container does nothing when it has no link graph.

#include "../Instance/InstanceRequestFrame.h"

#include <InstanceHelper/InstanceMessages.h>
#include <InstanceHelper/RequestConnect.h>
#include <InstanceHelper/SourceControlRecords.h>

#include <KeywordIndexEngine/KeywordIndexEngineContainer.h>

namespace Tolvan {

void Instance::HandleUpdateURIInitialValue(Pipe& pipe, Stream& stream)
{
    ServeRequest<RequestUpdateURIInitialValue, ResultDefaultCommand>(
        pipe, stream, InstanceMessages::UpdateURIInitialValue,
        [this](const RequestUpdateURIInitialValue& request, ResultDefaultCommand&) {
            RunningContainer().UpdateURIInitialValue(request.URI(), request.InitialValue());
        });
}

void Instance::HandleRefreshLinksRanking(Pipe& pipe, Stream& stream)
{
    // The answer leaves once the new ranks are stored in every slice.
    ServeRequest<RequestEmptyParameters, ResultDefaultCommand>(
        pipe, stream, InstanceMessages::RefreshLinksRanking,
        [this](const RequestEmptyParameters&, ResultDefaultCommand&) { RunningContainer().RefreshLinksRanking(); });
}

} // namespace Tolvan
