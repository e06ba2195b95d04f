// Highlighting for the search clients: a stored document streamed back with
// the words of a query marked (code 1011), the default highlighting
// preferences (1012) and a query text with its own words marked (1013).
// The marking is the process-wide highlighter's, whose settings the
// instance keeps in step with its configuration. A request without
// preferences of its own takes the settings' defaults, copied under their
// read lock, inside the state lock.

#include "../Instance/InstanceRequestFrame.h"
#include "../InstanceQueryHandler/QueryAdmission.h"

#include <KytoInstance/KytoInstanceMessageIds.h>

#include <InstanceHelper/DocumentRecords.h>
#include <InstanceHelper/HighlightQueryRecords.h>
#include <InstanceHelper/HighlightQueryUserPrefs.h>
#include <InstanceHelper/InstanceMessages.h>
#include <InstanceHelper/RequestConnect.h>

#include <KeywordIndexEngine/KeywordIndexEngineContainer.h>
#include <KeywordIndexEngine/QueryHighlighter.h>
#include <KeywordIndexEngine/QueryHighlighterConfig.h>
#include <KeywordIndexEngine/QueryHighlighterScheduler.h>

#include <Tolvan/Document.h>
#include <Tolvan/SourceKey.h>

#include <VorskFile/VorskDiskBuffer.h>
#include <VorskWindows/VorskNamedPipe.h>

#include <algorithm>
#include <optional>

namespace Tolvan {

namespace {

// A highlighted document is held in memory up to this size, beyond it in a
// temporary file of the documents' folder.
constexpr std::uint32_t RENDERING_CHUNK_SIZE = 64 * 1024;
constexpr std::uint32_t RENDERING_MEMORY_LIMIT = 1024 * 1024;

QueryHighlighterConfig::UserPrefs DefaultHighlightPreferences()
{
    const QueryHighlighterConfig& settings = QueryHighlighterScheduler::GetInstance()->Config();
    QueryHighlighterConfigReadLock hold(settings);
    return settings.DefaultUserPrefs();
}

// The client's preferences when it sent some (whatever their envelope
// says), else the defaults.
QueryHighlighterConfig::UserPrefs HighlightPreferences(bool sent, const HighlightQueryUserPrefs& client)
{
    if (!sent)
        return DefaultHighlightPreferences();
    QueryHighlighterConfig::UserPrefs preferences;
    preferences.UseStemming = client.UseStemming();
    preferences.UseStopWords = client.UseStopWords();
    preferences.IgnoreAccents = client.IgnoreAccents();
    preferences.UseWildcards = client.UseWildcards();
    preferences.HighlightTags = client.HighlightTags();
    return preferences;
}

} // namespace

void Instance::HandleHighlightQueryInDocument(Pipe& pipe, Stream& stream)
{
    RequestHighlightQueryInDocument request;
    HighlightQueryUserPrefs clientPreferences;
    stream >> request;
    const bool sentPreferences = ReadOptionalUserPrefs(stream, clientPreferences);
    EndMessage(pipe, stream);

    // The job writes the document here, and it is sent once the state lock
    // is released: a client that does not read its answer holds neither
    // the lock nor one of the highlighter's threads.
    VorskFile::DiskBuffer rendering(Document::GetTemporaryPath(), RENDERING_CHUNK_SIZE, RENDERING_MEMORY_LIMIT);
    ResultDefaultCommand result;
    {
        // An ordinary account's job waits for its turn, the same as its
        // queries (QueryAdmission), before the state lock: the
        // highlighter's threads are shared by every account, and an
        // administrator's job keeps its place.
        std::optional<QueryAdmission::Turn> turn;
        if (!IsAdministrator(pipe))
            turn.emplace(*m_QueryAdmission, ClientAccountText(pipe), pipe);
        VorskThread::ReadLockScope state(m_StateLock);
        if (PerformChecks(pipe, result, Route(InstanceMessages::HighlightQueryInDocument).Checks)) {
            try {
                const QueryHighlighterConfig::UserPrefs preferences =
                    HighlightPreferences(sentPreferences, clientPreferences);
                const SourceKey key(request.GetPhysicalIndexID(), request.GetCollectionID(), request.GetSourceID());
                QueryHighlighter job(preferences, request.GetQuery(), request.GetURI(), key,
                                     pipe.GetClientNetworkIDs(),
                                     QueryHighlighter::Container(&RunningContainer()), rendering);
                QueryHighlighterScheduler::GetInstance()->HighlightDocument(job);
                switch (job.StatusCode()) {
                case QueryHighlighter::NOT_LOADED:
                    result.SetError(Message(InstanceMsg::DOCUMENT_DOES_NOT_EXIST, __LINE__));
                    result.SetCode(RESULT_DOCUMENT_NOT_FOUND);
                    break;
                case QueryHighlighter::FAILED:
                    result.SetError(job.UnknownExceptionErrorMessage());
                    result.SetCode(RESULT_FAILED);
                    break;
                default:
                    break;
                }
            } catch (const Vorsk::Exception& error) {
                SetFailure(result, error);
            }
        }
    }
    // The document message (empty when nothing was written), then the
    // status. What the rendering holds in memory counts in the account's
    // ledger until it has gone out.
    const RequestBytesInFlight::Reservation sending = InstanceRequestDetail::ReserveAnswerBytes(
        stream, std::min<std::uint64_t>(rendering.Size(), RENDERING_MEMORY_LIMIT));
    rendering.SeekG(0);
    rendering.Copy(stream.GetBuffer(), rendering.Size());
    EndMessage(pipe, stream);
    SendResult(pipe, stream, result);
}

void Instance::HandleHighlightQueryUserPrefs(Pipe& pipe, Stream& stream)
{
    // After a refusal the record carries its default payload.
    ServeRequest<RequestEmptyParameters, HighlightQueryUserPrefs>(
        pipe, stream, InstanceMessages::HighlightQueryUserPrefs,
        [](const RequestEmptyParameters&, HighlightQueryUserPrefs& result) {
            const QueryHighlighterConfig::UserPrefs defaults = DefaultHighlightPreferences();
            result.UseStemming(defaults.UseStemming);
            result.UseStopWords(defaults.UseStopWords);
            result.IgnoreAccents(defaults.IgnoreAccents);
            result.UseWildcards(defaults.UseWildcards);
            result.HighlightTags(defaults.HighlightTags);
        });
}

void Instance::HandleHighlightQuery(Pipe& pipe, Stream& stream)
{
    // The text goes back also after a refusal or a failure, empty.
    ServeRequest<RequestHighlightQuery, ResultHighlightQuery>(
        pipe, stream, InstanceMessages::HighlightQuery,
        [&](const RequestHighlightQuery& request, ResultHighlightQuery& result) {
            const QueryHighlighterConfig::UserPrefs preferences =
                HighlightPreferences(request.HasUserPrefs(), request.GetUserPrefs());
            std::u16string highlighted;
            // Wildcards expand to the words of documents the caller may read.
            QueryHighlighter::HighlightQuery(preferences, request.GetQuery(), request.GetPhysicalIndexID(),
                                             pipe.GetClientNetworkIDs(),
                                             QueryHighlighter::Container(&RunningContainer()), highlighted);
            result.SetHighlightedQuery(highlighted);
        });
}

} // namespace Tolvan
