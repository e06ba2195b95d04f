// A document handed to the instance as if a crawler had found it (code
// 2001).
//
// Any local user may send the request, and its data has no length: it runs
// to the end of the message. So the handler reads the fixed fields, checks
// the sender, and only then takes the data, up to the largest document the
// instance accepts ("MaximumAddedDocumentSize"); a refused request's data,
// and whatever lies past the limit, is skipped unread and never stored. The
// data goes to a disk-spilling buffer: past 327680 bytes into a temporary
// file of the user's private temporary directory, gone with the request.
// The state lock is not held while the data comes, so that a slow sender
// holds up no start, stop or configuration change; the checks run again,
// under the lock, before the work.

#include "../Instance/InstanceRequestFrame.h"
#include "CrawlerHandlersSupport.h"

#include <KytoInstance/ConfigHelpers.h>
#include <KytoInstance/KytoInstanceMessageIds.h>

#include <InstanceHelper/InstanceMessages.h>
#include <InstanceHelper/RequestAddDocument.h>

#include <CrawlersEngine/CrawlersEngine.h>
#include <Tolvan/Document.h>

#include <VorskBase/VorskMessageInfo.h>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace Tolvan {

namespace {

// Lets `bytes` more of the current message through the connection's
// reading window, whose budget for one message is smaller than a document
// may be, and gives the window its budget back at the end of the scope.
class MessageBudgetScope {
public:
    MessageBudgetScope(Vorsk::BinaryStream& stream, std::uint64_t bytes)
        : m_Window(dynamic_cast<MessageReadingWindow*>(&stream.GetBuffer()))
    {
        if (m_Window == nullptr)
            return;
        m_Saved = m_Window->GetBudget();
        const std::uint64_t wanted = std::uint64_t{m_Window->GetConsumed()} + m_Window->GetCharged() + bytes;
        m_Window->SetBudget(static_cast<std::uint32_t>(
            std::min<std::uint64_t>(wanted, std::numeric_limits<std::uint32_t>::max())));
    }
    ~MessageBudgetScope()
    {
        if (m_Window != nullptr)
            m_Window->SetBudget(m_Saved);
    }
    MessageBudgetScope(const MessageBudgetScope&) = delete;
    MessageBudgetScope& operator=(const MessageBudgetScope&) = delete;

    // The bytes the window lets through after those already read.
    std::uint64_t Room() const
    {
        return m_Window == nullptr ? std::numeric_limits<std::uint64_t>::max() : m_Window->Left();
    }

private:
    MessageReadingWindow* m_Window;
    std::uint32_t m_Saved = 0;
};

} // namespace

void Instance::HandleAddDocument(Pipe& pipe, Stream& stream)
{
    const RequestRoute& route = Route(InstanceMessages::AddDocument);
    RequestAddDocument request;
    request.ReadFields(stream);

    ResultAddDocument result;
    std::uint64_t limit = 0;
    bool passed = false;
    {
        const VorskThread::ReadLockScope state(m_StateLock);
        passed = PerformChecks(pipe, result, route.Checks);
        if (passed)
            limit = std::uint64_t{GlobalSection()->GetConstValue(ConfigHelpers::MAXIMUM_ADDED_DOCUMENT_SIZE_NAME)
                                      ->AsUInt()} *
                    1024;
    }
    if (passed) {
        // The limit, and one byte more that tells a larger document.
        const MessageBudgetScope budget(stream, limit + 1);
        request.DataLimit(static_cast<std::uint32_t>(std::min(limit, budget.Room() - 1)));
        try {
            request.ReadData(stream);
        } catch (const RequestAddDocument::DataTooLargeException& error) {
            SetFailure(result, error);
            passed = false;
        }
    }
    // A refused document's data, and whatever lies past the limit, is
    // skipped unread.
    EndMessage(pipe, stream);

    Vorsk::ByteStreamBuf answer;
    {
        // The answer is written out under the lock and sent after it, as
        // the frame of every request does. The instance may have changed
        // while the data came.
        const VorskThread::ReadLockScope state(m_StateLock);
        if (passed && PerformChecks(pipe, result, route.Checks)) {
            try {
                const ConstSectionPtr source = RequestedSource(request, result);
                if (source) {
                    LogSourceRequest(InstanceMsg::ADDING_ADDRESS_TO_SOURCE, __LINE__, source, &request.URI());
                    Vorsk::SmartPtr<Document> document(new Document(true));
                    document->SetSourceKey(request.GetSourceKey());
                    document->URI(request.URI());
                    document->ModifiedDate(request.ModifiedDate());
                    document->OriginalSize(request.OriginalSize());
                    document->Depth(request.Depth());
                    Vorsk::BinaryStreamBuf& data = request.Data();
                    const std::uint32_t size = data.Size();
                    if (data.Copy(document->DocumentData(), size) != size)
                        throw Vorsk::BinaryStreamPutEOFException();
                    RunningCrawlersEngine().AddDocument(document, request.ContentType(), request.Recursive(),
                                                        request.ForceAdd(), request.Commit());
                    result.DocAdded(true);
                }
            } catch (const URINotSupportedBySourceException& error) {
                CrawlerHandlers::SetOutsideSource(result, error);
            } catch (const Vorsk::Exception& error) {
                SetFailure(result, error);
            }
        }
        Stream bytes(answer);
        bytes << result;
    }
    SendAnswer(pipe, stream, answer.Bytes());
}

} // namespace Tolvan
