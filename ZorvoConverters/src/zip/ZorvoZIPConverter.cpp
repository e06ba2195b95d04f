#include <ZorvoConverters/ZorvoZIPConverter.h>

#include <ZorvoConverters/ZorvoConverterString.h>
#include <ZorvoConverters/ZorvoConvertersExceptions.h>
#include <ZorvoConverters/ZorvoDocument.h>
#include <ZorvoConverters/ZorvoDocumentInfo.h>
#include <ZorvoConverters/ZorvoOutputDevice.h>

#include "../ZorvoRewind.h"
#include "../ZorvoSpilledCopy.h"

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskBinaryStreamBuf.h>
#include <VorskBase/VorskString.h>
#include <VorskCompression/VorskCompressedBuffer.h>
#include <VorskCompression/VorskCompressionExceptions.h>
#include <VorskCompression/VorskZLib.h>
#include <VorskCompression/VorskZipExtractor.h>
#include <VorskCore/VorskLogEntry.h>

#include <Platform/ControlCharacters.h>
#include <Platform/Utf8.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace ZorvoConvertersNS {

namespace {

// A member's name as its document's name (its title): each control
// character, which the archive's author chose and a terminal would obey, a
// blank. A name is one line, so no layout character stays either.
std::u16string ShownName(std::u16string name)
{
    std::replace_if(name.begin(), name.end(), [](char16_t unit) { return Platform::IsControlCharacter(unit); }, u' ');
    return name;
}

// A member's name in its document's address: each control character
// percent-encoded (its UTF-8 bytes), so that the address tells members
// apart and holds no byte a terminal would obey; the rest as it is.
std::u16string AddressedName(const std::u16string& name)
{
    static const char16_t DIGITS[] = u"0123456789ABCDEF";
    std::u16string addressed;
    addressed.reserve(name.size());
    for (const char16_t unit : name) {
        if (!Platform::IsControlCharacter(unit)) {
            addressed += unit;
            continue;
        }
        for (const char byte : Platform::NarrowToUtf8(std::u16string(1, unit))) {
            const auto value = static_cast<unsigned char>(byte);
            addressed += {u'%', DIGITS[value >> 4], DIGITS[value & 0x0F]};
        }
    }
    return addressed;
}

// Lists the archive's members into the device as text and attachments,
// each member taken from the document's attachment allowance before it is
// inflated: the first that passes a bound ends the attachments (its name
// and the later ones are still listed).
void AttachMembers(const BaseConverter& converter, const BaseConverter::ConvertParams& params,
                   Vorsk::BinaryStreamBuf& archive)
{
    VorskCompression::ZipExtractor extractor(archive);
    std::vector<std::u16string> names;
    extractor.ListFiles(names);
    const double total = extractor.TotalOriginalFilesSize();
    AttachmentAllowance& allowance = params.Output.GetDocumentInfo()->Attachments();
    // What the members may inflate is what the allowance lets them.
    extractor.SetExtractionLimit(allowance.Bytes);
    bool attaching = true;

    // One compressor serves every member; each run is a zlib stream of its own.
    VorskCompression::ZLib zlib(1, 8, 15);
    VorskCompression::OCompressedBuffer compressor(nullptr, &zlib, ZIPConverter::WORK_BUFFER_SIZE);
    const bool caseSensitive = (params.Options & ZIPConverter::OPTION_CASE_SENSITIVE) != 0;
    const std::u16string lineFeed(1, u'\n');
    std::uint64_t done = 0;
    double reported = 0.0;

    for (const std::u16string& name : names) {
        if (params.StopFlag.load())
            break;
        ConverterString text(name);
        params.Output.WriteString(text);
        text.String() = lineFeed;
        params.Output.WriteString(text);

        const std::uint32_t size = extractor.GetOriginalFileSize(name);
        done += size;
        attaching = attaching && allowance.Take(size);
        if (!attaching)
            continue;
        const std::u16string member = caseSensitive ? name : Vorsk::ToLower(name);
        Vorsk::SmartPtr<Document> document(new Document(params.URI + u'?' + AddressedName(member), ShownName(member),
                                                        extractor.GetFileLastModDate(name),
                                                        converter.TemporaryPath()));
        document->OriginalSize(size);

        // An empty member writes nothing, and EndRun then adds nothing.
        compressor.SetBuffer(&document->CmpDocumentData());
        {
            Vorsk::BinaryStream stream(compressor);
            extractor.ExtractFile(name, stream);
        }
        compressor.EndRun();
        compressor.SetBuffer(nullptr);
        params.Output.AddAttachment(document);

        // A total that wrapped at 4 GiB must not push the share past 1.
        const double ratio = std::min(static_cast<double>(done) / total, 1.0);
        if (ratio - reported > ZIPConverter::PROGRESS_STEP) {
            params.LogEntry->SetProgress(ratio);
            reported = ratio;
        }
    }
}

} // namespace

ZIPConverter::ZIPConverter(const std::string& temporaryPath)
    : BaseConverter(CONVERTER_TYPE_ZIP, u"zip", temporaryPath, false, false, false, false, true, true, true)
{
}

ZIPConverter::~ZIPConverter() = default;

void ZIPConverter::vConvert(const ConvertParams& params) const
{
    if (params.Input.Size() == 0)
        return;
    RewindBuffer(params.Input);
    OutputDevice::StartDocumentParams start = {params.URI};
    params.Output.StartDocument(start);

    // The directory lies at the archive's end: a forward-only input is
    // copied first.
    std::optional<SpilledCopy> copy;
    Vorsk::BinaryStreamBuf* archive = &params.Input;
    if (params.Compressed) {
        copy.emplace(params.Input, TemporaryPath(), COPY_CHUNK_SIZE, COPY_MEMORY_LIMIT, &params.StopFlag);
        archive = &copy->Buffer();
    }
    RewindBuffer(*archive);

    try {
        AttachMembers(*this, params, *archive);
    } catch (const VorskCompression::CompressionNotSupportedCompressionMethodException&) {
        throw UnsupportedVersionException();
    } catch (const VorskCompression::CompressionFileEncryptedException&) {
        throw EncryptedDocumentException();
    } catch (const VorskCompression::CompressionException&) {
        throw CorruptedDocumentException();
    }
    params.Output.EndDocument();
}

} // namespace ZorvoConvertersNS
