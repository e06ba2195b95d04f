// The XML converter through the pipeline over arbitrary bytes, with a
// fixed definition that takes a record per "r" element under the document
// element (UID, title, body and a custom field). A conversion either
// succeeds or fails with the parse error; every attachment must be bound
// to the record converter, named after the document, and inflate to
// exactly one record whose stream form is what the record writer makes of
// it; the record converter must then convert it.

#include "../ConvertersTestConversion.h"
#include "../ConvertersTestRecords.h"

#include <XMLTestDefinitions.h>

#include <ZorvoConverters/ZorvoConvertersExceptions.h>
#include <ZorvoConverters/ZorvoDocument.h>
#include <ZorvoConverters/ZorvoRecordConverter.h>
#include <ZorvoConverters/ZorvoXMLConverter.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskXML/VorskXMLRecord.h>

#include <Platform/ControlCharacters.h>

#include <cstdlib>
#include <string>

namespace {

Vorsk::SmartPtrToConst<VorskXML::XMLDefinition> FuzzDefinition()
{
    return VorskXMLTesting::RecordDefinition(
        u"d/r", {{u"UID", u"%[@id]"}, {u"Title", u"%[t]"}, {u"Body", u"%[/]"}, {u"custom:f", u"%[f] %[@a]"}});
}

void CheckAttachment(const ZorvoConvertersNS::Document& document, const std::u16string& uri)
{
    if (document.BoundConverter() != ZorvoConvertersNS::CONVERTER_TYPE_RECORD)
        std::abort();
    if (document.URI().rfind(uri + u"?d/r", 0) != 0)
        std::abort();
    const std::string bytes = ZorvoConverters::Testing::InflatedData(document);
    VorskXML::Record record;
    Vorsk::ByteStreamBuf buffer(bytes);
    Vorsk::BinaryStream in(buffer);
    in >> record;
    if (buffer.TellG() != bytes.size() || record.Path() != document.FileName())
        std::abort();
    Vorsk::ByteStreamBuf again;
    Vorsk::BinaryStream out(again);
    out << record;
    if (again.Bytes() != bytes)
        std::abort();

    static const ZorvoConvertersNS::RecordConverter converter("");
    Vorsk::ByteStreamBuf text;
    ZorvoConverters::Testing::RecordingDevice device(text);
    ZorvoConverters::Testing::Conversion conversion(device);
    conversion.uri = document.URI();
    Vorsk::BinaryStreamBuf& data = document.CmpDocumentData();
    data.SeekG(0);
    converter.Convert(conversion.Params().WithInput(data, true));
    // The record's title, less its control characters but TAB, LF and CR.
    std::u16string title = record.Title();
    for (char16_t& unit : title)
        if (Platform::IsControlCharacter(unit) && unit != u'\t' && unit != u'\n' && unit != u'\r')
            unit = u' ';
    if (device.GetDocumentInfo()->Title() != title)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace ZorvoConverters::Testing;
    static const ZorvoConvertersNS::XMLConverter converter("", FuzzDefinition());
    const std::string document(reinterpret_cast<const char*>(data), size);
    Vorsk::ByteStreamBuf output;
    RecordingDevice device(output);
    Conversion conversion(device, document);
    conversion.uri = u"file:///fuzz/d.xml";
    try {
        conversion.Run(converter);
    } catch (const ZorvoConvertersNS::CannotConvertException&) {
        // Not well-formed: what was attached before stays and is checked.
    }
    if (!device.strings.empty())
        std::abort();
    for (;;) {
        ZorvoConvertersNS::Document attachment("");
        if (!device.GetNextAttachment(attachment))
            break;
        CheckAttachment(attachment, conversion.uri);
    }
    return 0;
}
