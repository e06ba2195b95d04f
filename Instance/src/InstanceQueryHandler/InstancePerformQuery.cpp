// Code 1005, the search road of the whole server: a search client's request
// becomes the container's query over the collections it names, with the
// client's identities as the security filter; the page of results goes
// back and the query is written to the Queries log.
//
// The state lock is held twice, briefly: around the checks (the frame's)
// and while the collections are resolved and the log entry prepared. The
// query itself runs without it, on a counted container, so a long query
// never makes a configuration change wait.

#include "../Instance/InstanceRequestFrame.h"

#include "QueryAdmission.h"
#include "QueryLogEntry.h"

#include <KytoInstance/ConfigHelpers.h>

#include <InstanceHelper/InstanceMessages.h>
#include <InstanceHelper/RequestPerformQuery.h>
#include <InstanceHelper/ResultPerformQuery.h>

#include <KeywordIndexEngine/KeywordIndexEngineContainer.h>

#include <VorskConfig/VorskXMLConfigFile.h>
#include <VorskCore/VorskLogDispatcher.h>

#include <VorskWindows/VorskNTNetwork.h>
#include <VorskWindows/VorskNamedPipe.h>

#include <VorskSecurity/VorskNetworkID.h>
#include <VorskSecurity/VorskNetworkSecurity.h>

#include <VorskBase/VorskString.h>

#include <algorithm>
#include <optional>

