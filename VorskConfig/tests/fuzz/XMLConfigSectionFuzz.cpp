// Sections from another process: the binary form read into a fresh
// section, written back, and read again.

#include <VorskConfig/VorskXMLConfig.h>
#include <VorskConfig/VorskXMLConfigStream.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

// Checks that a section the binary reader accepts comes back equal after being written and read a
// second time. Malformed input that ends in a stream or configuration exception is an expected
// outcome and stops the run quietly.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Vorsk::ByteStreamBuf buffer(std::string_view(reinterpret_cast<const char*>(data), size));
    Vorsk::BinaryStream stream(buffer);
    VorskConfig::XMLConfig::SectionPtr section(new VorskConfig::XMLConfig::Section);
    try {
        stream >> *section;
    } catch (const Vorsk::BinaryStreamException&) {
        return 0;
    } catch (const VorskConfig::XMLConfig::XMLConfigException&) {
        return 0;
    }
    // From here on nothing is caught: an exception while writing or rereading an accepted section
    // counts as a finding.
    Vorsk::ByteStreamBuf out;
    Vorsk::BinaryStream outStream(out);
    outStream << *section;
    VorskConfig::XMLConfig::SectionPtr again(new VorskConfig::XMLConfig::Section);
    outStream >> *again;
    if (!(*again == *section))
        __builtin_trap();
    return 0;
}
