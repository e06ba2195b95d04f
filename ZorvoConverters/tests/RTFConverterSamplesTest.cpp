// The RTF converter on documents LibreOffice wrote from man pages in eight
// languages (tables, hyperlinks, bold and italic words, document
// properties): every paragraph of the source, every link target with its
// text, the title and the author must come out. The committed samples are
// read always; where LibreOffice is installed, the whole set is written
// afresh by the generator script beside them and read too.

#include "ConvertersTestSamples.h"

#include <ZorvoConverters/ZorvoRTFConverter.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace RTFConverterSamplesTests {

using namespace ZorvoConverters::Testing;
namespace fs = std::filesystem;

const fs::path SAMPLES = ZORVO_RTF_TEST_DATA;

class BareRTFConverter : public ZorvoConvertersNS::RTFConverter {
public:
    BareRTFConverter() : RTFConverter("") {}
    using RTFConverter::vConvert;
};

void RTF(const ZorvoConvertersNS::BaseConverter::ConvertParams& params)
{
    static const BareRTFConverter converter;
    converter.vConvert(params);
}

TEST(RTFConverterSamples, CommittedSamples)
{
    const std::vector<fs::path> samples = Samples(SAMPLES, ".rtf");
    ASSERT_GE(samples.size(), 3u);
    for (const fs::path& sample : samples)
        EXPECT_GT(CheckSample(sample, RTF), 10u);
}

// Documents written by hand for what LibreOffice does not write: text in
// fonts that declare their character sets, double-byte code pages, titles
// in nested groups, hyperlinks whose addresses hold non-ASCII letters,
// optional hyphens (write_samples.py beside them wrote them).
TEST(RTFConverterSamples, HandWrittenSamples)
{
    const std::vector<fs::path> samples = Samples(SAMPLES / "by-hand", ".rtf");
    ASSERT_EQ(samples.size(), 2u);
    for (const fs::path& sample : samples)
        EXPECT_GE(CheckSample(sample, RTF), 4u);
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
    const std::vector<fs::path> samples = Samples(folder, ".rtf");
    EXPECT_GE(samples.size(), 12u);
    for (const fs::path& sample : samples)
        EXPECT_GT(CheckSample(sample, RTF), 10u);
    fs::remove_all(folder);
}

} // namespace RTFConverterSamplesTests
