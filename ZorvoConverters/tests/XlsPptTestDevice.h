/*
 * Turns the calls a converter makes on its output device into marks, so a test can compare a whole
 * document's structure with one string. Every override records first and then passes the same
 * arguments to the text device, which still writes its usual output. The start, the end and the
 * document's classes stay out of the marks and have members of their own. All records grow over
 * the device's life, so each conversion needs a fresh device.
 */
#pragma once
// The device of the Excel and PowerPoint converter tests: a text device
// that also records the structure it receives as one line of marks.

#include <ZorvoConverters/ZorvoConverterString.h>
#include <ZorvoConverters/ZorvoTextOutputDevice.h>

#include <Platform/Utf8.h>

#include <string>
#include <vector>

namespace ZorvoConverters::Testing {

// Marks: "[page:TITLE]" ... "[/page]", "[table:CLASS]" ... "[/table]",
// "[row]" ... "[/row]", "|" before each cell, "{TEXT}" for each string;
// the document's classes in `documentClasses`.
class StructureDevice : public ZorvoConvertersNS::TextOutputDevice {
public:
    explicit StructureDevice(Vorsk::BinaryStreamBuf& output, std::uint32_t limit = 0)
        : TextOutputDevice(&output, "", 0, limit)
    {
    }

    void StartPage(const StartPageParams& params) override
    {
        marks += u"[page:" + params.Title + u"]";
        TextOutputDevice::StartPage(params);
    }
    void EndPage() override
    {
        marks += u"[/page]";
        TextOutputDevice::EndPage();
    }
    void StartTable(const StartTableParams& params) override
    {
        marks += u"[table:" + Classes(params.CSSClasses) + u"]";
        TextOutputDevice::StartTable(params);
    }
    void EndTable() override
    {
        marks += u"[/table]";
        TextOutputDevice::EndTable();
    }
    void StartRow(const StartRowParams& params) override
    {
        marks += u"[row]";
        TextOutputDevice::StartRow(params);
    }
    void EndRow() override
    {
        marks += u"[/row]";
        TextOutputDevice::EndRow();
    }
    // Cells have no closing mark: a cell runs to the next "|" or to "[/row]", as in
    // "[row]|{a}|{b}[/row]".
    void StartCell(const StartCellParams& params) override
    {
        marks += u"|";
        TextOutputDevice::StartCell(params);
    }
    void EndDocument() override
    {
        ended = true;
        TextOutputDevice::EndDocument();
    }

    bool started = false;
    bool ended = false;
    std::string documentClasses;
    std::u16string marks;
    std::vector<std::u16string> strings;

protected:
    void vStartDocument(const StartDocumentParams& params) override
    {
        started = true;
        documentClasses = Platform::NarrowToUtf8(Classes(params.CSSClasses));
        TextOutputDevice::vStartDocument(params);
    }
    // The text is recorded before the base sees it, so marks and strings hold it whole, whatever
    // the base does with it. The link leaves no mark.
    void vWriteString(const ZorvoConvertersNS::ConverterString& text, const std::u16string& link) override
    {
        marks += u"{" + text.String() + u"}";
        strings.push_back(text.String());
        TextOutputDevice::vWriteString(text, link);
    }

private:
    // Names are joined by single blanks in the order given: "a" and "b" give "a b", and no classes
    // give "[table:]".
    static std::u16string Classes(const CSSClassV& classes)
    {
        std::u16string joined;
        for (const std::string& name : classes)
            joined += (joined.empty() ? u"" : u" ") + Platform::WidenUtf8(name);
        return joined;
    }
};

} // namespace ZorvoConverters::Testing
