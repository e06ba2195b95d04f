// Document bytes through the SAX reader (without and with external
// entities), the DOM loader, and entity unescaping of the bytes as text.

#include <VorskXML/VorskDOMTree.h>
#include <VorskXML/VorskEntities.h>
#include <VorskXML/VorskMSXMLParser.h>
#include <VorskXML/VorskSAXInterface.h>
#include <VorskXML/VorskXMLExceptions.h>
#include <VorskXML/VorskXMLParser.h>

#include <VorskBase/VorskByteStreamBuf.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

// Touches every attribute, so their conversion runs too.
class AttributeReader : public VorskXML::SAXInterface {
public:
    bool StartElement(const std::u16string&, const std::u16string&, const std::u16string&,
                      const Attributes& attributes) override
    {
        AttributeInfo info;
        for (std::int32_t i = 0; i < attributes.Length(); ++i)
            attributes.Item(i, info);
        // True for every element, so this handler never asks the reader to stop early.
        return true;
    }
};

} // namespace

// Only XMLException counts as a normal outcome of bad input. Any other exception leaves the
// function, and libFuzzer reports it as a crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const std::int32_t word : {VorskXML::MSXMLParser::WORD_WITHOUT_EXTERNAL_ENTITIES,
                                    VorskXML::MSXMLParser::WORD_WITH_EXTERNAL_ENTITIES}) {
        // Made anew for each mode, so the second parse starts at the first byte however far the
        // first one read.
        Vorsk::ByteStreamBuf buffer(bytes);
        AttributeReader handler;
        try {
            VorskXML::MSXMLParser::Parse(buffer, handler, u"/nonexistent/document.xml", word);
        } catch (const VorskXML::XMLException&) {
        }
    }
    {
        Vorsk::ByteStreamBuf buffer(bytes);
        VorskXML::DOMTree tree;
        try {
            tree.Load(VorskXML::Parser(), buffer);
        } catch (const VorskXML::XMLException&) {
        }
    }
    // One unit per byte, with no decoding: 0x41 becomes U+0041. Where char is signed, bytes from
    // 0x80 up are sign-extended, so 0xE9 becomes 0xFFE9.
    std::u16string text(bytes.begin(), bytes.end());
    std::u16string output;
    // Outside any try block, as is the next call: an XMLException from either would end the run as
    // a failure. Only the call with true as its third argument may throw one.
    VorskXML::Entities::Unescape(text, output, false, false);
    output.clear();
    VorskXML::Entities::Unescape(text, output, false, true);
    output.clear();
    try {
        VorskXML::Entities::Unescape(text, output, true, false);
    } catch (const VorskXML::XMLException&) {
    }
    // Drops whatever the previous call wrote before it returned or threw, so escaping starts from
    // an empty string.
    output.clear();
    VorskXML::Entities::Escape(text, output, true, true);
    return 0;
}
