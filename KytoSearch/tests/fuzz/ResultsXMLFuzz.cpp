// Renders random query replies as the results XML of both forms, and reads
// every document back with the XML reader: texts with control characters
// and lone surrogates, random custom field names and values of every type,
// random totals, exceptions and corrections. Each document must parse.
//
// Input: a stream of bytes read as the reply's parts, one after the other
// (a byte per choice, texts of up to 15 units where a quarter of the units
// are any 16-bit value).

#include "ResultsXML.h"

#include <InstanceHelper/ResultPerformQuery.h>

#include <VorskXML/VorskSAXInterface.h>
#include <VorskXML/VorskXMLParser.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>

#include <Platform/Utf8.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Hands out the input from front to back. Once the data is used up, Byte() gives 0 without moving
// on, so the functions below need no length checks: a short input still yields a complete reply,
// whose remaining counts are 0 and whose remaining texts are empty.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : m_Data(data), m_Size(size) {}
    bool AtEnd() const { return m_Position >= m_Size; }
    std::uint8_t Byte() { return m_Position < m_Size ? m_Data[m_Position++] : 0; }
    std::uint16_t Unit() { return static_cast<std::uint16_t>(Byte() | Byte() << 8); }
    std::uint32_t Word() { return static_cast<std::uint32_t>(Unit()) | static_cast<std::uint32_t>(Unit()) << 16; }
    // Any 64 bits may come out, so NaN, the infinities and denormal numbers are among the values
    // to be rendered. The memcpy takes the bits over as they are, without a numeric conversion.
    double Double()
    {
        std::uint64_t bits = static_cast<std::uint64_t>(Word()) | static_cast<std::uint64_t>(Word()) << 32;
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    // The first byte gives the length, 0 to 15. Each unit then starts with a choosing byte: a
    // multiple of 4 takes any 16-bit value, the others take one more byte mapped to 0x20 to 0x79,
    // which includes '&', '<' and the quotes. For example, 89 gives 0x20 + 89 = 0x79, 'y'. If the
    // data ends inside a text, the choosing byte reads as 0 and the rest is filled with U+0000.
    std::u16string Text()
    {
        std::u16string text;
        for (int count = Byte() % 16; count > 0; --count)
            text.push_back(static_cast<char16_t>(Byte() % 4 == 0 ? Unit() : Byte() % 90 + 0x20));
        return text;
    }
    std::string Name() { return Platform::NarrowToUtf8(Text()); }

private:
    const std::uint8_t* m_Data;
    std::size_t m_Size;
    std::size_t m_Position = 0;
};

// The name is drawn first and serves as both name arguments, then one byte picks the kind of
// value. The last two kinds draw nothing more, as they carry a type with an empty text.
Tolvan::CustomField Field(Reader& input)
{
    const std::string name = input.Name();
    switch (input.Byte() % 6) {
    case 0: return Tolvan::CustomField(name, name, Platform::NarrowToUtf8(input.Text()));
    case 1: return Tolvan::CustomField(name, name, input.Double());
    case 2:
        return Tolvan::CustomField(name, name, Vorsk::DateTime(static_cast<std::int32_t>(input.Word())), std::string());
    case 3: return Tolvan::CustomField(name, name, static_cast<std::int32_t>(input.Word()));
    case 4: return Tolvan::CustomField(name, name, Tolvan::CustomFieldValue::TYPE_UNSIGNED, std::string());
    default: return Tolvan::CustomField(name, name, Tolvan::CustomFieldValue::TYPE_UNDEFINED, std::string());
    }
}

