#pragma once
// Whole-text conversions: strings and stream buffers converted between two
// charsets in steps of at most 4096 output bytes, each step appended to the
// output.
//
// A conversion uses the pair's single function when FastConversionFunction
// has one, and a ConversionClass of the two charsets otherwise. It ends when
// the source is consumed or when a step consumes nothing; what is left then
// is an incomplete sequence at the end of the source, which stays
// unconsumed. Each call is one conversion: the byte order that a mark at
// its start chose holds to its end, and the 65010 writer marks it once.
// Wide text (std::u16string) is taken and given two bytes per
// unit, little-endian, whatever the charset it holds (1201, or 1210 for
// big-endian units). The functions never throw on invalid input.
//
// Each returns what it consumed of its source: bytes of a narrow string or
// a stream buffer, units of a wide string.

#include <VorskCharset/VorskCharsetExport.h>
#include <VorskCharset/VorskConv.h>

#include <cstdint>
#include <string>

namespace Vorsk {
template <class SizeT>
class BinaryStreamBufT;
using BinaryStreamBuf = BinaryStreamBufT<unsigned int>;
} // namespace Vorsk

namespace VorskCharset::Conv {

class ConversionClass;

// A prepared conversion: a conversion function, or a ConversionClass that
// the caller keeps alive for the duration of the call. A step converts one
// text: made from a function, it carries that function's state from one
// call to the next (ContinuedConversion); made from a ConversionClass, it
// shares the object's.
class VORSKCHARSET_EXPORT ConversionStep {
public:
    ConversionStep(ConversionFunction function) : m_Function(function) {}
    ConversionStep(ConversionClass& chain) : m_Function(nullptr), m_Chain(&chain) {}

    void operator()(const void* source, std::uint32_t sourceLength, std::uint32_t& consumed, void* target,
                    std::uint32_t targetLength, std::uint32_t& produced, bool useMappings, bool oneCharacter);

private:
    ContinuedConversion m_Function;
    ConversionClass* m_Chain = nullptr;
};

// ---- Between charsets -----------------------------------------------------

VORSKCHARSET_EXPORT std::uint32_t Convert(Vorsk::CHARSET source, Vorsk::CHARSET target, const std::string& input,
                                          std::u16string& output, bool useMappings = false, bool oneCharacter = false);
VORSKCHARSET_EXPORT std::uint32_t Convert(Vorsk::CHARSET source, Vorsk::CHARSET target, const std::u16string& input,
                                          std::string& output, bool useMappings = false, bool oneCharacter = false);
VORSKCHARSET_EXPORT std::uint32_t Convert(Vorsk::CHARSET source, Vorsk::CHARSET target, const std::string& input,
                                          std::string& output, bool useMappings = false, bool oneCharacter = false);
VORSKCHARSET_EXPORT std::uint32_t Convert(Vorsk::CHARSET source, Vorsk::CHARSET target, const std::u16string& input,
                                          std::u16string& output, bool useMappings = false, bool oneCharacter = false);

// Stream forms: the input is read with Get from its read position until
// Get delivers nothing, in blocks of up to 4096 bytes; the bytes of a
// character cut at the end of a block are carried to the next one.
VORSKCHARSET_EXPORT std::uint32_t Convert(Vorsk::CHARSET source, Vorsk::CHARSET target, Vorsk::BinaryStreamBuf& input,
                                          std::u16string& output, bool useMappings = false, bool oneCharacter = false);
VORSKCHARSET_EXPORT std::uint32_t Convert(Vorsk::CHARSET source, Vorsk::CHARSET target, Vorsk::BinaryStreamBuf& input,
                                          std::string& output, bool useMappings = false, bool oneCharacter = false);
VORSKCHARSET_EXPORT std::uint32_t Convert(Vorsk::CHARSET source, Vorsk::CHARSET target, Vorsk::BinaryStreamBuf& input,
                                          Vorsk::BinaryStreamBuf& output, bool useMappings = false,
                                          bool oneCharacter = false);
// The output bytes are written with Put as they are converted.
VORSKCHARSET_EXPORT std::uint32_t Convert(Vorsk::CHARSET source, Vorsk::CHARSET target, const std::u16string& input,
                                          Vorsk::BinaryStreamBuf& output, bool useMappings = false,
                                          bool oneCharacter = false);

// ---- With a prepared conversion --------------------------------------------

VORSKCHARSET_EXPORT std::uint32_t Convert(ConversionStep step, const std::string& input, std::u16string& output,
                                          bool useMappings = false, bool oneCharacter = false);
VORSKCHARSET_EXPORT std::uint32_t Convert(ConversionStep step, const std::u16string& input, std::string& output,
                                          bool useMappings = false, bool oneCharacter = false);
VORSKCHARSET_EXPORT std::uint32_t Convert(ConversionStep step, const std::string& input, std::string& output,
                                          bool useMappings = false, bool oneCharacter = false);
VORSKCHARSET_EXPORT std::uint32_t Convert(ConversionStep step, const std::u16string& input, std::u16string& output,
                                          bool useMappings = false, bool oneCharacter = false);

// ---- To and from the internal form (1201) -----------------------------------

VORSKCHARSET_EXPORT std::uint32_t ConvertToWide(Vorsk::CHARSET source, const std::string& input, std::u16string& output,
                                                bool useMappings = false);
VORSKCHARSET_EXPORT std::uint32_t ConvertToWide(Vorsk::CHARSET source, Vorsk::BinaryStreamBuf& input,
                                                std::u16string& output, bool useMappings = false);
VORSKCHARSET_EXPORT std::uint32_t ConvertFromWide(Vorsk::CHARSET target, const std::u16string& input,
                                                  std::string& output, bool useMappings = false);

} // namespace VorskCharset::Conv
