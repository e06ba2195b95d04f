// The readers of the conversion framework's records over bytes from the
// conversion module. The first byte chooses the record (even: document
// information, odd: an attached document); the rest is its stream form.
// Whatever a reader accepts must write back to a form that reads again
// and writes the same bytes.

#include <ZorvoConverters/ZorvoDocument.h>
#include <ZorvoConverters/ZorvoDocumentInfo.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskException.h>
#include <VorskBase/VorskSmartPtr.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

template <class T>
std::string EncodeRecord(const T& record)
{
    Vorsk::ByteStreamBuf out;
    Vorsk::BinaryStream stream(out);
    stream << record;
    return out.Bytes();
}

// Reads the record; false when the reader refused the bytes.
template <class T>
bool DecodeRecord(std::string_view bytes, T& record)
{
    Vorsk::ByteStreamBuf in(bytes);
    Vorsk::BinaryStream stream(in);
    try {
        stream >> record;
    } catch (const Vorsk::BinaryStreamException&) {
        return false;
    }
    return true;
}

template <class T, class Make>
void Fuzz(std::string_view bytes, Make make)
{
    const Vorsk::SmartPtr<T> record(make());
    if (!DecodeRecord(bytes, *record)) {
        // A record read halfway must still write.
        EncodeRecord(*record);
        return;
    }
    const std::string first = EncodeRecord(*record);
    const Vorsk::SmartPtr<T> again(make());
    if (!DecodeRecord(first, *again) || EncodeRecord(*again) != first)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] % 2 == 0)
        Fuzz<ZorvoConvertersNS::DocumentInfo>(bytes, [] { return new ZorvoConvertersNS::DocumentInfo; });
    else
        Fuzz<ZorvoConvertersNS::Document>(bytes, [] { return new ZorvoConvertersNS::Document(std::string()); });
    return 0;
}
