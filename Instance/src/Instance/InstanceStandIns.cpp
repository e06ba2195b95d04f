// Stand-ins for the request handlers whose own code is not in this build
// yet. Each does the least that keeps the instance sound: the request
// answers its checks, then RESULT_FAILED. A member's own folder replaces
// its stand-in: the stand-in is then deleted from here.

#include "InstanceRequestFrame.h"

#include <InstanceHelper/InstanceMessages.h>

namespace Tolvan {

// ---- Request handlers ----

// Address validation and mail-store information (src/InstanceValidationHandler).
void Instance::HandleRequestMAPIInfo(Pipe& pipe, Stream& stream)
{
    AnswerNotServed(pipe, stream, InstanceMessages::RequestMAPIInfo);
}

void Instance::HandleValidateURI(Pipe& pipe, Stream& stream)
{
    AnswerNotServed(pipe, stream, InstanceMessages::ValidateURI);
}

// Query statistics (src/InstanceQueryStatistics).
void Instance::HandleQueryStatistics(Pipe& pipe, Stream& stream)
{
    AnswerNotServed(pipe, stream, InstanceMessages::QueryStatistics);
}

// System requests (src/InstanceSystemHandler).
void Instance::HandleUpdateURIInitialValue(Pipe& pipe, Stream& stream)
{
    AnswerNotServed(pipe, stream, InstanceMessages::UpdateURIInitialValue);
}

void Instance::HandleRefreshLinksRanking(Pipe& pipe, Stream& stream)
{
    AnswerNotServed(pipe, stream, InstanceMessages::RefreshLinksRanking);
}

void Instance::HandleTestMailAlert(Pipe& pipe, Stream& stream)
{
    AnswerNotServed(pipe, stream, InstanceMessages::TestMailAlert);
}

void Instance::HandleRefreshCustomConverter(Pipe& pipe, Stream& stream)
{
    AnswerNotServed(pipe, stream, InstanceMessages::RefreshCustomConverter);
}

void Instance::HandleRefreshPostConversion(Pipe& pipe, Stream& stream)
{
    AnswerNotServed(pipe, stream, InstanceMessages::RefreshPostConversion);
}

void Instance::HandleLoadThesaurus(Pipe& pipe, Stream& stream)
{
    AnswerNotServed(pipe, stream, InstanceMessages::LoadThesaurus);
}

void Instance::HandleSaveThesaurus(Pipe& pipe, Stream& stream)
{
    AnswerNotServed(pipe, stream, InstanceMessages::SaveThesaurus);
}

} // namespace Tolvan
