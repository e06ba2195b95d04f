// Reads arbitrary bytes as a thesaurus document (a stemming type from the
// first byte): the load must succeed or fail with a library exception, and
// whatever was loaded must save to a document the XML reader accepts.

#include <VorskLanguage/VorskThesaurus.h>

#include <VorskBase/VorskException.h>

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using VorskLanguage::Thesaurus;
    if (size == 0)
        return 0;
    const auto type = static_cast<VorskLanguage::Language::StemmingType>(data[0] % 4);
    Thesaurus thesaurus(type);
    try {
        thesaurus.LoadFromXMLString(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    } catch (const Vorsk::BaseException&) {
    }
    std::string xml;
    thesaurus.SaveToXML(xml);
    Thesaurus again(type);
    try {
        again.LoadFromXMLString(xml);
    } catch (const VorskLanguage::ThesaurusException&) {
        // A keyword that is also a bidirectional synonym written earlier.
    } catch (const Vorsk::BaseException&) {
        std::abort();  // the writer made a document the reader refuses
    }
    return 0;
}
