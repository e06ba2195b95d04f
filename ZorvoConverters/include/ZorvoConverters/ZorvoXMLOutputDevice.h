#pragma once
// XMLOutputDevice: the device of output type 4, which writes a conversion
// as a small XML document of the library's own vocabulary:
//
//   <?xml version="1.0"?><document><title>...</title>
//     <page>, <paragraph>, <table>, <row>, <cell> as the events nest them;
//     <font><name>family</name><size>points</size></font> at StartFont;
//     <string>text</string>, or <link><uri>link</uri>
//     <description>text</description></link> for a string with a link
//   </document>
//
// in UTF-16 little-endian code units without a byte-order mark (callers
// read these bytes as they are), with no white space between elements and
// no attributes. Texts are escaped for XML, code units XML does not allow
// as character references. Sections, alignments, bullets, font ends and
// preformatted text leave no trace; strings with bit 0x200 write nothing
// (the base still records their link). Fonts are numbered by a style
// manager of the device's own, as in the HTML device.
//
// Every event does nothing while the output is overridden. The document
// element opens once and closes once: EndDocument without StartDocument,
// or a second one, writes nothing.

#include <ZorvoConverters/ZorvoOutputDevice.h>

#include <string>
#include <string_view>

namespace ZorvoConvertersNS {

class XMLOutputDevice : public OutputDevice {
public:
    XMLOutputDevice(Vorsk::BinaryStreamBuf* output, const std::string& temporaryPath, std::uint32_t outputFlags,
                    std::uint32_t maxOutputSize, const Buffers& extra = Buffers());
    ~XMLOutputDevice() override;

    // XML (32) and OUTPUT_XML.
    VorskDetection::DocumentTypes GetOutputFileFormat() const override;
    std::uint32_t GetOutputTypes() const override;
    // The output buffer's bytes.
    std::uint32_t Size() const override;

    std::uint32_t DefineFontName(const DefineFontNameParams& params) override;
    std::uint32_t DefineFont(const DefineFontParams& params) override;
    void EndDocument() override;
    void StartPage(const StartPageParams& params) override;
    void EndPage() override;
    void StartParagraph(const StartParagraphParams& params) override;
    void EndParagraph() override;
    void StartTable(const StartTableParams& params) override;
    void EndTable() override;
    void StartRow(const StartRowParams& params) override;
    void EndRow() override;
    void StartCell(const StartCellParams& params) override;
    void EndCell() override;
    void StartFont(const StartFontParams& params) override;

protected:
    void vStartDocument(const StartDocumentParams& params) override;
    void vWriteString(const ConverterString& text, const std::u16string& link) override;
    void vClear() override;

private:
    // Writes the text's code units in one write, unless overridden.
    void Put(std::u16string_view text);

    // Scratch text kept for its capacity.
    std::u16string m_Element;

    // The document element is open.
    bool m_Open = false;
};

} // namespace ZorvoConvertersNS
