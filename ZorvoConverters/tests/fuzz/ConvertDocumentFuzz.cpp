// ConvertDocument with arbitrary content types and bytes. The first byte
// picks a content type of the table (below 0xC0) or makes one of the next
// (byte & 0x1F) bytes; the second asks for the text output (bit 0), the
// HTML output (bit 1), the information array (bit 2); the rest is the
// document. Every answer must be one the entry point documents, and an
// array, when made, two rows high.

#include <ZorvoConverters/ZorvoConversionEntryPoints.h>

#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskCOMHelper/VorskStreamHelpers.h>
#include <VorskFile/VorskMemoryBuffer.h>

#include <cstdlib>
#include <string>

namespace {

const char16_t* const CONTENT_TYPES[] = {
    u"text/text",       u"application/msword",      u"application/vnd.ms-excel", u"application/vnd.ms-powerpoint",
    u"text/html",       u"application/postscript",  u"application/rtf",          u"application/wordperfect",
    u"application/zip", u"message/rfc822",          u"application/lotus-123",    u"text/xml",
    u"application/pdf", u"APPLICATION/PDF",
};

bool Documented(Platform::HRESULT result)
{
    using namespace ZorvoConvertersNS;
    switch (result) {
    case Platform::S_OK:
    case Platform::S_FALSE:
    case Platform::E_POINTER:
    case Platform::E_OUTOFMEMORY:
    case CONVERSION_E_FAILED:
    case CONVERSION_E_EMPTY_INPUT:
    case CONVERSION_E_NO_CONVERTER:
    case CONVERSION_E_OUTPUT_DEVICE:
    case CONVERSION_E_ENCRYPTED:
    case CONVERSION_E_CORRUPTED:
    case CONVERSION_E_UNSUPPORTED_CHARSET:
    case CONVERSION_E_UNSUPPORTED_VERSION:
        return true;
    default:
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    std::size_t position = 0;
    const std::uint8_t selector = data[position++];
    std::u16string contentType;
    if (selector < 0xC0) {
        contentType = CONTENT_TYPES[selector % (sizeof CONTENT_TYPES / sizeof CONTENT_TYPES[0])];
    } else {
        for (std::size_t n = selector & 0x1F; n > 0 && position < size; --n)
            contentType += static_cast<char16_t>(data[position++]);
    }
    if (position >= size)
        return 0;
    const std::uint8_t outputs = data[position++];
    const std::string document(reinterpret_cast<const char*>(data) + position, size - position);

    Vorsk::SmartPtr<VorskFile::MemoryBuffer> bytes(
        new VorskFile::MemoryBuffer(document.data(), static_cast<std::uint32_t>(document.size())));
    const Vorsk::SmartPtr<Platform::IStream> input(
        new VorskCOM::ISSHelper(bytes.Get(), VorskCOM::ISSHelper::READABLE, true));
    Vorsk::ByteStreamBuf text, html;
    const Vorsk::SmartPtr<Platform::IStream> textStream(
        new VorskCOM::ISSHelper(&text, VorskCOM::ISSHelper::WRITABLE, false));
    const Vorsk::SmartPtr<Platform::IStream> htmlStream(
        new VorskCOM::ISSHelper(&html, VorskCOM::ISSHelper::WRITABLE, false));
    Vorsk::CHARSET textCharset = 0, htmlCharset = 0;
    Platform::SAFEARRAY* info = nullptr;
    const Platform::HRESULT result =
        ConvertDocument(contentType.c_str(), input.Get(), nullptr, (outputs & 1) != 0 ? textStream.Get() : nullptr,
                        &textCharset, (outputs & 2) != 0 ? htmlStream.Get() : nullptr, &htmlCharset,
                        (outputs & 4) != 0 ? &info : nullptr);
    if (!Documented(result))
        std::abort();
    if ((outputs & 3) == 0 && result != Platform::E_POINTER)
        std::abort();
    if (result == Platform::S_OK && (outputs & 1) != 0 && (textCharset != 1201 || text.Bytes().size() % 2 != 0))
        std::abort();
    if (info != nullptr) {
        std::int32_t rows = -1;
        if (result != Platform::S_OK || Platform::SafeArrayGetDim(info) != 2 ||
            Platform::FAILED(Platform::SafeArrayGetUBound(info, 1, &rows)) || rows != 1)
            std::abort();
        Platform::SafeArrayDestroy(info);
    }
    return 0;
}
