#pragma once
// The client's copy of one query result, as ResultPerformQueryReader reads
// it and the search object's result objects share it: the document with
// its stored body, the raw weight and percentage score, the summary
// sentences chosen for the query with their highlights, the pinned-result
// flag and the highlights of the title and of the address. The engine's
// final sort weight does not travel: results arrive in their order.

#include <InstanceHelper/InstanceHelperExport.h>
#include <Tolvan/IndexedDocument.h>
#include <Tolvan/Sentence.h>
#include <VorskBase/VorskRefCount.h>
#include <VorskBase/VorskSmartPtr.h>

#include <cstdint>

namespace Tolvan {

struct INSTANCEHELPER_EXPORT QueryResult : public Vorsk::RefCounted {
    QueryResult() = default;
    QueryResult(const QueryResult&) = delete;
    QueryResult& operator=(const QueryResult&) = delete;
    ~QueryResult() override;

    IndexedDocument Document{0};
    std::uint32_t Weight = 0;
    float PctScore = 0;
    SentenceList Sentence;
    bool Fixed = false;
    HighlightList TitleHighlights;
    HighlightList URIHighlights;
};

using QueryResultPtr = Vorsk::SmartPtr<QueryResult>;
using QueryResultList = Vorsk::RefCountVector<QueryResult, QueryResultPtr>;

} // namespace Tolvan
