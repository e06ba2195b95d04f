// The RTF converter on documents LibreOffice wrote from man pages in eight
// languages (tables, hyperlinks, bold and italic words, document
// properties): every paragraph of the source, every link target with its
// text, the title and the author must come out. The committed samples are
// read always; where LibreOffice is installed, the whole set is written
// afresh by the generator script beside them and read too.

#include "ConvertersTestConversion.h"

#include <ZorvoConverters/ZorvoConverterString.h>
#include <ZorvoConverters/ZorvoDocumentInfo.h>
#include <ZorvoConverters/ZorvoRTFConverter.h>

#include <VorskBase/VorskByteStreamBuf.h>

#include <Platform/Utf8.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace RTFConverterSamplesTests {

using namespace ZorvoConverters::Testing;
namespace fs = std::filesystem;

const fs::path SAMPLES = ZORVO_RTF_TEST_DATA;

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

class BareRTFConverter : public ZorvoConvertersNS::RTFConverter {
public:
    BareRTFConverter() : RTFConverter("") {}
    using RTFConverter::vConvert;
};

bool IsFoldedSpace(char16_t unit)
{
    return unit == u' ' || (unit >= 0x09 && unit <= 0x0D) || (unit >= 0x1C && unit <= 0x1F) || unit == 0x85 ||
           unit == 0xA0 || unit == 0x1680 || (unit >= 0x2000 && unit <= 0x200A) || unit == 0x2028 ||
           unit == 0x2029 || unit == 0x202F || unit == 0x205F || unit == 0x3000;
}

// White space runs folded to one space, none at either end.
std::u16string Folded(const std::u16string& text)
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

std::string ReadFile(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Checks one sample against its expectations; the number of paragraphs checked.
std::size_t CheckSample(const fs::path& rtf)
{
    SCOPED_TRACE(rtf.filename().string());
    fs::path expectedPath = rtf;
    expectedPath.replace_extension(".expected.txt");
    std::istringstream expected(ReadFile(expectedPath));

    static const BareRTFConverter converter;
    Vorsk::ByteStreamBuf output;
    LinkDevice device(output);
    Conversion conversion(device, ReadFile(rtf));
    converter.vConvert(conversion.Params());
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
        } else {
            ++paragraphs;
            EXPECT_NE(text.find(Folded(value)), std::u16string::npos) << line;
        }
    }
    EXPECT_EQ(device.events.back(), "end");
    return paragraphs;
}

std::vector<fs::path> Samples(const fs::path& folder)
{
    std::vector<fs::path> samples;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".rtf")
            samples.push_back(entry.path());
    }
    std::sort(samples.begin(), samples.end());
    return samples;
}

bool HasProgram(const char* name)
{
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(RTFConverterSamples, CommittedSamples)
{
    const std::vector<fs::path> samples = Samples(SAMPLES);
    ASSERT_GE(samples.size(), 3u);
    for (const fs::path& sample : samples)
        EXPECT_GT(CheckSample(sample), 10u);
}

TEST(RTFConverterSamples, WrittenByLibreOffice)
{
    if (!HasProgram("soffice") || !HasProgram("groff") || !HasProgram("python3"))
        GTEST_SKIP() << "LibreOffice (libreoffice-writer-nogui), groff or python3 is not installed";
    char pattern[] = "/tmp/kyto-rtf-samples-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path folder = pattern;
    const std::string command =
        "python3 '" + (SAMPLES / "make_rtf_samples.py").string() + "' '" + folder.string() + "' >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::vector<fs::path> samples = Samples(folder);
    EXPECT_GE(samples.size(), 12u);
    for (const fs::path& sample : samples)
        EXPECT_GT(CheckSample(sample), 10u);
    fs::remove_all(folder);
}

} // namespace RTFConverterSamplesTests
