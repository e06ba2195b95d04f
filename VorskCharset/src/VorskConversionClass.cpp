#include <VorskCharset/VorskConversionClass.h>

namespace VorskCharset::Conv {

ConversionClass::ConversionClass(Vorsk::CHARSET source, Vorsk::CHARSET target)
    : m_ToUtf16(MbToWcConversionFunction(source)), m_FromUtf16(WcToMbConversionFunction(target)), m_Staging{}
{
}

void ConversionClass::Reset()
{
    m_ToUtf16.Reset();
    m_FromUtf16.Reset();
}

void ConversionClass::operator()(const void* source, std::uint32_t sourceLength, std::uint32_t& consumed,
                                 void* target, std::uint32_t targetLength, std::uint32_t& produced,
                                 bool useMappings, bool oneCharacter)
{
    consumed = 0;
    produced = 0;
    const auto* in = static_cast<const std::uint8_t*>(source);
    auto* out = static_cast<std::uint8_t*>(target);
    while (consumed < sourceLength && produced < targetLength) {
        // A pass whose source bytes are not all counted is presented again:
        // the reader then starts from the state it had before it.
        const ConversionState readerBefore = m_ToUtf16.State();
        std::uint32_t read = 0;
        std::uint32_t staged = 0;
        m_ToUtf16(in + consumed, sourceLength - consumed, read, m_Staging, sizeof m_Staging, staged, useMappings,
                  oneCharacter);
        if (read == 0)
            break;
        std::uint32_t taken = 0;
        std::uint32_t written = 0;
        if (staged != 0) {
            m_FromUtf16(m_Staging, staged, taken, out + produced, targetLength - produced, written, useMappings,
                        oneCharacter);
            if (written == 0) {
                m_ToUtf16.Restore(readerBefore);
                break;
            }
            if (taken < staged) {
                // The writer took only the first characters of the pass (the
                // target is full, or a surrogate pair waits for its second
                // half). Read again into exactly the room those characters
                // took: the readers stop on whole characters, so this counts
                // the source bytes of what was written, and the rest of the
                // pass is presented again.
                std::uint32_t restaged = 0;
                m_ToUtf16.Restore(readerBefore);
                m_ToUtf16(in + consumed, sourceLength - consumed, read, m_Staging, taken, restaged, useMappings,
                          oneCharacter);
            }
        }
        consumed += read;
        produced += written;
        if (oneCharacter && written != 0)
            break;
    }
}

} // namespace VorskCharset::Conv
