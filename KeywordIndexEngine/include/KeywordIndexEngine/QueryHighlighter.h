#pragma once
// QueryHighlighter: one highlighting job. It loads the cached copy of an
// indexed document that the caller may read, and writes to an output
// buffer a result header (a META line naming the document's character set,
// then the optional header file of the settings with its placeholders
// filled) followed by the document with the query's words wrapped in
// highlight tags. A request handler builds the job, hands it to the
// scheduler (QueryHighlighterScheduler.h), which runs it on a worker
// thread, and reads its outcome. HighlightQuery gives the query's words
// alone as one highlighted string, on the caller's thread.
//
// The words come in groups, each highlighted as a unit with one tag pair,
// the pairs taken in turn: a phrase of the query, one word, one expansion
// of a wildcard word, or the value words of a condition on a rankable text
// field. Negated words and conditions on other fields give nothing. A
// wildcard word expands only to words of documents the caller may read
// (any word for root and the administrators).
//
// Tag pairs: the request's, else the settings' default ones, else
// DEFAULT_TAGS. Stop words and stemming: those the settings hold for the
// document's physical index, unless the request turns them off.
//
// Header file: used only when it is HTML and its character set can be
// detected. Every "%%URL%%" becomes the document's URI and every
// "%%QUERYTERMS%%" the highlighted query string, both HTML-escaped; the
// text put in is never searched again.
//
// Nothing escapes a job: its outcome is StatusCode and, for FAILED, the
// error text.

#include <KeywordIndexEngine/KeywordIndexEngineExport.h>
#include <KeywordIndexEngine/QueryHighlighterConfig.h>
#include <KeywordIndexEngine/QueryHighlighterContainerCallInterface.h>

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskBase/VorskSmartPtr.h>
#include <VorskCharset/VorskCharsetID.h>

#include <Tolvan/SourceKey.h>

#include <cstdint>
#include <string>
#include <vector>

namespace VorskLanguage {
class Language;
}

namespace Tolvan {

class KIEQueryTree;

// Exported by name: its source reads the query grammar, whose symbols stay
// private to the library.
class KEYWORDINDEXENGINE_EXPORT QueryHighlighter {
public:
    using Group = std::vector<std::u16string>;
    using Groups = std::vector<Group>;
    using TagPairs = QueryHighlighterConfig::TagPairs;
    using Container = Vorsk::SmartPtr<QueryHighlighterContainerCallInterface>;
    using Identities = QueryHighlighterContainerCallInterface::Identities;

    enum StatusCodeEnum : std::int32_t {
        NOT_RUN = 0,
        // Done, also when there was nothing to highlight.
        DONE = 1,
        // The document or its cached copy could not be loaded.
        NOT_LOADED = 2,
        // An exception ended the job (see UnknownExceptionErrorMessage).
        FAILED = 3,
    };

    // Used when neither the request nor the settings bring a tag pair.
    static const TagPairs& DEFAULT_TAGS();

    static constexpr const char16_t* URL_PLACEHOLDER = u"%%URL%%";
    static constexpr const char16_t* QUERY_TERMS_PLACEHOLDER = u"%%QUERYTERMS%%";

    // `preferences` and `output` are kept by reference and must outlive the
    // job; the rest is copied.
    QueryHighlighter(const QueryHighlighterConfig::UserPrefs& preferences, const std::u16string& query,
                     const std::u16string& uri, const SourceKey& key, const Identities& identities,
                     const Container& container, Vorsk::BinaryStreamBuf& output);
    ~QueryHighlighter();
    QueryHighlighter(const QueryHighlighter&) = delete;
    QueryHighlighter& operator=(const QueryHighlighter&) = delete;

    StatusCodeEnum StatusCode() const { return m_Status; }
    // The text of the exception that ended the job; empty for an exception
    // outside the library's tree, and for every other outcome.
    const std::u16string& UnknownExceptionErrorMessage() const { return m_ErrorMessage; }

    // The query's groups for a caller of `identities`, stop words of the
    // index's settings removed (unless the request turns them off),
    // highlighted one after the other and separated by spaces. Empty when
    // the query has no word or does not parse.
    static void HighlightQuery(const QueryHighlighterConfig::UserPrefs& preferences, const std::u16string& query,
                               std::uint16_t physicalID, const Identities& identities, const Container& container,
                               std::u16string& result);

    // The groups of words the query highlights in the physical index for a
    // caller of `identities`. With `wildcards`, the words of a list that
    // holds a wildcard word become groups of their own, each wildcard word
    // replaced by its expansions (those the caller may be shown).
    static void GetQueryTerms(const std::u16string& query, std::uint16_t physicalID, const Identities& identities,
                              const Container& container, bool wildcards, Groups& groups);

    // Appends the groups to `result`: group i in tag pair i modulo the
    // number of pairs, its words HTML-escaped and separated by a space, the
    // groups separated by a space. `tags` must not be empty.
    static void BuildHighlightedQueryString(const Groups& groups, const TagPairs& tags, std::u16string& result);

    // Copies `text` to `result` with every URL_PLACEHOLDER replaced by the
    // HTML-escaped `uri` and every QUERY_TERMS_PLACEHOLDER by
    // `queryTerms`, in one pass.
    static void FillPlaceholders(const std::u16string& text, const std::u16string& uri,
                                 const std::u16string& queryTerms, std::u16string& result);

private:
    friend class QueryHighlighterScheduler;

    // The job itself, run by the scheduler's worker.
    void HighlightDocument();
    void Highlight();

    // Parses the query as the index does; an empty tree when it does not
    // parse.
    static void GetQueryAST(const std::u16string& query, const VorskLanguage::Language& language, bool wildcards,
                            KIEQueryTree& tree);
    void BuildResultHeader(const std::string& headerPath, const Groups& groups, const TagPairs& tags,
                           Vorsk::BinaryStreamBuf& output, Vorsk::CHARSET charset) const;
    // The header file's text in UTF-16; false when it is not usable.
    static bool ReadHeaderFile(const std::string& headerPath, std::u16string& text);

    const QueryHighlighterConfig::UserPrefs& m_Preferences;
    std::u16string m_Query;
    std::u16string m_URI;
    SourceKey m_Key;
    Identities m_Identities;
    Container m_Container;
    Vorsk::BinaryStreamBuf& m_Output;
    StatusCodeEnum m_Status = NOT_RUN;
    std::u16string m_ErrorMessage;
};

} // namespace Tolvan
