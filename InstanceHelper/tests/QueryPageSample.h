/*
 * Builds a page of query results whose content follows from the entry number alone, so repeated
 * calls give the same page and sizes or bytes can be compared between runs. FillSamplePage numbers
 * the entries from 0 and hands each to the writer; an entry wraps a generated document and adds
 * its own sentences and highlights. Titles, sentences and concepts come from one small word list
 * that mixes ASCII, accented and Chinese characters. The functions keep no state between calls.
 */
#pragma once
// A page of query results as the engine hands one to the instance: each
// document with URIs, title, dates, flags, concepts, summary sentences and
// system and user fields; each entry with its sentences, highlights, weight
// and score; the page with stop words and corrections. Shared by the pipe
// tests and the records benchmark.

#include <InstanceHelper/ResultPerformQuery.h>

#include <Tolvan/CustomField.h>
#include <Tolvan/IndexedDocument.h>
#include <Tolvan/IndexedDocumentWeight.h>

#include <cstdint>
#include <string>

namespace Tolvan::Testing {

// Steps through the list by 7, which shares no factor with 10, so ten words in a row are all
// different. Seed 0 with three words takes entries 0, 7 and 4: "search kyto query". Zero words
// give an empty string.
inline std::u16string SampleText(std::uint32_t seed, std::size_t words)
{
    // The modulo below is written as 10 and must change with the number of words here.
    static const char16_t* const vocabulary[] = {u"search", u"index", u"document", u"server", u"query",
                                                 u"r\u00E9sum\u00E9", u"\u6587\u66F8", u"kyto", u"crawl", u"rank"};
    std::u16string text;
    for (std::size_t i = 0; i < words; ++i) {
        if (i != 0)
            text += u' ';
        text += vocabulary[(seed + i * 7) % 10];
    }
    return text;
}

inline IndexedDocumentPtr SampleDocument(std::uint32_t id)
{
    IndexedDocumentPtr document(new IndexedDocument(id));
    // The different divisors vary the IDs and flags independently: document 7 has physical index
    // 1, slice 2, source 7 and neither flag, while document 6 has both flags.
    document->SetPhysicalID(static_cast<std::uint16_t>(id % 3));
    document->SetMirrorID(0);
    document->SetSliceID(static_cast<std::uint16_t>(id % 5));
    document->SetCollectionID(7);
    document->SetSourceID(static_cast<std::uint16_t>(id % 11));
    document->SetOriginalSize(1000 + id);
    document->SetHasHTMLVersion(id % 2 == 0);
    document->SetIsAttachment(id % 3 == 0);
    const std::string path = "file:///srv/share/reports/" + std::to_string(id) + ".pdf";
    document->SetURI(path);
    document->SetPrintableURI(path);
    document->SetClickableURI(path);
    document->SetTitle(u"Report " + SampleText(id, 6));
    document->SetDate(Vorsk::DateTime(static_cast<std::int32_t>(1700000000 + id)));
    document->SetRetrievedDate(Vorsk::DateTime(static_cast<std::int32_t>(1710000000 + id)));
    for (std::uint32_t i = 0; i < 12; ++i)
        document->GetSummarySentence().emplace_back(SampleText(id + i, 20), static_cast<std::uint16_t>(20),
                                                    static_cast<std::uint16_t>(i));
    for (std::uint32_t i = 0; i < 5; ++i)
        document->GetConcepts().push_back(SampleText(id * 3 + i, 2));
    document->AddSystemField(CustomField(CustomField::SYSDATE, Vorsk::DateTime(1700000000), "%Y-%m-%d"));
    // Reads the title back from the document, so it must come after SetTitle.
    document->AddSystemField(CustomField(CustomField::SYSTITLE, document->GetTitle()));
    document->AddUserField(CustomField("Author", "author", std::string("J. Smith")));
    document->AddUserField(CustomField("Pages", "pages", static_cast<std::int32_t>(id % 40)));
    document->AddUserField(CustomField("Score", "score", 0.25 * id));
    return document;
}

inline IndexedDocumentWeight SampleEntry(std::uint32_t id)
{
    SentenceList sentences(3);
    for (std::uint32_t i = 0; i < 3; ++i) {
        sentences[i].text = SampleText(id + i, 25);
        sentences[i].score = 100 - i;
        sentences[i].highlights.push_back({i, 6});
        sentences[i].highlights.push_back({20 + i, 5});
    }
    HighlightList title, uri;
    // "Report " is 7 characters long, so the highlight starts at the first generated word of the
    // title. Likewise the path in front of the number is 26 characters, so the URI highlight
    // starts at the number.
    title.push_back({7, 6});
    uri.push_back({26, 7});
    // Weight and score fall as the number rises, so a page filled in order is already sorted by
    // relevance: entry 10 has weight 990 and score 95. The number is unsigned, so keep it at 1000
    // or below, or the weight wraps round.
    return IndexedDocumentWeight(SampleDocument(id), SORT_BY_RELEVANCE, 1000 - id, 100.0f - id * 0.5f, 0,
                                 Vorsk::DateTime(), Vorsk::DateTime(), sentences, id % 10 == 0, title, uri);
}

inline void FillSamplePage(ResultPerformQueryWriter& page, std::uint32_t results)
{
    for (std::uint32_t id = 0; id < results; ++id)
        page.AddResult(SampleEntry(id));
    // The totals are fixed and do not depend on how many entries were added, as with a page cut
    // from a larger result. With 0 results the page still carries them, the stop words and the
    // correction.
    page.TotalResults(12345);
    page.TotalResultsFiltered(12000);
    page.CPUTime(0.0125);
    page.ResultsFiltered(true);
    page.Optimized(true);
    page.OffsetLocalGMT(-300);
    page.AddStopWord(u"the");
    page.AddStopWord(u"of");
    WordCorrectionList words;
    WordCorrectionPtr word(new WordCorrection(u"serch", u"search"));
    word->SetStemmedCorrectedWord(u"search");
    words.push_back(word);
    QueryCorrection correction(u"search server", words);
    correction.CorrectedQueryStemmed(u"search server");
    page.AddQueryCorrection(correction);
}

} // namespace Tolvan::Testing
