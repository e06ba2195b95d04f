#pragma once
// The names and codes of the instance pipe protocol.
//
// A conversation on an instance's request pipe: the client writes a
// RequestConnect and ends the message; then, per request, the 32-bit code
// and the request record in one message, answered by one message that
// starts with the result envelope (ResultDefaultCommand) for nearly every
// code; END_OF_CONVERSATION closes it without a reply. Records carry no
// version and no length: both ends agree on the layout.

#include <cstdint>
#include <string>

namespace Tolvan {

class InstanceMessages {
public:
    // Pipe names; the instance's name is appended without a separator.
    static const std::string NAMED_PIPE_NAME;                   // "KytoInstance350"
    static const std::string FIRST_TIME_SETUP_NAMED_PIPE_NAME;  // "KytoInstanceFirstTimeSetup350"

    // Request codes, a 32-bit unsigned value on the wire. Below 1000 the
    // administration requests, 1001..1014 the query requests. The request
    // pipe treats FirstTimeSetup and every code missing here as invalid.
    enum RequestTypes : std::uint32_t {
        RetrieveConfigSection = 3,
        RetrieveDefaultsAndInstances = 4,
        ChangeConfig = 5,
        RefreshSource = 6,
        StopRefresh = 7,
        PauseRefresh = 8,
        ResumeRefresh = 9,
        RefreshURI = 10,
        DeleteURI = 11,
        RetrieveInformation = 12,
        MonitorInstance = 13,
        GetStates = 14,
        GetSourceInfo = 15,
        CommitCurrentTrn = 16,
        UpdateURIInitialValue = 17,
        RefreshLinksRanking = 18,
        ShrinkIndexes = 19,
        CancelShrinkIndexes = 20,
        FlushAllDocuments = 21,
        Shutdown = 22,
        UpdateFileSecurityCache = 23,
        RequestMAPIInfo = 24,
        QueryStatistics = 25,
        ValidateURI = 26,
        RetrieveServiceDomainUser = 27,
        TestMailAlert = 28,
        EnableLiveIndexing = 29,
        RefreshCustomConverter = 30,
        RefreshPostConversion = 31,
        FirstTimeSetup = 32,
        LoadThesaurus = 33,
        SaveThesaurus = 34,
        EnumCollections = 1001,
        EnumCollectionsDescriptions = 1002,
        CanIQuery = 1003,
        WildcardsSupported = 1004,
        PerformQuery = 1005,
        ParsedQuery = 1006,
        ExpandedQuery = 1007,
        DidYouMean = 1008,
        LoadDocument = 1009,
        LoadDocumentAndHighlights = 1010,
        HighlightQueryInDocument = 1011,
        HighlightQueryUserPrefs = 1012,
        HighlightQuery = 1013,
        RetrieveMaximumResultsPerQuery = 1014,
        AddDocument = 2001,
        END_OF_CONVERSATION = 2002,
    };

    // Whether the instance's request pipe serves `code` (FirstTimeSetup is
    // served by the first-time-setup pipe only).
    static bool IsServedByInstance(std::uint32_t code) noexcept;
};

// Scope of the instance's error identities; no data.
class InstanceErrors {
};

} // namespace Tolvan
