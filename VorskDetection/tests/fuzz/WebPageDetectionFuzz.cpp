// Feeds arbitrary bytes as a web page to both web-page detection calls, in
// a buffer the tokenizer reads directly and in one it reads through copied
// parts. The first byte chooses the length given.

#include <VorskDetection/VorskCharsetLanguageDetection.h>

#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskFile/VorskMemoryBuffer.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    using Detection = VorskDetection::CharsetLanguageDetection;
    const unsigned length = (data[0] & 0x80) != 0 ? 0xFFFFFFFFu : 1u + (data[0] & 0x7F) * 613u;
    const std::string page(reinterpret_cast<const char*>(data) + 1, size - 1);

    VorskFile::MemoryBuffer direct(page.data(), static_cast<std::uint32_t>(page.size()), 4096);
    Vorsk::ByteStreamBuf copied(page);
    for (Vorsk::BinaryStreamBuf* buffer : {static_cast<Vorsk::BinaryStreamBuf*>(&direct),
                                           static_cast<Vorsk::BinaryStreamBuf*>(&copied)}) {
        Vorsk::CHARSET charset = 12345;
        Vorsk::LANGUAGE language = 99;
        const auto result = Detection::DetectCharsetAndLanguageFromWebPage(*buffer, charset, language, length);
        Check(page.empty() ? result == VorskDetection::DETECTION_EMPTY_INPUT : result == VorskDetection::DETECTION_DONE);
        Check(page.empty() || (language >= -1 && language <= 36));
        Vorsk::CHARSET only = 12345;
        Detection::DetectCharsetFromWebPage(*buffer, only, length);
        Check(page.empty() || only == charset);
    }
    return 0;
}
