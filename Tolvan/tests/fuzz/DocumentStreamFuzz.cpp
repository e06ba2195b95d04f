// The two document readers over bytes from another process (a spool file,
// the converter host's pipe). The first byte chooses the form: even the
// document form, odd the converted-document form. Whatever a reader
// accepts must write back to a form that reads again and writes the same
// bytes, and the document form must measure what it writes.

#include <Tolvan/Document.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskException.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

std::string WriteDocumentForm(const Tolvan::Document& document)
{
    Vorsk::ByteStreamBuf out;
    Vorsk::BinaryStream stream(out);
    stream << document;
    return out.Bytes();
}

std::string WriteConvertedForm(const Tolvan::Document& document)
{
    Vorsk::ByteStreamBuf out;
    Vorsk::BinaryStream stream(out);
    document.StreamInConvertedDocument(stream);
    return out.Bytes();
}

void FuzzDocumentForm(Vorsk::BinaryStream& stream)
{
    Tolvan::Document document;
    try {
        stream >> document;
    } catch (const Vorsk::BaseException&) {
        return;
    }
    const std::string bytes = WriteDocumentForm(document);
    if (bytes.size() != document.StreamedSize())
        __builtin_trap();
    Vorsk::ByteStreamBuf again(bytes);
    Vorsk::BinaryStream againStream(again);
    Tolvan::Document reread;
    againStream >> reread;
    if (WriteDocumentForm(reread) != bytes || !again.EndOfFile())
        __builtin_trap();
}

void FuzzConvertedForm(Vorsk::BinaryStream& stream)
{
    Tolvan::Document document;
    try {
        document.StreamOutConvertedDocument(stream);
    } catch (const Vorsk::BaseException&) {
        return;
    }
    const std::string bytes = WriteConvertedForm(document);
    Vorsk::ByteStreamBuf again(bytes);
    Vorsk::BinaryStream againStream(again);
    Tolvan::Document reread;
    reread.StreamOutConvertedDocument(againStream);
    if (WriteConvertedForm(reread) != bytes || !again.EndOfFile())
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    Vorsk::ByteStreamBuf buffer(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    Vorsk::BinaryStream stream(buffer);
    if (data[0] % 2 == 0)
        FuzzDocumentForm(stream);
    else
        FuzzConvertedForm(stream);
    return 0;
}
