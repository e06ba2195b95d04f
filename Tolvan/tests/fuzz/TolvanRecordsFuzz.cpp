// The stream readers of the indexer's shared records over bytes from
// another process. The first byte chooses the record; the rest is its
// stream form. Whatever a reader accepts must write back to a form that
// reads again and writes the same bytes, and a record's StreamedSize must
// be the size of its form.

#include <Tolvan/AddressFilter.h>
#include <Tolvan/CustomField.h>
#include <Tolvan/CustomFieldValue.h>
#include <Tolvan/ExtensionMapping.h>
#include <Tolvan/IndexStatistics.h>
#include <Tolvan/IndexedDocument.h>
#include <Tolvan/QueryCorrection.h>
#include <Tolvan/QueryException.h>
#include <Tolvan/Sentence.h>
#include <Tolvan/RankingWeights.h>
#include <Tolvan/SecurityAccess.h>
#include <Tolvan/SourceKey.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskException.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

template <class T>
std::string EncodeRecord(const T& value)
{
    Vorsk::ByteStreamBuf out;
    Vorsk::BinaryStream stream(out);
    stream << value;
    return out.Bytes();
}

template <class T>
std::uint64_t SizeOf(const T& value)
{
    if constexpr (requires { value.StreamedSize(); })
        return value.StreamedSize();
    else if constexpr (requires { value.GetStreamedSize(); })
        return value.GetStreamedSize();
    else
        return 0;
}

template <class T>
void Fuzz(Vorsk::BinaryStream& stream)
{
    T value{};
    try {
        stream >> value;
    } catch (const Vorsk::BaseException&) {
        // The end of the data, or an identifier the security library refuses.
        return;
    }
    const std::string bytes = EncodeRecord(value);
    if (const std::uint64_t size = SizeOf(value); size != 0 && size != bytes.size())
        __builtin_trap();
    Vorsk::ByteStreamBuf again(bytes);
    Vorsk::BinaryStream againStream(again);
    T reread{};
    againStream >> reread;
    if (EncodeRecord(reread) != bytes || !again.EndOfFile())
        __builtin_trap();
}

// A pattern read from the stream (fuzzed expressions included), matched
// against a few addresses, written and read again.
void FuzzPattern(Vorsk::BinaryStream& stream)
{
    Tolvan::AddressPatternPtr pattern;
    try {
        stream >> pattern;
    } catch (const Vorsk::BaseException&) {
        return;
    }
    if (!pattern)
        return;
    for (const char16_t* uri : {u"", u"file:///usr/share/doc/a.html", u"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab"})
        pattern->Match(uri, true);
    const std::string bytes = EncodeRecord(Tolvan::AddressPatternConstPtr(pattern));
    Vorsk::ByteStreamBuf again(bytes);
    Vorsk::BinaryStream againStream(again);
    Tolvan::AddressPatternPtr reread;
    againStream >> reread;
    if (!reread || *reread != *pattern)
        __builtin_trap();
}

void FuzzFilter(Vorsk::BinaryStream& stream)
{
    Tolvan::AddressFilterConstPtr filter;
    try {
        stream >> filter;
    } catch (const Vorsk::BaseException&) {
        return;
    }
    filter->IsURIAllowed(u"file:///usr/share/doc/a.html");
    filter->IsURIExcluded(u"HTTP://Example.com/");
    const Tolvan::AddressFilterConstPtr copy(new Tolvan::AddressFilter(*filter));
    const std::string bytes = EncodeRecord(filter);
    if (EncodeRecord(copy) != bytes)
        __builtin_trap();
    Vorsk::ByteStreamBuf again(bytes);
    Vorsk::BinaryStream againStream(again);
    Tolvan::AddressFilterConstPtr reread;
    againStream >> reread;
    if (EncodeRecord(reread) != bytes)
        __builtin_trap();
}

// An indexed document in its stored form (Load) or its pipe form; the
// summary of what was read is built as a client would ask for it.
void FuzzIndexedDocument(Vorsk::BinaryStream& stream, bool pipeForm)
{
    Tolvan::IndexedDocumentPtr document(new Tolvan::IndexedDocument(0));
    try {
        if (pipeForm)
            stream >> *document;
        else
            document->Load(stream);
    } catch (const Vorsk::BaseException&) {
        return;
    }
    std::u16string summary;
    Tolvan::HighlightList highlights;
    std::vector<Tolvan::HighlightList> sentenceHighlights(1);
    sentenceHighlights[0].push_back({1, 2});
    document->GetSummary(0xFFFFFFFF, sentenceHighlights, summary, highlights);
    document->GetSummary(7, {}, summary, highlights);
    const std::string bytes = EncodeRecord(*document);
    Vorsk::ByteStreamBuf again(bytes);
    Vorsk::BinaryStream againStream(again);
    Tolvan::IndexedDocumentPtr reread(new Tolvan::IndexedDocument(0));
    againStream >> *reread;
    if (EncodeRecord(*reread) != bytes || !again.EndOfFile())
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    Vorsk::ByteStreamBuf buffer(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    Vorsk::BinaryStream stream(buffer);
    switch (data[0] % 20) {
    case 0: Fuzz<Tolvan::SourceKey>(stream); break;
    case 1: Fuzz<Tolvan::RankingEngineTermDocWeight>(stream); break;
    case 2: Fuzz<Tolvan::RankingEngineDocWeight>(stream); break;
    case 3: Fuzz<Tolvan::CustomFieldValue>(stream); break;
    case 4: Fuzz<Tolvan::CustomField>(stream); break;
    case 5: Fuzz<Tolvan::SecurityAccess>(stream); break;
    case 6: Fuzz<Tolvan::ExtensionSettings>(stream); break;
    case 7: Fuzz<Tolvan::ExtensionMapping>(stream); break;
    case 8: FuzzPattern(stream); break;
    case 9: FuzzFilter(stream); break;
    case 10: FuzzIndexedDocument(stream, false); break;
    case 11: FuzzIndexedDocument(stream, true); break;
    case 12: Fuzz<Tolvan::HighlightList>(stream); break;
    case 13: Fuzz<Tolvan::SentenceList>(stream); break;
    case 14: Fuzz<Tolvan::WordCorrection>(stream); break;
    case 15: Fuzz<Tolvan::QueryCorrection>(stream); break;
    case 16: Fuzz<Tolvan::QueryException>(stream); break;
    case 17: Fuzz<Tolvan::KeywordIndexEngineCollectionStatistics>(stream); break;
    case 18: Fuzz<Tolvan::KeywordIndexEngineSliceStatistics>(stream); break;
    case 19: Fuzz<Tolvan::KeywordIndexEngineStatistics>(stream); break;
    }
    return 0;
}
