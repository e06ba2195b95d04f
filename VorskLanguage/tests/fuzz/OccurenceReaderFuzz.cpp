// Reads arbitrary bytes as occurrence records (the index engine reads them
// from the conversion step): each must read or fail with a stream
// exception, and the proximity tests must run on whatever was read.

#include <VorskLanguage/VorskWordsExtractor.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskException.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using Occurence = VorskLanguage::WordsExtractor::Occurence;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    Vorsk::ByteStreamBuf in(bytes);
    Vorsk::BinaryStream stream(in);
    Vorsk::SmartPtr<Occurence> a(new Occurence), b(new Occurence);
    try {
        stream >> *a;
        stream >> *b;
    } catch (const Vorsk::BaseException&) {
    }
    Occurence::IsNear(*a, *b, size);
    VorskLanguage::WordsExtractor::SmallestDistance(*a, *b);
    const Occurence::Phrase phrase = {{a, 1}, {b, 2}};
    Occurence out;
    if (Occurence::IsExactPhrase(phrase) != [&] {
            Occurence::GetExactPhrasePositions(phrase, out, 3, 4);
            return out.GetNumberOccurence() != 0;
        }())
        std::abort();
    return 0;
}
