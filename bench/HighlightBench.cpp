// Query highlighting of whole documents: throughput in megabytes (10^6
// bytes) of page per second, best of several runs, over every HTML page of
// a folder (the Python 3.11 documentation by default), page i highlighted
// for corpus query i * 7 (the page titles as typed and in operator, phrase
// and proximity variants):
// - job: the highlighting job run by the scheduler (one worker), from the
//   stored cached copy (header, seekable zlib blocks) through decompression,
//   the META line, the query's groups, the HTML tokenizer and the
//   highlighting callback (Porter stemming, default stop words) to UTF-8
//   output; per byte of HTML;
// - Xapian, HTML: MSet::snippet with a length covering the whole text,
//   every occurrence highlighted (SNIPPET_EXHAUSTIVE), English stemmer,
//   over the same HTML bytes, per byte of HTML;
// - Xapian, text: the same over the page's decoded text alone (taken out
//   before timing), per byte of text: what snippet is made for.
// The ratios are job / Xapian (above 1: ours is faster).
//
//     HighlightBench [folder of pages] [runs, default 3]

#include <KeywordIndexEngine/QueryHighlighter.h>
#include <KeywordIndexEngine/QueryHighlighterScheduler.h>

#include "HighlightBenchSupport.h"
#include "tests/support/CachedCopies.h"
#include "tests/query/QueryCorpus.h"

#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskCharset/VorskConvert.h>
#include <VorskParser/VorskHtmlEntities.h>
#include <VorskParser/VorskHtmlStreamParser.h>

#ifdef KYTO_BENCH_XAPIAN
#include <xapian.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using HighlightBenchSupport::BestMBps;
using HighlightBenchSupport::CountingSink;

// Hands out one prepared cached copy.
class BenchContainer : public Tolvan::QueryHighlighterContainerCallInterface {
public:
    std::int32_t AddRef() const noexcept override { return ++m_Count; }
    std::int32_t Release() const noexcept override { return --m_Count; }
    bool LoadCachedDocument(const std::u16string&, const Tolvan::SourceKey&, const Identities&,
                            Vorsk::BinaryStreamBuf& output) override
    {
        output.Put(copy->data(), static_cast<std::uint32_t>(copy->size()));
        return true;
    }
    std::uint8_t GetCustomFieldType(std::uint16_t, const std::string&) const override { return 255; }
    bool IsCustomFieldRankable(std::uint16_t, const std::string&) const override { return false; }
    void ExpandWildcardTerm(std::uint16_t, const std::u16string&, const Identities&,
                            std::vector<std::u16string>&) const override
    {
    }

    const std::string* copy = nullptr;

private:
    mutable std::atomic<std::int32_t> m_Count{1};
};

// The decoded text of a page, its elements separated by spaces.
class TextCollector : public VorskParser::HtmlStreamParserCallback {
public:
    std::u16string text;
    bool Element(VorskParser::ElementType type, unsigned, unsigned, const std::u16string& element) override
    {
        if (type == VorskParser::ElementText)
            VorskParser::HtmlEntities::GetInstance()->Unescape(element, text);
        else
            text += u' ';
        return true;
    }
};

