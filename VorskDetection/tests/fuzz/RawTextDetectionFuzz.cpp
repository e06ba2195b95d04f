// Feeds arbitrary bytes to the raw-text detection calls and both cleaners.
// The first byte chooses the charset the language calls assume and the
// length they are given; the rest is the text.

#include <VorskDetection/VorskCharsetLanguageDetection.h>

#include <VorskFile/VorskMemoryBuffer.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

bool KnownCharset(Vorsk::CHARSET charset)
{
    return charset == 0 || charset == -1 || charset == 1252 || charset == 850 || charset == 1201 ||
           charset == 1210 || charset == 65001;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    using Detection = VorskDetection::CharsetLanguageDetection;
    // The low three bits index these eight entries, so no input falls outside the table. The last
    // one, 28592, is not in KnownCharset: it may be assumed by a caller but must not come out of
    // DetectCharset.
    static const Vorsk::CHARSET CHARSETS[] = {0, -1, 1252, 850, 1201, 1210, 65001, 28592};
    const Vorsk::CHARSET assumed = CHARSETS[data[0] & 7];
    // The top bit asks for the largest length; otherwise bits 3 to 6 give 1 to 14956, never zero.
    // A first byte of 0x0A assumes 1252 and gives a length of 998.
    const unsigned length = (data[0] & 0x80) != 0 ? 0xFFFFFFFFu : 1u + (data[0] >> 3) * 997u;
    VorskFile::MemoryBuffer text(data + 1, static_cast<std::uint32_t>(size - 1), 4096);
    const bool empty = size == 1;

    // A value KnownCharset rejects, so an output left unset shows up; on empty input it must still
    // be there.
    Vorsk::CHARSET charset = 12345;
    const auto result = Detection::DetectCharset(text, charset, length);
    Check(empty ? result == VorskDetection::DETECTION_EMPTY_INPUT && charset == 12345
                : result == VorskDetection::DETECTION_DONE && KnownCharset(charset));

    Vorsk::LANGUAGE language = 99;
    Detection::DetectLanguageFromRawText(text, assumed, language, length);
    Check(empty ? language == 99 : language >= -1 && language <= 36);

    Vorsk::LANGUAGE detected = 99, first = 99, second = 99;
    float firstScore = 0, secondScore = 0;
    Detection::DetectLanguageFromRawText(text, assumed, detected, first, firstScore, second, secondScore, length);
    // A language that was decided must come with both candidates zero.
    if (!empty)
        Check(detected == 0 || (first == 0 && second == 0));

    charset = 12345;
    language = 99;
    Detection::DetectCharsetAndLanguageFromRawText(text, charset, language, length);
    Check(empty || (KnownCharset(charset) && language >= -1 && language <= 36));

    VorskFile::MemoryBuffer ascii(4096);
    const unsigned dropped = Detection::CleanStreamFromNonUSASCII(text, ascii);
    // Each byte is either kept in the output or counted as dropped.
    Check(ascii.Size() + dropped == size - 1);
    VorskFile::MemoryBuffer junk(4096);
    const unsigned lost = Detection::CleanStreamFromJunkCharset(text, junk);
    Check(static_cast<std::uint32_t>(junk.Size() + lost) == size - 1);
    return 0;
}
