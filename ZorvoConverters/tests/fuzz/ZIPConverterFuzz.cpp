// The ZIP converter through the pipeline over arbitrary archives, read in
// place or inflated from a compressed input when the first byte asks for
// it. Only the framework's exceptions may leave; every attachment holds an
// empty buffer or one zlib stream that inflates to its original size, and
// the text holds one line per attachment (and one for a member that failed).

#include "../ConvertersTestConversion.h"
#include "../ConvertersTestDeflate.h"

#include <ZorvoConverters/ZorvoConvertersExceptions.h>
#include <ZorvoConverters/ZorvoDocument.h>
#include <ZorvoConverters/ZorvoDocumentInfo.h>
#include <ZorvoConverters/ZorvoZIPConverter.h>

#include <VorskBase/VorskBinaryStream.h>

#include <VorskCompression/VorskCompressionExceptions.h>

#include <cstdlib>
#include <string>

namespace {

// The inflated size of a zlib stream; -1 when it cannot be inflated.
long long InflatedSize(const std::string& bytes)
{
    VorskFile::MemoryBuffer source(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    VorskCompression::ZLib zlib(1, 8, 15);
    VorskCompression::ICompressedBuffer inflating(&source, &zlib, 65536);
    std::string inflated;
    try {
        inflating.Copy(inflated, 0xFFFFFFFF);
    } catch (const VorskCompression::CompressionException&) {
        return -1;
    }
    return static_cast<long long>(inflated.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace ZorvoConverters::Testing;
    if (size == 0)
        return 0;
    static const ZorvoConvertersNS::ZIPConverter converter("");
    const std::string archive(reinterpret_cast<const char*>(data) + 1, size - 1);
    const bool compressed = (data[0] & 1) != 0;
    Vorsk::ByteStreamBuf output;
    RecordingDevice device(output);
    Conversion conversion(device, compressed ? Deflated(archive) : archive);
    conversion.compressed = compressed;
    conversion.uri = u"file:///fuzz.zip";
    bool failed = false;
    try {
        conversion.Run(converter);
    } catch (const ZorvoConvertersNS::FatalException&) {
        failed = true;
    }
    std::size_t attachments = 0;
    ZorvoConvertersNS::Document document("");
    while (device.GetNextAttachment(document)) {
        ++attachments;
        std::string bytes;
        Vorsk::BinaryStreamBuf& buffer = document.CmpDocumentData();
        buffer.SeekG(0);
        buffer.Copy(bytes, buffer.Size());
        if (bytes.empty() ? document.OriginalSize() != 0 : InflatedSize(bytes) != document.OriginalSize())
            std::abort();
        if (document.URI().compare(0, 17, u"file:///fuzz.zip?") != 0)
            std::abort();
    }
    std::size_t lines = 0;
    for (const std::u16string& string : device.strings)
        lines += string == u"\n";
    // Each attachment was taken from the default allowance, and a member
    // that failed after it was taken.
    using Allowance = ZorvoConvertersNS::AttachmentAllowance;
    const Allowance& left = device.GetDocumentInfo()->Attachments();
    const std::size_t taken = Allowance::DEFAULT_COUNT - left.Count;
    if (taken != attachments + (failed && taken > attachments ? 1 : 0))
        std::abort();
    // A member that fails has its line but no attachment; members past a
    // bound of the allowance have their lines alone.
    if (left.Reached != Allowance::NO_BOUND ? lines < attachments
                                            : lines != attachments + (failed && lines > attachments ? 1 : 0))
        std::abort();
    return 0;
}
