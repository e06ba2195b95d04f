#pragma once
// Writes a document's converted stream, as the conversion step leaves it in
// PreProcessedData for the index: for the corpus loader of the tools and
// benchmarks, and for the tests of the transactions writer, which reads it.
//
// The stream, one zlib stream (level 1): the tag 0x0BF07E27, the terms, the
// shingle bag, the 15-byte ranking weight, the summary sentences, the
// concepts, the custom fields (each followed by its terms and word pairs
// when it makes terms of a text value), the spelling words and the word
// pairs.

#include <Tolvan/CustomField.h>
#include <Tolvan/Document.h>
#include <Tolvan/RankingWeights.h>
#include <Tolvan/Sentence.h>

#include <VorskAlgo/VorskShingleBag.h>
#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskCompression/VorskZLib.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Tolvan::Testing {

struct ConvertedTerm {
    std::string Term;
    std::uint16_t Weight = 0;
    std::vector<std::uint32_t> Positions;
};

struct ConvertedField {
    CustomField Field;
    // Written only when the field makes terms of a text value.
    std::vector<ConvertedTerm> Terms;
    std::vector<ConvertedTerm> Pairs;
};

struct ConvertedDocument {
    std::vector<ConvertedTerm> Terms;
    // The shingles are those of this text (4 words each).
    std::u16string ShingleText;
    RankingEngineDocWeight Weight;
    std::vector<SummarySentence> Sentences;
    std::vector<std::u16string> Concepts;
    std::vector<ConvertedField> Fields;
    std::vector<std::pair<std::u16string, std::uint32_t>> SpellingWords;
    std::vector<ConvertedTerm> Pairs;
};

inline void WriteConvertedTerms(Vorsk::BinaryStream& stream, const std::vector<ConvertedTerm>& terms)
{
    stream << static_cast<std::uint32_t>(terms.size());
    for (const ConvertedTerm& term : terms) {
        stream << term.Term << term.Weight << static_cast<std::uint32_t>(term.Positions.size());
        for (std::uint32_t position : term.Positions)
            stream << position;
    }
}

// The uncompressed stream.
inline std::string ConvertedStreamBytes(const ConvertedDocument& document)
{
    Vorsk::ByteStreamBuf out;
    Vorsk::BinaryStream stream(out);
    stream << std::uint32_t{0x0BF07E27};
    WriteConvertedTerms(stream, document.Terms);
    stream << VorskAlgo::ShingleBag(document.ShingleText, 4, VorskAlgo::ShingleBag::NO_LIMIT);
    stream.Write(&document.Weight, RankingEngineDocWeight::STREAMED_SIZE);
    stream << static_cast<std::uint32_t>(document.Sentences.size());
    for (const SummarySentence& sentence : document.Sentences)
        stream << sentence;
    stream << static_cast<std::uint32_t>(document.Concepts.size());
    for (const std::u16string& text : document.Concepts)
        stream << text;
    stream << static_cast<std::uint32_t>(document.Fields.size());
    for (const ConvertedField& field : document.Fields) {
        stream << field.Field;
        if (field.Field.CreateCustomField() && field.Field.GetType() == CustomFieldValue::TYPE_STRING) {
            WriteConvertedTerms(stream, field.Terms);
            WriteConvertedTerms(stream, field.Pairs);
        }
    }
    stream << static_cast<std::uint32_t>(document.SpellingWords.size());
    for (const auto& [word, count] : document.SpellingWords)
        stream << word << count;
    WriteConvertedTerms(stream, document.Pairs);
    return out.Bytes();
}

// Replaces the document's PreProcessedData by `bytes` compressed (damaged
// content for the writer's tests; nothing for no bytes).
inline void SetConvertedStream(Document& target, const std::string& bytes)
{
    target.PreProcessedData().Clear();
    // No content: no stream, as for a document the conversion dropped.
    if (bytes.empty())
        return;
    Vorsk::ByteStreamBuf input(bytes);
    Vorsk::ByteStreamBuf output;
    VorskCompression::ZLib(input, output, 1, 8, 15).Compress();
    target.PreProcessedData().Write(output.Bytes().data(), static_cast<std::uint32_t>(output.Bytes().size()));
}

inline void SetConvertedDocument(Document& target, const ConvertedDocument& document)
{
    SetConvertedStream(target, ConvertedStreamBytes(document));
}

} // namespace Tolvan::Testing
