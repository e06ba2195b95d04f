#pragma once

// The summaries of a query's results, written once the caller knows which
// results it shows: a page merged from several slices' answers pays for
// the summaries of its own results only, not for those of every slice's
// best results.

#include <KeywordIndexEngine/KeywordIndexEngineExport.h>

namespace Tolvan {

class IndexedDocumentWeight;

class KEYWORDINDEXENGINE_EXPORT ResultSummaries {
public:
    virtual ~ResultSummaries() = default;
    // Writes the summary sentences and the title's and address's
    // highlights of `result`; false, and `result` untouched, when it is
    // not one of the results this query returned.
    virtual bool Write(IndexedDocumentWeight& result) const = 0;
};

} // namespace Tolvan
