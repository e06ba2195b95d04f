// The results XML of the search server against a general XML writer: the
// 100-result sample page of the records benchmark (QueryPageSample.h), read
// back as the query reads its reply, rendered in the query form
// (RenderResultsXML: the UTF-16 document with its escaping, reals, dates,
// the addresses parsed and escaped, the custom fields) beside libxml2's
// xmlTextWriter writing the same elements and texts into a memory buffer
// (its UTF-8 document; the texts handed to it already in UTF-8, the
// addresses already escaped and the numbers formatted by its own printf).
// Each side renders the page `rounds` times (default 2000) after a warm-up;
// it reports pages per second and ours / libxml2 (above 1: ours is faster).
//
//   build/bin/ResultsXmlBench [rounds]

#include "QueryPageSample.h"
#include "ResultsXML.h"
#include "DocumentValues.h"

#include <InstanceHelper/ResultPerformQuery.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>

#include <Platform/Utf8.h>

#ifdef VORSK_BENCH_WITH_LIBXML2
#include <libxml/xmlwriter.h>
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Sends the sample page through its binary form: the writer type is filled and serialised, then
// the bytes are read into the reader type, which is what RenderResultsXML and PeerPage take.
Tolvan::ResultPerformQueryReader SamplePage()
{
    Tolvan::ResultPerformQueryWriter page;
    Tolvan::Testing::FillSamplePage(page, 100);
    Vorsk::ByteStreamBuf written;
    {
        // The inner block ends the writing stream before the bytes are taken from its buffer.
        Vorsk::BinaryStream stream(written);
        stream << page;
    }
    // A second buffer over the finished bytes, so that reading starts at their beginning.
    Vorsk::ByteStreamBuf bytes(written.Bytes());
    Vorsk::BinaryStream stream(bytes);
    Tolvan::ResultPerformQueryReader reply;
    stream >> reply;
    return reply;
}

// Pages per second of `render`, run `rounds` times.
template <class Render>
double PagesPerSecond(int rounds, Render&& render, std::size_t& size)
{
    // The warm-up call runs before the clock starts. It also sets the size, so the caller gets one
    // even if rounds is 0.
    size = render();
    const auto start = Clock::now();
    for (int i = 0; i < rounds; ++i)
        size = render();
    // Converted to seconds as a double, which also makes the division below a floating-point one:
    // 2000 rounds in 0.5 s give 4000 pages per second.
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return rounds / seconds;
}

#ifdef VORSK_BENCH_WITH_LIBXML2

// What the peer gets ready made: every text in UTF-8, the addresses escaped.
struct PeerField {
    std::string name;
    std::string value;
};
// Owns copies of its texts, so rendering does no conversion for them. Score, size, flags and dates
// stay as plain values because turning them into text belongs to the measured work of PeerRender.
struct PeerResult {
    std::string uniqueId, title, uri, printableUri;
    std::vector<std::string> concepts, sentences;
    double score;
    std::uint32_t size;
    bool attachment, containsAttachment;
    std::int32_t date, indexedDate;
    std::vector<PeerField> fields;
};

std::string Utf8(const std::u16string& text)
{
    return Platform::NarrowToUtf8(text);
}

// Runs once, before the peer is timed, so the UTF-8 conversion and address escaping done here are
// not in the libxml2 figure, whereas RenderResultsXML gets the unprepared reply on every round.
std::vector<PeerResult> PeerPage(const Tolvan::ResultPerformQueryReader& reply)
{
    std::vector<PeerResult> results;
    for (const Tolvan::QueryResultPtr& hit : reply.GetResultsV()) {
        const Tolvan::IndexedDocument& document = hit->Document;
        PeerResult result;
        result.uniqueId = Utf8(KytoSearch::UniqueIDText(document));
        result.title = Utf8(document.GetTitle());
        // The order matters: the address is escaped first, the result is put through OutlookForm,
        // and only then is it narrowed to UTF-8. XML escaping is a separate step that the writer
        // adds while rendering.
        result.uri = Utf8(KytoSearch::OutlookForm(KytoSearch::EscapedURI(document.GetURI())));
        result.printableUri = document.GetPrintableURI();
        for (const std::u16string& text : document.GetConcepts())
            result.concepts.push_back(Utf8(text));
        for (const Tolvan::Sentence& sentence : hit->Sentence)
            result.sentences.push_back(Utf8(sentence.text));
        result.score = hit->PctScore;
        result.size = document.GetOriginalSize();
        result.attachment = document.GetIsAttachment();
        result.containsAttachment = document.GetContainsAttachment();
        result.date = document.GetDate().UTCTime();
        result.indexedDate = document.GetRetrievedDate().UTCTime();
        // Taking the addresses of both sets lets one loop handle them without copying; system
        // fields come before user fields, and PeerRender writes them in that order.
        for (const Tolvan::IndexedFieldSet* set : {&document.GetSystemFieldsS(), &document.GetUserFieldsS()})
            for (const Tolvan::CustomField& field : *set) {
                std::string value;
                // Only string fields have their value read. A field of another type keeps its name
                // with an empty value and is rendered as an element without text.
                if (field.GetType() == Tolvan::CustomFieldValue::TYPE_STRING)
                    field.GetValue(value);
                result.fields.push_back({field.GetFieldName(), value});
            }
        results.push_back(std::move(result));
    }
    return results;
}