namespace Tolvan {

namespace {

using QueryScope = KeywordIndexEngineContainer::QueryScope;

// Whether the text (blanks around it already gone) is a collection
// identifier: decimal digits only.
bool IsCollectionNumber(const std::u16string& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

void AppendCollectionName(std::u16string& names, const std::u16string& name)
{
    if (!names.empty())
        names += ConfigHelpers::SEPARATOR;
    names += name;
}

// The collections of the request, looked up in the instance's tables
// without changing them: the identifiers when the request gives any, else
// the names (without regard to letter case). What the tables do not hold is
// dropped; a collection named twice is searched twice. Returns the physical
// index searched: the request's, or with none given the lowest one that has
// a collection. `names` receives the names to log, as the client wrote
// them when it named them, as configured when it gave identifiers.
std::uint16_t ResolveQueryCollections(
    const RequestPerformQuery& request,
    const std::map<std::pair<std::uint16_t, std::u16string>, std::uint16_t>& idsByName,
    const std::map<std::pair<std::uint16_t, std::uint16_t>, std::u16string>& namesById, QueryScope& scope,
    std::u16string& names)
{
    std::uint16_t physicalIndexId = request.PhysicalIndexID();
    if (physicalIndexId == RequestPerformQuery::NO_PHYSICAL_INDEX && !idsByName.empty())
        physicalIndexId = idsByName.begin()->first.first;

    if (!request.CollectionIDs().empty()) {
        for (std::u16string text : request.CollectionIDs()) {
            Vorsk::StripLeadingBlanks(text);
            Vorsk::StripTrailingBlanks(text);
            if (!IsCollectionNumber(text))
                continue;
            const auto collectionId =
                static_cast<std::uint16_t>(Vorsk::StringToInt(text.data(), text.size(), 10) & 0xFFFF);
            const auto found = namesById.find(std::make_pair(physicalIndexId, collectionId));
            if (found == namesById.end())
                continue;
            scope[physicalIndexId].push_back(collectionId);
            AppendCollectionName(names, found->second);
        }
        return physicalIndexId;
    }
    for (const std::u16string& name : request.Collections()) {
        const auto found = idsByName.find(std::make_pair(physicalIndexId, Vorsk::ToUpper(name)));
        if (found == idsByName.end())
            continue;
        scope[physicalIndexId].push_back(found->second);
        AppendCollectionName(names, name);
    }
    return physicalIndexId;
}

// The identities of the account the service runs under, as seen from this
// computer: the user and the groups of the process's token.
std::vector<VorskSecurity::NetworkID> ServiceIdentities()
{
    using VorskSecurity::NetworkSecurity;
    VorskSecurity::SecurityIDList identifiers;
    NetworkSecurity::GetSIDs(*NetworkSecurity::GetCurrentProcessUserToken(),
                             *NetworkSecurity::GetCurrentProcessGroupsToken(), identifiers);
    std::vector<VorskSecurity::NetworkID> identities;
    VorskSecurity::NetworkID::ConvertSIDsToNetworkIDs(identifiers, identities,
                                                      VorskWindows::NTNetwork::GetLocalComputerName());
    return identities;
}

} // namespace

void Instance::HandlePerformQuery(Pipe& pipe, Stream& stream)
{
    // Not logging a query, and counting documents whatever their rights,
    // are the administrators' alone.
    ServeCheckedRequest<RequestPerformQuery, ResultPerformQueryWriter>(
        pipe, stream, InstanceMessages::PerformQuery,
        [](const RequestPerformQuery& request, std::uint32_t checks) {
            if (request.DoNotLog() || request.ExecuteDocumentCount())
                checks |= CHECK_ADMINISTRATOR;
            return checks;
        },
        [&](const RequestPerformQuery& request, ResultPerformQueryWriter& result) {
            PerformQuery(pipe, request, result);
        });
}

void Instance::PerformQuery(Pipe& pipe, const RequestPerformQuery& request, ResultPerformQueryWriter& result)
{
    // An ordinary account's query waits for its turn (QueryAdmission) before
    // anything else: the query pools are shared by every account, and an
    // administrator's query keeps its place.
    std::optional<QueryAdmission::Turn> turn;
    if (!IsAdministrator(pipe))
        turn.emplace(*m_QueryAdmission, ClientAccountText(pipe), pipe);
    result.ExecuteDocumentCount(request.ExecuteDocumentCount());
    // Closes the entry when the work ends, however it ends.
    InstanceQueries::QueryLogEntry entry;
    try {
        QueryScope scope;
        Vorsk::SmartPtr<KeywordIndexEngineContainer> container;
        {
            VorskThread::ReadLockScope state(m_StateLock);
            VorskThread::ReadLockScope configuration(m_ConfigLock);
            const ConstSectionPtr global = GlobalSection();
            const bool logged = global->GetConstValue(ConfigHelpers::QUERY_LOGGING_NAME)->AsBool() &&
                                !request.DoNotLog();
            std::u16string collections;
            const std::uint16_t physicalIndexId =
                ResolveQueryCollections(request, m_CollectionIDsByName, m_CollectionNamesByID, scope, collections);
            if (logged) {
                entry.Open(InstanceQueries::QueryLogEntry::QueryText(request.Expression(), request.AdvancedExpression()),
                           global->GetConstValue(ConfigHelpers::ANONYMOUS_QUERY_LOGGING_NAME)->AsBool(),
                           ClientAccountText(pipe), pipe.GetClientIP(), collections,
                           Vorsk::SmartPtr<Vorsk::LogCallInterface>(m_QueriesLog.Get()));
                entry.PhysicalIndex(m_Config->GetConstSection(ConfigHelpers::PhysicalIndexPath(physicalIndexId))
                                        ->GetConstValue(ConfigHelpers::NAME)
                                        ->AsWString());
            }
            // Counted: a stop may release the instance's hold meanwhile.
            container = &RunningContainer();
        }

        const std::vector<VorskSecurity::NetworkID> identities =
            request.ExecuteDocumentCount() ? ServiceIdentities() : pipe.GetClientNetworkIDs();
        std::vector<IndexedDocumentWeight> results;
        std::uint32_t total = 0;
        std::uint32_t totalFiltered = 0;
        double seconds = 0;
        std::vector<std::u16string> stopWords;
        KeywordIndexEngineContainer::QueryCorrections corrections;
        QueryException error;
        bool optimized = false;
        const bool filtered = container->PerformQuery(
            request.Expression(), request.AdvancedExpression(), identities, scope, results, request.FirstResult(),
            request.NumberOfResult(), request.OffsetLocalGMT(), request.FilterDuplicates(), request.Optimize(),
            request.SortCriteria(), request.PreferredLanguage(), request.UseWildcards(), total, totalFiltered, seconds,
            stopWords, corrections, error, optimized, request.ExecuteDocumentCount());

        result.TotalResults(total);
        if (!request.ExecuteDocumentCount()) {
            for (const IndexedDocumentWeight& entryResult : results)
                result.AddResult(entryResult);
            // Refused here rather than by the writer, so that the client
            // gets an error answer instead of a connection cut short.
            if (!result.FitsWireForm())
                throw InstanceException(u"A result of the query cannot be sent: its document is missing or too large.");
            result.TotalResultsFiltered(totalFiltered);
            result.CPUTime(seconds);
            result.ResultsFiltered(filtered);
            result.Optimized(optimized);
            result.OffsetLocalGMT(request.OffsetLocalGMT());
            for (const std::u16string& word : stopWords)
                result.AddStopWord(word);
            for (const QueryCorrectionPtr& correction : corrections)
                if (correction)
                    result.AddQueryCorrection(*correction);
        }
        result.QueryException(error);

        InstanceQueries::QueryOutcome outcome;
        outcome.Corrected = !corrections.empty();
        outcome.FirstResult = request.FirstResult();
        outcome.RequestedResults = request.NumberOfResult();
        outcome.TotalResults = total;
        outcome.Filtered = filtered;
        outcome.SortCriteria = request.SortCriteria();
        outcome.Seconds = seconds;
        outcome.ErrorType = error.GetExceptionType();
        entry.Completed(outcome);
    } catch (const Vorsk::Exception& error) {
        entry.Failed(error.What());
        throw;
    }
}

} // namespace Tolvan
