#include <VorskCharset/VorskConvert.h>

#include <VorskCharset/VorskConversionClass.h>

#include <VorskBase/VorskBinaryStreamBuf.h>

#include <bit>
#include <cstring>
#include <optional>

namespace VorskCharset::Conv {

// Wide strings are handed over as their bytes, two per unit, least
// significant first: the layout of char16_t on the hosts we build for.
static_assert(std::endian::native == std::endian::little, "wide strings are taken as little-endian bytes");

void ConversionStep::operator()(const void* source, std::uint32_t sourceLength, std::uint32_t& consumed,
                                void* target, std::uint32_t targetLength, std::uint32_t& produced,
                                bool useMappings, bool oneCharacter)
{
    if (m_Chain != nullptr)
        (*m_Chain)(source, sourceLength, consumed, target, targetLength, produced, useMappings, oneCharacter);
    else
        m_Function(source, sourceLength, consumed, target, targetLength, produced, useMappings, oneCharacter);
}

namespace {

constexpr std::uint32_t STEP_SIZE = 4096;

// The conversion of a pair of charsets: the pair's single function, or a
// chain through UTF-16 held for the duration of one call.
class PairConversion {
public:
    PairConversion(Vorsk::CHARSET source, Vorsk::CHARSET target)
        : m_Function(FastConversionFunction(source, target)),
          m_Chain(m_Function == nullptr ? std::optional<ConversionClass>(std::in_place, source, target)
                                        : std::nullopt),
          m_Step(m_Chain ? ConversionStep(*m_Chain) : ConversionStep(m_Function))
    {
    }
    PairConversion(const PairConversion&) = delete;
    PairConversion& operator=(const PairConversion&) = delete;

