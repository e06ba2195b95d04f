// Record extraction of arbitrary documents with a fixed definition set:
// records at two depths, identifiers, text of every kind of reference,
// dates, custom fields.

#include <VorskXML/VorskXMLExceptions.h>
#include <VorskXML/VorskXMLParser.h>
#include <VorskXML/VorskXMLRecordExtractor.h>

#include <VorskBase/VorskByteStreamBuf.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

VorskXML::XMLMetaFieldDefinitionPtr Field(const char16_t* format)
{
    return new VorskXML::XMLMetaFieldDefinition(format);
}

// The set is built by the first call and shared by all later runs in the process, so no input pays
// for building it again. Callers get a const reference.
const VorskXML::XMLDefinition& Definitions()
{
    static const VorskXML::XMLDefinitionPtr definitions = [] {
        VorskXML::XMLDefinitionPtr set(new VorskXML::XMLDefinition(false));
        VorskXML::XMLRecordDefinitionPtr record(new VorskXML::XMLRecordDefinition(true));
        // The formats differ in shape on purpose of coverage: an attribute, a nested path, an
        // empty reference, a reference inside another, and one name used twice in a field.
        record->UID(Field(u"%[@id]"));
        record->Body(Field(u"%[/]"));
        record->Title(Field(u"%[title] %[]"));
        record->URI(Field(u"http://x/%[a@href]"));
        record->Date(Field(u"%[date]"));
        record->Excerpt(Field(u"%[a/b] %[c] %[%[d]]"));
        record->AddMetaField(u"f", Field(u"%[f]%[g]%[f]"));
        set->AddRecordDefinition(u"r/e", record);
        // "r" is also the parent step of "r/e", so one document can match a record definition
        // inside another. The same record object serves "r/e" and "doc/x/y".
        set->AddRecordDefinition(u"r", new VorskXML::XMLRecordDefinition(false));
        set->AddRecordDefinition(u"doc/x/y", record);
        return set;
    }();
    return *definitions;
}

class Discard : public VorskXML::XMLRecordExportInterface {
public:
    // Leaves the record untouched and answers true each time, so the exporter never refuses one.
    bool ExportRecord(VorskXML::RecordPtr&) override { return true; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Vorsk::ByteStreamBuf buffer(std::string_view(reinterpret_cast<const char*>(data), size));
    Discard exporter;
    // Named locals rather than temporaries: these two, like the exporter, live until the parse is
    // over, even if the extractor holds references to them.
    const std::u16string name = u"fuzz.xml";
    const bool stop = false;
    VorskXML::SAXXMLRecordExtractor extractor(Definitions(), exporter, name, stop);
    // A document that is not well formed may end in XMLException, which is an accepted result;
    // other exceptions reach the fuzzer.
    try {
        VorskXML::Parser().Parse(buffer, extractor, u"", false);
    } catch (const VorskXML::XMLException&) {
    }
    return 0;
}