std::string PageText(const std::string& page)
{
    Vorsk::ByteStreamBuf in(page);
    VorskParser::HtmlStreamParserT<char> parser(Vorsk::CHARSET_UTF8, in);
    TextCollector collector;
    parser.Parse(collector);
    std::string utf8;
    VorskCharset::Conv::Convert(Vorsk::CHARSET_UCS2LE, Vorsk::CHARSET_UTF8, collector.text, utf8);
    return utf8;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string folder = argc > 1 ? argv[1] : QueryCorpus::PYTHON_DOC_HTML;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const std::vector<std::string> pages = HighlightBenchSupport::ReadPages(folder);
    const std::vector<QueryCorpus::Query> queries = QueryCorpus::Queries();
    std::size_t bytes = 0;
    for (const std::string& page : pages)
        bytes += page.size();
    if (bytes == 0 || queries.empty()) {
        std::printf("no pages or no queries under %s\n", folder.c_str());
        return 0;
    }
    const auto queryOf = [&queries](std::size_t page) -> const QueryCorpus::Query& {
        return queries[(page * 7) % queries.size()];
    };
    std::printf("%zu pages, %.1f MB, %zu queries, best of %d runs\n", pages.size(), static_cast<double>(bytes) / 1e6,
                queries.size(), runs);

    // The job's settings: one worker, Porter, the default stop words.
    Tolvan::QueryHighlighterConfig& config = Tolvan::QueryHighlighterScheduler::GetInstance()->Config();
    config.WriteLock();
    config.ThreadCount(1);
    Tolvan::QueryHighlighterConfig::PhysicalIndexSettings settings;
    settings.StopWords = Vorsk::RefCount<VorskLanguage::StopWords>(new VorskLanguage::StopWords(true));
    settings.Stemming = VorskLanguage::Language::PORTER_STEMMING;
    config.SettingsForPhysical(1, settings);
    config.WriteUnlock();
    Tolvan::QueryHighlighterConfig::UserPrefs preferences;
    preferences.HighlightTags = Vorsk::RefCount<Tolvan::QueryHighlighterConfig::TagPairs>(
        new Tolvan::QueryHighlighterConfig::TagPairs{{u"<b>", u"</b>"}});

    std::vector<std::string> copies;
    for (const std::string& page : pages) {
        Vorsk::ByteStreamBuf copy;
        KeywordIndexEngineTesting::WriteCachedCopy(copy, page, Vorsk::CHARSET_UTF8);
        copies.push_back(copy.Bytes());
    }
    BenchContainer container;
    const Tolvan::QueryHighlighter::Container holder(&container);
    std::size_t failed = 0;
    const double job = BestMBps(pages.size(), bytes, runs, [&](std::size_t i) -> std::size_t {
        container.copy = &copies[i];
        CountingSink out;
        Tolvan::QueryHighlighter highlighter(preferences, queryOf(i).text, u"file:///page.html",
                                             Tolvan::SourceKey(1, 0, 0), {}, holder, out);
        Tolvan::QueryHighlighterScheduler::GetInstance()->HighlightDocument(highlighter);
        failed += highlighter.StatusCode() != Tolvan::QueryHighlighter::DONE;
        return out.written;
    });
    std::printf("%-32s %8.1f MB/s%s\n", "job (cached copy to page)", job, failed != 0 ? "  (some jobs failed)" : "");

#ifdef KYTO_BENCH_XAPIAN
    std::vector<std::string> texts;
    std::size_t textBytes = 0;
    for (const std::string& page : pages) {
        texts.push_back(PageText(page));
        textBytes += texts.back().size();
    }
    // One enquire per query, on an empty database: snippet reads the query's
    // terms from it.
    Xapian::WritableDatabase database(std::string(), Xapian::DB_BACKEND_INMEMORY);
    Xapian::QueryParser parser;
    const Xapian::Stem stemmer("english");
    parser.set_stemmer(stemmer);
    parser.set_stemming_strategy(Xapian::QueryParser::STEM_SOME);
    parser.set_default_op(Xapian::Query::OP_AND);
    std::vector<Xapian::MSet> msets;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        Xapian::Enquire enquire(database);
        Xapian::Query query;
        try {
            query = parser.parse_query(queryOf(i).xapian);
        } catch (const Xapian::QueryParserError&) {
        }
        enquire.set_query(query);
        msets.push_back(enquire.get_mset(0, 10));
    }
    const auto snippet = [&](const std::string& text, std::size_t i) {
        return msets[i]
            .snippet(text, text.size() + 1, stemmer, Xapian::MSet::SNIPPET_EXHAUSTIVE, "<b>", "</b>", "...")
            .size();
    };
    const double xapianHtml = BestMBps(pages.size(), bytes, runs, [&](std::size_t i) { return snippet(pages[i], i); });
    const double xapianText =
        BestMBps(pages.size(), textBytes, runs, [&](std::size_t i) { return snippet(texts[i], i); });
    std::printf("%-32s %8.1f MB/s   job / Xapian = %.2f\n", "Xapian snippet, same HTML", xapianHtml,
                job / xapianHtml);
    std::printf("%-32s %8.1f MB/s   job / Xapian = %.2f  (%.1f MB of text)\n", "Xapian snippet, page text",
                xapianText, job / xapianText, static_cast<double>(textBytes) / 1e6);
#else
    std::printf("Xapian (libxapian-dev) not found: no peer\n");
#endif
    return 0;
}