void PeerDate(xmlTextWriterPtr writer, const char* name, std::int32_t seconds)
{
    // Widened first because gmtime_r takes a pointer to time_t, which need not have the size of
    // the 32-bit value.
    const std::time_t time = seconds;
    std::tm fields{};
    gmtime_r(&time, &fields);
    // tm_year counts from 1900 and tm_mon from 0, hence the two corrections. 0 seconds gives
    // "1970/01/01 00:00:00" and 86399 gives "1970/01/01 23:59:59". The result is UTC, independent
    // of the local time zone.
    xmlTextWriterWriteFormatElement(writer, BAD_CAST name, "%04d/%02d/%02d %02d:%02d:%02d", fields.tm_year + 1900,
                                    fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec);
}

// Writes one whole page and returns its length in bytes. Buffer and writer are created and freed
// on each call, so their cost counts towards every page, just as the string returned by
// RenderResultsXML is built anew each round.
std::size_t PeerRender(const Tolvan::ResultPerformQueryReader& reply, const std::vector<PeerResult>& results)
{
    xmlBufferPtr buffer = xmlBufferCreate();
    // The writer appends to the buffer but does not own it, so the two are released separately
    // below; 0 means no compression.
    xmlTextWriterPtr writer = xmlNewTextWriterMemory(buffer, 0);
    xmlTextWriterStartDocument(writer, nullptr, "UTF-8", nullptr);
    xmlTextWriterStartElement(writer, BAD_CAST "query");
    xmlTextWriterWriteElement(writer, BAD_CAST "expression", BAD_CAST "search server");
    xmlTextWriterWriteFormatElement(writer, BAD_CAST "totalcount", "%u", reply.TotalResults());
    xmlTextWriterWriteFormatElement(writer, BAD_CAST "totalcountfiltered", "%u", reply.TotalResultsFiltered());
    // Six significant digits, so 0.123456789 becomes 0.123457; the score below uses the same
    // format.
    xmlTextWriterWriteFormatElement(writer, BAD_CAST "time", "%.6g", reply.CPUTime());
    // BAD_CAST is a plain cast and binds tighter than the conditional operator, so the whole
    // choice needs its own parentheses.
    xmlTextWriterWriteElement(writer, BAD_CAST "filtered", BAD_CAST(reply.ResultsFiltered() ? "1" : "0"));
    xmlTextWriterWriteElement(writer, BAD_CAST "optimized", BAD_CAST(reply.Optimized() ? "1" : "0"));
    xmlTextWriterStartElement(writer, BAD_CAST "ignoredterms");
    // The converted text is a temporary that lives until the end of the full call, long enough for
    // the writer to take it. Unlike the result texts, the stop words and query corrections are
    // converted inside the measured time.
    for (const std::u16string& word : reply.GetStopWord())
        xmlTextWriterWriteElement(writer, BAD_CAST "ignoredterm", BAD_CAST Utf8(word).c_str());
    xmlTextWriterEndElement(writer);
    xmlTextWriterStartElement(writer, BAD_CAST "querycorrections");
    for (const Tolvan::QueryCorrection& correction : reply.GetQueryCorrections())
        xmlTextWriterWriteElement(writer, BAD_CAST "querycorrection", BAD_CAST Utf8(correction.CorrectedQuery()).c_str());
    xmlTextWriterEndElement(writer);
    xmlTextWriterStartElement(writer, BAD_CAST "results");
    for (const PeerResult& result : results) {
        xmlTextWriterStartElement(writer, BAD_CAST "result");
        xmlTextWriterWriteElement(writer, BAD_CAST "uniqueid", BAD_CAST result.uniqueId.c_str());
        xmlTextWriterWriteElement(writer, BAD_CAST "title", BAD_CAST result.title.c_str());
        xmlTextWriterWriteElement(writer, BAD_CAST "uri", BAD_CAST result.uri.c_str());
        xmlTextWriterWriteElement(writer, BAD_CAST "printableuri", BAD_CAST result.printableUri.c_str());
        xmlTextWriterStartElement(writer, BAD_CAST "concepts");
        for (const std::string& text : result.concepts)
            xmlTextWriterWriteElement(writer, BAD_CAST "concept", BAD_CAST text.c_str());
        xmlTextWriterEndElement(writer);
        xmlTextWriterStartElement(writer, BAD_CAST "description");
        for (const std::string& sentence : result.sentences)
            xmlTextWriterWriteElement(writer, BAD_CAST "sentence", BAD_CAST sentence.c_str());
        xmlTextWriterEndElement(writer);
        xmlTextWriterWriteFormatElement(writer, BAD_CAST "score", "%.6g", result.score);
        xmlTextWriterWriteFormatElement(writer, BAD_CAST "size", "%u", result.size);
        xmlTextWriterWriteElement(writer, BAD_CAST "isattachment", BAD_CAST(result.attachment ? "1" : "0"));
        xmlTextWriterWriteElement(writer, BAD_CAST "containsattachment",
                                  BAD_CAST(result.containsAttachment ? "1" : "0"));
        PeerDate(writer, "date", result.date);
        PeerDate(writer, "indexeddate", result.indexedDate);
        // The field name itself becomes the element name, so it has to be a valid XML name; the
        // writer escapes the value but does not repair the name.
        for (const PeerField& field : result.fields)
            xmlTextWriterWriteElement(writer, BAD_CAST field.name.c_str(), BAD_CAST field.value.c_str());
        xmlTextWriterEndElement(writer);
    }
    // Closes whatever is still open, here "results" and "query", which have no end call of their
    // own. An element opened but not ended inside the loop would be closed only here too, and the
    // following results would nest inside it.
    xmlTextWriterEndDocument(writer);
    // The writer is freed before the length is read, so everything it held has reached the buffer;
    // the buffer must outlive it.
    xmlFreeTextWriter(writer);
    const std::size_t size = static_cast<std::size_t>(xmlBufferLength(buffer));
    xmlBufferFree(buffer);
    return size;
}

