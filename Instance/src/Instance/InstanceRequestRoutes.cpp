// The request table: every code the instance pipe serves, with its
// handler, the checks it passes and how it holds the state lock. Any other
// code (among them 32, the first-time-setup request, and 1000) ends the
// connection as invalid data; 2002 ends the conversation before dispatch.

#include <KytoInstance/Instance.h>

#include <InstanceHelper/InstanceMessages.h>

#include <algorithm>
#include <iterator>

namespace Tolvan {

namespace {

// The checks of the requests that change the index or its sources.
constexpr std::uint32_t MODIFYING_REQUEST_CHECKS =
    Instance::CHECK_ADMINISTRATOR | Instance::CHECK_WRITABLE | Instance::CHECK_NOT_COMPACTING;

} // namespace

// Code 5 asks for less when it only switches "ReadOnly" or "QueriesDisabled"
// on an instance that is not started read-write, and code 1005 for more
// when the query is not to be logged or counts documents: their handlers
// adjust these flags. Code 13's handler takes the end-connection flag and
// is called by HandleRequest itself.
const Instance::RequestRoute Instance::REQUEST_ROUTES[] = {
    {InstanceMessages::RetrieveConfigSection, &Instance::HandleRetrieveConfigSection,
     CHECK_ADMINISTRATOR, RequestLock::READ, true},
    {InstanceMessages::RetrieveDefaultsAndInstances, &Instance::HandleRetrieveDefaultsAndInstances,
     CHECK_ADMINISTRATOR, RequestLock::READ, true},
    {InstanceMessages::ChangeConfig, &Instance::HandleChangeConfig,
     MODIFYING_REQUEST_CHECKS, RequestLock::WRITE, true},
    {InstanceMessages::RefreshSource, &Instance::HandleRefreshSource,
     MODIFYING_REQUEST_CHECKS, RequestLock::READ, true},
    {InstanceMessages::StopRefresh, &Instance::HandleStopRefresh,
     MODIFYING_REQUEST_CHECKS, RequestLock::READ, true},
    {InstanceMessages::PauseRefresh, &Instance::HandlePauseRefresh,
     MODIFYING_REQUEST_CHECKS, RequestLock::READ, true},
    {InstanceMessages::ResumeRefresh, &Instance::HandleResumeRefresh,
     MODIFYING_REQUEST_CHECKS, RequestLock::READ, true},
    {InstanceMessages::RefreshURI, &Instance::HandleRefreshURI,
     MODIFYING_REQUEST_CHECKS, RequestLock::READ, true},
    {InstanceMessages::DeleteURI, &Instance::HandleDeleteURI,
     MODIFYING_REQUEST_CHECKS, RequestLock::READ, true},
    {InstanceMessages::RetrieveInformation, &Instance::HandleRetrieveInformation,
     CHECK_ADMINISTRATOR | CHECK_STARTED, RequestLock::READ, true},
    {InstanceMessages::MonitorInstance, nullptr,
     CHECK_ADMINISTRATOR, RequestLock::READ_WHILE_CHECKING, true},
    {InstanceMessages::GetStates, &Instance::HandleGetStates,
     CHECK_ADMINISTRATOR, RequestLock::READ, true},
    {InstanceMessages::GetSourceInfo, &Instance::HandleGetSourceInfo,
     CHECK_ADMINISTRATOR | CHECK_WRITABLE, RequestLock::READ, true},
    {InstanceMessages::CommitCurrentTrn, &Instance::HandleCommitCurrentTrn,
     CHECK_ADMINISTRATOR | CHECK_WRITABLE, RequestLock::READ, true},
    {InstanceMessages::UpdateURIInitialValue, &Instance::HandleUpdateURIInitialValue,
     CHECK_ADMINISTRATOR | CHECK_WRITABLE, RequestLock::READ, true},
    {InstanceMessages::RefreshLinksRanking, &Instance::HandleRefreshLinksRanking,
     CHECK_ADMINISTRATOR | CHECK_WRITABLE, RequestLock::READ, true},
    {InstanceMessages::ShrinkIndexes, &Instance::HandleShrinkIndexes,
     CHECK_ADMINISTRATOR | CHECK_WRITABLE, RequestLock::READ, true},
    {InstanceMessages::CancelShrinkIndexes, &Instance::HandleCancelShrinkIndexes,
     CHECK_ADMINISTRATOR | CHECK_WRITABLE, RequestLock::READ, true},
    {InstanceMessages::FlushAllDocuments, &Instance::HandleFlushAllDocuments,
     CHECK_ADMINISTRATOR | CHECK_WRITABLE, RequestLock::READ, true},
    {InstanceMessages::Shutdown, &Instance::HandleShutdown,
     CHECK_ADMINISTRATOR, RequestLock::WRITE, true},
    {InstanceMessages::UpdateFileSecurityCache, &Instance::HandleUpdateFileSecurityCache,
     CHECK_ADMINISTRATOR | CHECK_WRITABLE, RequestLock::READ, true},
    {InstanceMessages::RequestMAPIInfo, &Instance::HandleRequestMAPIInfo,
     CHECK_ADMINISTRATOR, RequestLock::READ, true},
    {InstanceMessages::QueryStatistics, &Instance::HandleQueryStatistics,
     CHECK_ADMINISTRATOR | CHECK_STARTED, RequestLock::READ, true},
    {InstanceMessages::ValidateURI, &Instance::HandleValidateURI,
     CHECK_ADMINISTRATOR, RequestLock::READ, true},
    {InstanceMessages::RetrieveServiceDomainUser, &Instance::HandleRetrieveServiceDomainUser,
     CHECK_ADMINISTRATOR, RequestLock::NONE, true},
    {InstanceMessages::TestMailAlert, &Instance::HandleTestMailAlert,
     CHECK_ADMINISTRATOR | CHECK_STARTED, RequestLock::READ, true},
    {InstanceMessages::EnableLiveIndexing, &Instance::HandleEnableLiveIndexing,
     CHECK_ADMINISTRATOR | CHECK_WRITABLE, RequestLock::READ, true},
    {InstanceMessages::RefreshCustomConverter, &Instance::HandleRefreshCustomConverter,
     CHECK_ADMINISTRATOR | CHECK_WRITABLE, RequestLock::READ, true},
    {InstanceMessages::RefreshPostConversion, &Instance::HandleRefreshPostConversion,
     CHECK_ADMINISTRATOR | CHECK_WRITABLE, RequestLock::READ, true},
    {InstanceMessages::LoadThesaurus, &Instance::HandleLoadThesaurus,
     CHECK_ADMINISTRATOR | CHECK_STARTED, RequestLock::READ, true},
    {InstanceMessages::SaveThesaurus, &Instance::HandleSaveThesaurus,
     CHECK_ADMINISTRATOR | CHECK_WRITABLE, RequestLock::READ_WHILE_CHECKING, true},
    {InstanceMessages::EnumCollections, &Instance::HandleEnumCollections,
     CHECK_STARTED, RequestLock::READ, true},
    {InstanceMessages::EnumCollectionsDescriptions, &Instance::HandleEnumCollectionsDescriptions,
     CHECK_STARTED, RequestLock::READ, true},
    {InstanceMessages::CanIQuery, &Instance::HandleCanIQuery,
     CHECK_STARTED | CHECK_QUERIES_ENABLED, RequestLock::READ, true},
    {InstanceMessages::WildcardsSupported, &Instance::HandleWildcardsSupported,
     CHECK_STARTED | CHECK_QUERIES_ENABLED, RequestLock::READ, true},
    {InstanceMessages::PerformQuery, &Instance::HandlePerformQuery,
     CHECK_STARTED | CHECK_QUERIES_ENABLED, RequestLock::READ_WHILE_CHECKING, true},
    {InstanceMessages::ParsedQuery, &Instance::HandleParsedQuery,
     CHECK_NONE, RequestLock::READ, true},
    {InstanceMessages::ExpandedQuery, &Instance::HandleExpandedQuery,
     CHECK_NONE, RequestLock::READ, true},
    {InstanceMessages::DidYouMean, &Instance::HandleDidYouMean,
     CHECK_STARTED, RequestLock::READ, true},
    {InstanceMessages::LoadDocument, &Instance::HandleLoadDocument,
     CHECK_STARTED, RequestLock::READ, true},
    {InstanceMessages::LoadDocumentAndHighlights, &Instance::HandleLoadDocumentAndHighlights,
     CHECK_STARTED, RequestLock::READ, true},
    {InstanceMessages::HighlightQueryInDocument, &Instance::HandleHighlightQueryInDocument,
     CHECK_STARTED, RequestLock::READ, true},
    {InstanceMessages::HighlightQueryUserPrefs, &Instance::HandleHighlightQueryUserPrefs,
     CHECK_STARTED, RequestLock::READ, true},
    {InstanceMessages::HighlightQuery, &Instance::HandleHighlightQuery,
     CHECK_STARTED, RequestLock::READ, true},
    {InstanceMessages::RetrieveMaximumResultsPerQuery, &Instance::HandleRetrieveMaximumResultsPerQuery,
     CHECK_NONE, RequestLock::NONE, false},
    {InstanceMessages::AddDocument, &Instance::HandleAddDocument,
     MODIFYING_REQUEST_CHECKS, RequestLock::READ, true},
};

// The size has to be taken after the table, because the array gets its bound from the rows listed
// there; a row added or removed then changes the count without a second edit. The table has 46
// rows now, and FindRoute searches exactly this many.
const std::size_t Instance::REQUEST_ROUTE_COUNT = std::size(REQUEST_ROUTES);

// Finds the row by binary search, so the rows above must stay in ascending order of Code: a row
// put in the wrong place can make its own code, or others near it, come back as unknown. A code
// without a row gives null rather than an exception, and HandleRequest turns that null into the
// end of the connection. A row that is found may still have a null Serve, as the one for code 13
// does, so a caller has to test Serve before calling through it. The pointer refers to the static
// table and is not to be freed.
const Instance::RequestRoute* Instance::FindRoute(std::uint32_t code) noexcept
{
    // One past the last row: the limit of the search, and also what the search returns when every
    // code in the table is below the wanted one. It must not be dereferenced.
    const RequestRoute* end = REQUEST_ROUTES + REQUEST_ROUTE_COUNT;
    // Gives the first row whose Code is not below the wanted one, which is the exact row or else
    // the place where it would stand. The lambda takes the row first and the plain number second,
    // the order lower_bound calls it in, and must stay a strict less-than: with <= the search
    // would step past the matching row. With 46 rows it takes about six comparisons. If two rows
    // had the same code, the first would be served and the second never reached.
    const RequestRoute* route = std::lower_bound(
        REQUEST_ROUTES, end, code, [](const RequestRoute& entry, std::uint32_t wanted) { return entry.Code < wanted; });
    // The test against end comes first, since a code above the last row leaves nothing to read.
    // The equality test is needed as well: for 32, which has no row, the search stops at the next
    // higher code, and without the test that row's handler would run for a request it does not
    // know.
    return route != end && route->Code == code ? route : nullptr;
}

// Used by the frame in ServeCheckedRequest, which takes the lock mode and the checks from the row
// of the code its handler passes, not from the row HandleRequest dispatched on. A handler that
// passes another request's code therefore runs under that request's checks and lock. It is called
// before the request's body is read and before the state lock is taken, so an exception from here
// leaves nothing to undo.
const Instance::RequestRoute& Instance::Route(std::uint32_t code)
{
    const RequestRoute* route = FindRoute(code);
    // ClientThread catches this exception, logs that the client sent invalid data and ends that
    // one connection; the client gets no answer with a result code. For a request that came
    // through HandleRequest the lookup has already succeeded once, so here it fails only when the
    // handler passes a code different from the dispatched one.
    if (route == nullptr)
        throw ClientSentInvalidDataException();
    // The reference stays valid for the whole request, because the rows are static and const; the
    // frame reads Lock and Checks from it again after the request has been read.
    return *route;
}

} // namespace Tolvan
