#pragma once
// The check of documents a generator script wrote with LibreOffice from real
// texts: NAME.EXT beside NAME.expected.txt, which lists, one a line,
// "title<TAB>TEXT", "author<TAB>TEXT", "link<TAB>TARGET<TAB>LINKED TEXT"
// and "paragraph<TAB>TEXT". Every paragraph must be found in the
// converter's text, white space folded; title, author and links must match.

#include "ConvertersTestConversion.h"

#include <ZorvoConverters/ZorvoConverterString.h>
#include <ZorvoConverters/ZorvoDocumentInfo.h>

#include <VorskBase/VorskByteStreamBuf.h>

#include <Platform/Utf8.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace ZorvoConverters::Testing {

namespace fs = std::filesystem;
using ZorvoConvertersNS::BaseConverter;

// The text of the strings a device received, and the text of each link.
class LinkDevice : public RecordingDevice {
public:
    explicit LinkDevice(Vorsk::BinaryStreamBuf& output) : RecordingDevice(output) {}

    std::u16string text;
    std::map<std::u16string, std::u16string> linkTexts;

protected:
    void vWriteString(const ZorvoConvertersNS::ConverterString& string, const std::u16string& link) override
    {
        text += string.String();
        if (!link.empty())
            linkTexts[link] += string.String();
        RecordingDevice::vWriteString(string, link);
    }
};

inline bool IsFoldedSpace(char16_t unit)
{
    return unit == u' ' || (unit >= 0x09 && unit <= 0x0D) || (unit >= 0x1C && unit <= 0x1F) || unit == 0x85 ||
           unit == 0xA0 || unit == 0x1680 || (unit >= 0x2000 && unit <= 0x200A) || unit == 0x2028 ||
           unit == 0x2029 || unit == 0x202F || unit == 0x205F || unit == 0x3000;
}

// White space runs folded to one space, none at either end.
inline std::u16string Folded(const std::u16string& text)
{
    std::u16string folded;
    bool space = false;
    for (const char16_t unit : text) {
        if (IsFoldedSpace(unit)) {
            space = !folded.empty();
            continue;
        }
        if (space)
            folded += u' ';
        space = false;
        folded += unit;
    }
    return folded;
}

inline std::string ReadFile(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Checks one sample against NAME.expected.txt beside it (title, author,
// links with their texts, paragraphs); `convert` runs the converter's own
// conversion. The number of paragraphs checked.
inline std::size_t CheckSample(const fs::path& sample,
                               const std::function<void(const BaseConverter::ConvertParams&)>& convert)
{
    SCOPED_TRACE(sample.filename().string());
    fs::path expectedPath = sample;
    expectedPath.replace_extension(".expected.txt");
    std::istringstream expected(ReadFile(expectedPath));

    Vorsk::ByteStreamBuf output;
    LinkDevice device(output);
    Conversion conversion(device, ReadFile(sample));
    convert(conversion.Params());
    const std::u16string text = Folded(device.text);

    std::size_t paragraphs = 0;
    std::string line;
    while (std::getline(expected, line)) {
        const std::size_t tab = line.find('\t');
        const std::string kind = line.substr(0, tab);
        const std::u16string value = Platform::WidenUtf8(line.substr(tab + 1));
        if (kind == "title") {
            EXPECT_EQ(device.GetDocumentInfo()->Title(), value);
        } else if (kind == "author") {
            EXPECT_EQ(device.GetDocumentInfo()->Author(), value);
        } else if (kind == "link") {
            const std::size_t split = value.find(u'\t');
            const std::u16string target = value.substr(0, split);
            const auto found = device.linkTexts.find(target);
            if (found == device.linkTexts.end()) {
                ADD_FAILURE() << "no text has the link of " << line;
                continue;
            }
            EXPECT_EQ(Folded(found->second), Folded(value.substr(split + 1))) << line;
        } else if (kind == "absent") {
            EXPECT_EQ(text.find(Folded(value)), std::u16string::npos) << line;
        } else {
            ++paragraphs;
            EXPECT_NE(text.find(Folded(value)), std::u16string::npos) << line;
        }
    }
    EXPECT_EQ(device.events.back(), "end");
    return paragraphs;
}

// The documents of `folder` with the extension `extension`, sorted.
inline std::vector<fs::path> Samples(const fs::path& folder, const std::string& extension)
{
    std::vector<fs::path> samples;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == extension)
            samples.push_back(entry.path());
    }
    std::sort(samples.begin(), samples.end());
    return samples;
}

inline bool HasProgram(const char* name)
{
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

} // namespace ZorvoConverters::Testing