#endif

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 2000;
    // Parsed once and shared by both sides as a const object, so reading the reply is in neither
    // figure.
    const Tolvan::ResultPerformQueryReader reply = SamplePage();
    std::size_t ours = 0;
    const double oursRate = PagesPerSecond(rounds, [&] {
        // size() counts UTF-16 units, so it is doubled to report bytes, the unit PeerRender
        // returns. The text is about half as large in UTF-8 where it is ASCII, so the two sizes
        // are not directly comparable.
        return KytoSearch::RenderResultsXML(reply, true, u"search server", u"").size() * 2;
    }, ours);
    std::printf("%zu results, %d rounds\n", reply.GetResultsV().size(), rounds);
    std::printf("search server XML %9.0f pages/s   (%zu bytes, UTF-16)\n", oursRate, ours);
#ifdef VORSK_BENCH_WITH_LIBXML2
    const std::vector<PeerResult> results = PeerPage(reply);
    std::size_t peer = 0;
    const double peerRate = PagesPerSecond(rounds, [&] { return PeerRender(reply, results); }, peer);
    std::printf("libxml2 writer    %9.0f pages/s   (%zu bytes, UTF-8)\n", peerRate, peer);
    // A ratio of rates: 3000 against 1500 pages per second prints 2.00.
    std::printf("ours / libxml2 = %.2f\n", oursRate / peerRate);
#else
    std::printf("libxml2 not found: no peer measured\n");
#endif
    return 0;
}
