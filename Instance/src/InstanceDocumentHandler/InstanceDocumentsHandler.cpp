// A result's document loaded again after a query (code 1009), or with the
// positions of a query's words in it (1010). The container hands it out
// only to identities that may read it and its collection; for the client a
// document that is not there and one it may not see are the same answer.

#include "../Instance/InstanceRequestFrame.h"

#include <KytoInstance/KytoInstanceMessageIds.h>

#include <InstanceHelper/DocumentRecords.h>
#include <InstanceHelper/InstanceMessages.h>

#include <KeywordIndexEngine/KeywordIndexEngineContainer.h>

#include <Tolvan/IndexedDocument.h>

#include <VorskWindows/VorskNamedPipe.h>

namespace Tolvan {

namespace {

// A document beyond the 16-bit counts of its pipe form is refused here
// rather than by the writer, so that the client gets an error answer
// instead of a connection cut short.
[[noreturn]] void RefuseDocumentTooLarge()
{
    throw Instance::InstanceException(u"The requested document is too large to be sent.");
}

} // namespace

void Instance::HandleLoadDocument(Pipe& pipe, Stream& stream)
{
    ServeRequest<RequestLoadDocument, ResultLoadDocumentWriter>(
        pipe, stream, InstanceMessages::LoadDocument,
        [&](const RequestLoadDocument& request, ResultLoadDocumentWriter& result) {
            const IndexedDocumentConstPtr document =
                RunningContainer().LoadDocument(request.GetPhysicalIndexID(), request.GetMirrorID(),
                                                request.GetSliceID(), request.GetDocumentID(),
                                                pipe.GetClientNetworkIDs());
            if (!document) {
                result.SetError(Message(InstanceMsg::DOCUMENT_DOES_NOT_EXIST, __LINE__));
                result.SetCode(RESULT_FAILED);
                return;
            }
            if (!document->FitsStoredForm())
                RefuseDocumentTooLarge();
            result.Document(document);
        });
}

void Instance::HandleLoadDocumentAndHighlights(Pipe& pipe, Stream& stream)
{
    ServeRequest<RequestLoadDocumentAndHighlights, ResultLoadDocumentAndHighlights>(
        pipe, stream, InstanceMessages::LoadDocumentAndHighlights,
        [&](const RequestLoadDocumentAndHighlights& request, ResultLoadDocumentAndHighlights& result) {
            RunningContainer().LoadDocumentAndHighlights(request.GetPhysicalIndexID(), request.GetMirrorID(),
                                                         request.GetSliceID(), request.GetDocumentID(),
                                                         pipe.GetClientNetworkIDs(), request.GetExpression(),
                                                         request.GetUseWildcards(), result.Document());
            if (!result.Document().GetDocument()) {
                result.SetError(Message(InstanceMsg::DOCUMENT_DOES_NOT_EXIST, __LINE__));
                result.SetCode(RESULT_FAILED);
                return;
            }
            if (!result.Document().GetDocument()->FitsStoredForm()) {
                // The answer would carry it even with an error.
                result.Document() = IndexedDocumentWeight();
                RefuseDocumentTooLarge();
            }
        });
}

} // namespace Tolvan