    ConversionStep& Step() { return m_Step; }

private:
    ConversionFunction m_Function;
    std::optional<ConversionClass> m_Chain;
    ConversionStep m_Step;  // refers to m_Chain when there is one
};

// Where the converted bytes go.
class NarrowSink {
public:
    explicit NarrowSink(std::string& output) : m_Output(output) {}
    void Append(const std::uint8_t* bytes, std::uint32_t count)
    {
        m_Output.append(reinterpret_cast<const char*>(bytes), count);
    }

private:
    std::string& m_Output;
};

// Takes whole units. Only a plain copy (1201, equal ids) produces an odd
// number of bytes, when its source is cut inside a unit (a stream's block
// of odd length): the odd byte waits for the next step to complete its
// unit. One left over at the end of the text, which no unit can hold, is
// dropped.
class WideSink {
public:
    explicit WideSink(std::u16string& output) : m_Output(output) {}
    void Append(const std::uint8_t* bytes, std::uint32_t count)
    {
        if (count == 0)
            return;
        if (m_HasOdd) {
            m_Output.push_back(static_cast<char16_t>(m_Odd | (bytes[0] << 8)));
            m_HasOdd = false;
            ++bytes;
            --count;
        }
        const std::size_t units = count / 2;
        const std::size_t start = m_Output.size();
        m_Output.resize(start + units);
        std::memcpy(m_Output.data() + start, bytes, units * 2);
        if (count % 2 != 0) {
            m_Odd = bytes[count - 1];
            m_HasOdd = true;
        }
    }

private:
    std::u16string& m_Output;
    std::uint8_t m_Odd = 0;
    bool m_HasOdd = false;
};

class BufferSink {
public:
    explicit BufferSink(Vorsk::BinaryStreamBuf& output) : m_Output(output) {}
    void Append(const std::uint8_t* bytes, std::uint32_t count) { m_Output.Put(bytes, count); }

private:
    Vorsk::BinaryStreamBuf& m_Output;
};

// Converts a block of bytes in steps of one output buffer, appending each
// step; returns the bytes consumed. Stops when the block is consumed or a
// step consumes nothing.
template <class Sink>
std::uint32_t ConvertBlock(ConversionStep& step, const std::uint8_t* input, std::uint32_t length, Sink& sink,
                           bool useMappings, bool oneCharacter)
{
    std::uint8_t buffer[STEP_SIZE];
    std::uint32_t total = 0;
    while (total < length) {
        std::uint32_t consumed = 0;
        std::uint32_t produced = 0;
        step(input + total, length - total, consumed, buffer, STEP_SIZE, produced, useMappings, oneCharacter);
        sink.Append(buffer, produced);
        if (consumed == 0)
            break;
        total += consumed;
    }
    return total;
}

std::uint32_t Length(std::size_t size)
{
    // The functions count in 32 bits; larger texts are converted up to 4 GiB.
    return size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(size);
}

template <class Sink>
std::uint32_t ConvertNarrow(ConversionStep& step, const std::string& input, Sink sink, bool useMappings,
                            bool oneCharacter)
{
    return ConvertBlock(step, reinterpret_cast<const std::uint8_t*>(input.data()), Length(input.size()), sink,
                        useMappings, oneCharacter);
}

template <class Sink>
std::uint32_t ConvertWide(ConversionStep& step, const std::u16string& input, Sink sink, bool useMappings,
                          bool oneCharacter)
{
    const std::uint32_t bytes = ConvertBlock(step, reinterpret_cast<const std::uint8_t*>(input.data()),
                                             Length(input.size() * 2), sink, useMappings, oneCharacter);
    return bytes / 2;
}

// Reads the buffer until Get delivers nothing; the unconsumed tail of a
// block (a character cut by the block's end) moves to the front of the
// next one.
template <class Sink>
std::uint32_t ConvertStream(ConversionStep& step, Vorsk::BinaryStreamBuf& input, Sink sink, bool useMappings,
                            bool oneCharacter)
{
    std::uint8_t block[STEP_SIZE];
    std::uint32_t held = 0;
    std::uint32_t total = 0;
    for (;;) {
        const std::uint32_t got = input.Get(block + held, STEP_SIZE - held);
        if (got == 0)
            break;
        held += got;
        const std::uint32_t consumed = ConvertBlock(step, block, held, sink, useMappings, oneCharacter);
        total += consumed;
        if (consumed == 0 && held == STEP_SIZE)
            break;  // a whole block that converts to nothing: no progress is possible
        std::memmove(block, block + consumed, held - consumed);
        held -= consumed;
    }
    return total;
}

} // namespace

// ---- Between charsets -----------------------------------------------------

std::uint32_t Convert(Vorsk::CHARSET source, Vorsk::CHARSET target, const std::string& input,
                      std::u16string& output, bool useMappings, bool oneCharacter)
{
    PairConversion pair(source, target);
    return ConvertNarrow(pair.Step(), input, WideSink(output), useMappings, oneCharacter);
}

std::uint32_t Convert(Vorsk::CHARSET source, Vorsk::CHARSET target, const std::u16string& input,
                      std::string& output, bool useMappings, bool oneCharacter)
{
    PairConversion pair(source, target);
    return ConvertWide(pair.Step(), input, NarrowSink(output), useMappings, oneCharacter);
}

std::uint32_t Convert(Vorsk::CHARSET source, Vorsk::CHARSET target, const std::string& input,
                      std::string& output, bool useMappings, bool oneCharacter)
{
    PairConversion pair(source, target);
    return ConvertNarrow(pair.Step(), input, NarrowSink(output), useMappings, oneCharacter);
}

std::uint32_t Convert(Vorsk::CHARSET source, Vorsk::CHARSET target, const std::u16string& input,
                      std::u16string& output, bool useMappings, bool oneCharacter)
{
    PairConversion pair(source, target);
    return ConvertWide(pair.Step(), input, WideSink(output), useMappings, oneCharacter);
}

std::uint32_t Convert(Vorsk::CHARSET source, Vorsk::CHARSET target, Vorsk::BinaryStreamBuf& input,
                      std::u16string& output, bool useMappings, bool oneCharacter)
{
    PairConversion pair(source, target);
    return ConvertStream(pair.Step(), input, WideSink(output), useMappings, oneCharacter);
}

std::uint32_t Convert(Vorsk::CHARSET source, Vorsk::CHARSET target, Vorsk::BinaryStreamBuf& input,
                      std::string& output, bool useMappings, bool oneCharacter)
{
    PairConversion pair(source, target);
    return ConvertStream(pair.Step(), input, NarrowSink(output), useMappings, oneCharacter);
}

std::uint32_t Convert(Vorsk::CHARSET source, Vorsk::CHARSET target, Vorsk::BinaryStreamBuf& input,
                      Vorsk::BinaryStreamBuf& output, bool useMappings, bool oneCharacter)
{
    PairConversion pair(source, target);
    return ConvertStream(pair.Step(), input, BufferSink(output), useMappings, oneCharacter);
}

std::uint32_t Convert(Vorsk::CHARSET source, Vorsk::CHARSET target, const std::u16string& input,
                      Vorsk::BinaryStreamBuf& output, bool useMappings, bool oneCharacter)
{
    PairConversion pair(source, target);
    return ConvertWide(pair.Step(), input, BufferSink(output), useMappings, oneCharacter);
}

// ---- With a prepared conversion --------------------------------------------

std::uint32_t Convert(ConversionStep step, const std::string& input, std::u16string& output, bool useMappings,
                      bool oneCharacter)
{
    return ConvertNarrow(step, input, WideSink(output), useMappings, oneCharacter);
}

std::uint32_t Convert(ConversionStep step, const std::u16string& input, std::string& output, bool useMappings,
                      bool oneCharacter)
{
    return ConvertWide(step, input, NarrowSink(output), useMappings, oneCharacter);
}

std::uint32_t Convert(ConversionStep step, const std::string& input, std::string& output, bool useMappings,
                      bool oneCharacter)
{
    return ConvertNarrow(step, input, NarrowSink(output), useMappings, oneCharacter);
}

std::uint32_t Convert(ConversionStep step, const std::u16string& input, std::u16string& output, bool useMappings,
                      bool oneCharacter)
{
    return ConvertWide(step, input, WideSink(output), useMappings, oneCharacter);
}

// ---- To and from the internal form ------------------------------------------

std::uint32_t ConvertToWide(Vorsk::CHARSET source, const std::string& input, std::u16string& output,
                            bool useMappings)
{
    return Convert(source, Vorsk::CHARSET_UCS2LE, input, output, useMappings);
}

std::uint32_t ConvertToWide(Vorsk::CHARSET source, Vorsk::BinaryStreamBuf& input, std::u16string& output,
                            bool useMappings)
{
    return Convert(source, Vorsk::CHARSET_UCS2LE, input, output, useMappings);
}

std::uint32_t ConvertFromWide(Vorsk::CHARSET target, const std::u16string& input, std::string& output,
                              bool useMappings)
{
    return Convert(Vorsk::CHARSET_UCS2LE, target, input, output, useMappings);
}

} // namespace VorskCharset::Conv