// Each part is drawn in the order of the statements, so moving, adding or removing a draw changes
// what every stored input stands for from that point on.
Tolvan::IndexedDocumentWeight Entry(Reader& input)
{
    Tolvan::IndexedDocumentPtr document(new Tolvan::IndexedDocument(input.Word()));
    static const char* const ADDRESSES[] = {"file:///a/b.txt", "http://host/p?q=1", "mapi://s/f/ID?x", "mapi://ID"};
    document->SetURI(ADDRESSES[input.Byte() % 4]);
    document->SetPrintableURI(Platform::NarrowToUtf8(input.Text()));
    document->SetTitle(input.Text());
    // The mask clears the sign bit, so the document's own dates are never negative: 0xFFFFFFFF
    // becomes 2147483647. The date values made by Field() take all 32 bits and can be negative.
    document->SetDate(Vorsk::DateTime(static_cast<std::int32_t>(input.Word() & 0x7FFFFFFF)));
    document->SetRetrievedDate(Vorsk::DateTime(static_cast<std::int32_t>(input.Word() & 0x7FFFFFFF)));
    document->SetOriginalSize(input.Word());
    document->SetIsAttachment(input.Byte() & 1);
    for (int count = input.Byte() % 4; count > 0; --count)
        document->GetConcepts().push_back(input.Text());
    for (int count = input.Byte() % 4; count > 0; --count)
        document->AddSystemField(Field(input));
    for (int count = input.Byte() % 6; count > 0; --count)
        document->AddUserField(Field(input));
    Tolvan::SentenceList sentences;
    for (int count = input.Byte() % 3; count > 0; --count) {
        Tolvan::Sentence sentence;
        sentence.text = input.Text();
        sentences.push_back(sentence);
    }
    // Built from raw bits like the doubles, so the score can be NaN or infinite too.
    float score;
    const std::uint32_t bits = input.Word();
    std::memcpy(&score, &bits, sizeof score);
    return Tolvan::IndexedDocumentWeight(Tolvan::IndexedDocumentConstPtr(document), Tolvan::SORT_BY_RELEVANCE, 0,
                                         score, 0, document->GetDate(), document->GetRetrievedDate(), sentences,
                                         false, {}, {});
}

// Remembers that the parser reported a fatal error. CheckParses asks for it after Parse has
// returned, so an error that arrives only through this callback still counts.
class Checker : public VorskXML::SAXInterface {
public:
    bool FatalError(const Locator&, const std::u16string& message, std::int32_t) override
    {
        std::fprintf(stderr, "not well formed: %s\n", Platform::NarrowToUtf8(message).c_str());
        m_Failed = true;
        return false;
    }
    bool Failed() const { return m_Failed; }

private:
    bool m_Failed = false;
};

// A document fails in one of two ways, by an exception out of the parser or by a fatal error noted
// in the checker. Both print the document and abort, which is how the fuzzer learns of a finding
// and keeps the input.
void CheckParses(const std::u16string& document)
{
    std::string bytes;
    bytes.reserve(document.size() * 2);
    // Writes the low byte first, whatever the machine's own byte order: U+263A becomes 0x3A, 0x26.
    // This has to agree with the "UTF-16LE" given to the parser below, because the loop adds no
    // byte order mark.
    for (const char16_t unit : document) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    Vorsk::ByteStreamBuf buffer(bytes);
    Checker checker;
    try {
        VorskXML::Parser().Parse(buffer, checker, std::u16string(), false, "UTF-16LE");
    } catch (...) {
        std::fprintf(stderr, "the reader refused: %s\n", Platform::NarrowToUtf8(document).c_str());
        std::abort();
    }
    if (checker.Failed()) {
        std::fprintf(stderr, "%s\n", Platform::NarrowToUtf8(document).c_str());
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Reader input(data, size);
    Tolvan::ResultPerformQueryWriter writer;
    writer.TotalResults(input.Word());
    writer.TotalResultsFiltered(input.Word());
    writer.CPUTime(input.Double());
    writer.ResultsFiltered(input.Byte() & 1);
    for (int count = input.Byte() % 3; count > 0; --count)
        writer.AddStopWord(input.Text());
    for (int count = input.Byte() % 3; count > 0; --count)
        writer.AddQueryCorrection(Tolvan::QueryCorrection(input.Text(), {}));
    // Gives 0 to 11; the cast itself does not check that the number names an enumerator.
    const auto type = static_cast<Tolvan::QueryException::ExceptionTypes>(input.Byte() % 12);
    writer.QueryException(Tolvan::QueryException(type, input.Name()));
    // The end check stops the list when the data is used up, so no entries are made of zeros
    // alone. An entry begun with a few bytes left is still completed with zeros.
    for (int count = input.Byte() % 4; count > 0 && !input.AtEnd(); --count)
        writer.AddResult(Entry(input));
    const std::u16string expression = input.Text();
    const std::u16string advanced = input.Text();

    // The reply as the query reads it.
    Vorsk::ByteStreamBuf buffer;
    {
        Vorsk::BinaryStream stream(buffer);
        stream << writer;
    }
    // The reply is read from a second buffer made of the written bytes, after the writing stream
    // has gone out of scope, so reading does not depend on the position the writing left behind.
    Vorsk::ByteStreamBuf bytes(buffer.Bytes());
    Vorsk::BinaryStream stream(bytes);
    Tolvan::ResultPerformQueryReader reply;
    stream >> reply;
    for (const bool queryForm : {false, true})
        CheckParses(KytoSearch::RenderResultsXML(reply, queryForm, expression, advanced));
    return 0;
}
