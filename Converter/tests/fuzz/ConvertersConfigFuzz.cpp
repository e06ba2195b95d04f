// The global conversion configuration's reader over bytes from another
// process (the converter host receives the configuration as a stream).
// Whatever it accepts must write a form that reads again and writes the
// same bytes.

#include <Converter/ConvertersConfig.h>

#include <Tolvan/TolvanException.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskException.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

std::string Write(const Tolvan::ConvertersConfig& config)
{
    Vorsk::ByteStreamBuf out;
    Vorsk::BinaryStream stream(out);
    stream << config;
    return out.Bytes();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Vorsk::ByteStreamBuf in(std::string_view(reinterpret_cast<const char*>(data), size));
    Vorsk::BinaryStream stream(in);
    Tolvan::ConvertersConfig config;
    try {
        stream >> config;
    } catch (const Vorsk::BinaryStreamException&) {
        return 0;
    } catch (const Tolvan::InvalidRegEx&) {
        // An address pattern whose expression does not compile.
        return 0;
    }
    const std::string first = Write(config);
    Vorsk::ByteStreamBuf again(first);
    Vorsk::BinaryStream againStream(again);
    Tolvan::ConvertersConfig reread;
    againStream >> reread;
    if (!again.EndOfFile() || Write(reread) != first)
        std::abort();
    return 0;
}
