#pragma once
// Helpers of the Excel and PowerPoint converter tests: a text device that
// also records the structure it receives as one line of marks, the
// samples LibreOffice wrote with their expected texts, and the runner of
// the samples' generator script.

#include "ConvertersTestConversion.h"

#include <ZorvoConverters/ZorvoTextOutputDevice.h>

#include <Platform/Utf8.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <stdlib.h>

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
    void vWriteString(const ZorvoConvertersNS::ConverterString& text, const std::u16string& link) override
    {
        marks += u"{" + text.String() + u"}";
        strings.push_back(text.String());
        TextOutputDevice::vWriteString(text, link);
    }

private:
    static std::u16string Classes(const CSSClassV& classes)
    {
        std::u16string joined;
        for (const std::string& name : classes)
            joined += (joined.empty() ? u"" : u" ") + Platform::WidenUtf8(name);
        return joined;
    }
};

// A sample's expected items: (kind, text) a line, as make_office_samples.py writes them.
inline std::vector<std::pair<std::string, std::u16string>> ExpectedItems(const std::filesystem::path& path)
{
    std::vector<std::pair<std::string, std::u16string>> items;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos)
            items.emplace_back(line, u"");
        else
            items.emplace_back(line.substr(0, tab), Platform::WidenUtf8(line.substr(tab + 1)));
    }
    return items;
}

// The samples with an expected text in `folder` whose extension is `extension` (".xls"),
// a compressed one (".ppt.gz") standing for its document.
inline std::vector<std::filesystem::path> OfficeSamples(const std::filesystem::path& folder,
                                                        const std::string& extension)
{
    std::vector<std::filesystem::path> samples;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > extension.size() && name.ends_with(extension))
            samples.push_back(entry.path());
        else if (name.ends_with(extension + ".gz"))
            samples.push_back(entry.path());
    }
    std::sort(samples.begin(), samples.end());
    return samples;
}

// NAME.expected.txt beside NAME.xls or NAME.ppt.gz.
inline std::filesystem::path ExpectedPath(const std::filesystem::path& sample)
{
    std::string name = sample.filename().string();
    name = name.substr(0, name.find('.'));
    return sample.parent_path() / (name + ".expected.txt");
}

inline bool HasOfficeWriter()
{
    return std::system("command -v soffice >/dev/null 2>&1 && command -v python3 >/dev/null 2>&1") == 0;
}

// Runs the generator into a fresh folder of /tmp; empty on failure.
inline std::filesystem::path WriteOfficeSamples()
{
    char pattern[] = "/tmp/kyto-office-samples-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return {};
    const std::string command = "python3 '" ZORVO_OFFICE_TEST_DATA "/make_office_samples.py' '" +
                                std::string(pattern) + "' >/dev/null";
    if (std::system(command.c_str()) != 0)
        return {};
    return pattern;
}

} // namespace ZorvoConverters::Testing
