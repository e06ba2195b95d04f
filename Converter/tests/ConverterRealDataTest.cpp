// Real data through the conversion module program beside the library: the
// python3.11-doc pages (by content, with their stored copies), the
// uncompressed text files under /usr/share/doc (as plain text) and the
// wheels under /usr/share/python-wheels (archives whose members become
// attachment documents). Every document converts with state 0; each page's
// title is its <title> as Python's html.parser reads it, and each wheel gives
// one attachment document per member, named after the archive. CI converts
// a sample; KYTO_SOAK=1 converts every page and file.

#include "ConverterTestFixtures.h"

#include <Converter/Converter.h>

#include <Tolvan/CustomField.h>
#include <Tolvan/Document.h>
#include <Tolvan/ExtensionMapping.h>

#include <ZorvoConverters/ZorvoProxyManager.h>
#include <ZorvoConverters/ZorvoProxyProcess.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskSoak.h>

#include <Platform/Utf8.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace ConverterRealDataTesting {

using namespace ConverterTesting;

// Nothing requires these folders to exist. A missing one gives an empty listing, and the test that
// needs it skips instead of failing.
const char* const PYTHON_DOC = "/usr/share/doc/python3.11/html";
const char* const SHARE_DOC = "/usr/share/doc";
const char* const WHEELS = "/usr/share/python-wheels";

// Decodes two hex digits to one byte, so "4f6b" gives "Ok". A last digit without a partner is
// dropped, and a pair that does not start with a hex digit makes std::stoi throw. Hex output lets
// a title or member name hold tabs and line breaks without upsetting the line-by-line parsing in
// the tests.
std::string FromHex(const std::string& hex)
{
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// The output of the Python readers, or empty when Python cannot run them.
std::string PythonReader(const std::string& arguments)
{
    // The arguments reach the shell as they are, so callers put single quotes around their paths.
    // Error output is dropped, which leaves an empty string as the sign that the reader did not
    // run.
    return Vorsk::Testing::CommandOutput("python3 '" KYTO_CONVERTER_TEST_DATA "/python_readers.py' " + arguments +
                                         " 2>/dev/null");
}

// Every `step`-th of `all` (all of them under KYTO_SOAK=1).
std::vector<std::string> Sample(const std::vector<std::string>& all, std::size_t step)
{
    if (Vorsk::Testing::SoakRequested())
        return all;
    std::vector<std::string> sample;
    // Starts at index 0, so a list that is not empty gives at least one entry: 25 entries with
    // step 10 give those at 0, 10 and 20. The step must not be 0, or the loop would not end.
    for (std::size_t i = 0; i < all.size(); i += step)
        sample.push_back(all[i]);
    return sample;
}

// Regular files under /usr/share/doc that hold uncompressed text: no
// compressed or markup suffix, no NUL byte in their first 64 KiB, at least
// one letter.
std::vector<std::string> TextFiles()
{
    // Compared with the last suffix only, dot included and case-sensitive: "changelog.Debian.gz"
    // is skipped for its ".gz".
    static const std::set<std::string> skipped = {".gz",  ".bz2", ".xz",  ".zst", ".zip", ".html", ".htm",
                                                  ".png", ".jpg", ".gif", ".svg", ".ico", ".pdf",  ".woff",
                                                  ".ttf", ".js",  ".css", ".inv", ".xml"};
    std::vector<std::string> files;
    std::error_code error;
    // The error_code forms end the walk quietly when a folder is missing or cannot be opened; what
    // was collected before that is kept.
    for (std::filesystem::recursive_directory_iterator it(SHARE_DOC, error), end; !error && it != end;
         it.increment(error)) {
        // is_regular_file follows links, so the separate symlink test is what keeps a linked file
        // from being listed beside its target.
        if (!it->is_regular_file() || it->is_symlink() || skipped.count(it->path().extension().string()) != 0)
            continue;
        std::ifstream file(it->path(), std::ios::binary);
        std::string head(65536, '\0');
        file.read(head.data(), static_cast<std::streamsize>(head.size()));
        // Cuts the buffer to what was read. Without this the zero filler behind a file shorter
        // than 64 KiB would count as NUL bytes and exclude it. An empty file ends up with an empty
        // head and fails the letter test.
        head.resize(static_cast<std::size_t>(file.gcount()));
        if (head.find('\0') == std::string::npos &&
            std::any_of(head.begin(), head.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); }))
            files.push_back(it->path().string());
    }
    // Directory order is unspecified; sorting lets Sample pick the same files on each run over the
    // same tree.
    std::sort(files.begin(), files.end());
    return files;
}

// The extension is given with its dot. Unlike TextFiles, this keeps symbolic links that lead to
// regular files.
std::vector<std::string> Files(const std::string& folder, const std::string& extension)
{
    std::vector<std::string> files;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error))
        if (it->is_regular_file() && it->path().extension() == extension)
            files.push_back(it->path().string());
    std::sort(files.begin(), files.end());
    return files;
}

class ConverterRealDataTest : public ModuleConversionTest {
protected:
    void SetUp() override
    {
        ModuleConversionTest::SetUp();
        ConvertersConfig config;
        config.SetLangToleranceSize(0xFFFFFFFF);
        // Every attachment is retrieved, its converter detected.
        const ExtensionMappingPtr mapping(new ExtensionMapping());
        mapping->DefaultExtensionSettings(new ExtensionSettings(ExtensionSettings::Retrieve,
                                                                ExtensionSettings::ReferenceOnError, true,
                                                                Z::CONVERTER_TYPE_NONE, false, VorskCOM::ScriptFile()));
        const ConverterConfigPtr record(new ConverterConfig());
        record->Timeout(120);
        record->ExtMapping(mapping);
        // The record has to be registered under the same key the documents carry, since a source
        // without a record fails with CNVException.
        config.AddConverterConfig(SOURCE, record);
        MakeConverter(config);
    }

    // Converts the file's bytes as a document of SOURCE; the attempt holds
    // the outcome.
    void Convert(Attempt& run, const std::string& path, bool detect)
    {
        Document& document = *run.document;
        document.URI(u"file://" + Platform::WidenUtf8(path));
        document.PrintableURI(Platform::WidenUtf8(path));
        // NoActionOnError lets a failure reach the attempt as an exception; with ReferenceOnError
        // a failed page could pass as a document indexed by reference. The text type given here is
        // the converter to use when `detect` is false.
        document.SetExtensionSettings(ExtensionSettings(ExtensionSettings::Retrieve,
                                                        ExtensionSettings::NoActionOnError, detect,
                                                        Z::CONVERTER_TYPE_TXT, false, VorskCOM::ScriptFile()));
        PutCompressed(document, Vorsk::Testing::ReadFile(path));
        run.Go(*m_Converter);
    }
};

TEST_F(ConverterRealDataTest, PythonDocumentationPagesKeepTheirTitlesAndStoredCopies)
{
    const std::vector<std::string> pages = Sample(Files(PYTHON_DOC, ".html"), 10);
    if (pages.empty())
        GTEST_SKIP() << "python3.11-doc is not installed";
    Vorsk::Testing::ScratchDirectory lists;
    std::string listing;
    for (const std::string& page : pages)
        listing += page + "\n";
    // All paths go into one list file, so Python starts once for the whole sample and not once per
    // page.
    const std::string list = lists.Create("pages", listing);
    std::map<std::string, std::u16string> titles;
    std::istringstream lines(PythonReader("titles '" + list + "'"));
    for (std::string line; std::getline(lines, line);) {
        // Each line is the path, a tab and the title in hex. A line without a tab is passed over,
        // which leaves the map short and turns the title comparison off below.
        const std::size_t tab = line.find('\t');
        if (tab != std::string::npos)
            titles[line.substr(0, tab)] = Platform::WidenUtf8(FromHex(line.substr(tab + 1)));
    }
    // The comparison is all or nothing: one missing title disables it for every page, while the
    // state, format and stored copy are still checked.
    if (titles.size() != pages.size())
        std::cerr << "Python's html.parser is not available: titles are not compared\n";

    for (const std::string& page : pages) {
        Attempt run;
        run.document->GenerateHTML(true);
        Convert(run, page, true);
        // A null type means that nothing was thrown. ASSERT ends the test at the first page that
        // fails, whereas the EXPECT checks below let the loop go on.
        ASSERT_EQ(run.type, nullptr) << page << ": " << Platform::NarrowToUtf8(run.text);
        EXPECT_EQ(static_cast<int>(run.document->State()), 0) << page;
        EXPECT_TRUE(run.document->HasHTMLVersion()) << page;
        // Convert names the text type in the settings, so "html" here shows that the converter was
        // chosen by content.
        EXPECT_EQ(run.entry->GetField(u"format"), u"html") << page;
        if (titles.size() == pages.size()) {
            EXPECT_EQ(Platform::NarrowToUtf8(run.document->Title()), Platform::NarrowToUtf8(titles[page])) << page;
        }
    }
}

TEST_F(ConverterRealDataTest, UncompressedTextFilesOfTheDocumentationConvert)
{
    const std::vector<std::string> files = Sample(TextFiles(), 40);
    if (files.empty())
        GTEST_SKIP() << "no text files under " << SHARE_DOC;
    for (const std::string& file : files) {
        Attempt run;
        Convert(run, file, false);
        EXPECT_EQ(run.type, nullptr) << file << ": " << Platform::NarrowToUtf8(run.text);
        EXPECT_EQ(static_cast<int>(run.document->State()), 0) << file;
        // Empty output would be an error for any of these files, because TextFiles admits only
        // those with at least one letter.
        EXPECT_GT(run.document->PreProcessedData().Size(), 0u) << file;
    }
}

TEST_F(ConverterRealDataTest, EachWheelMemberBecomesAnAttachmentDocument)
{
    // The wheels do not go through Sample, so all of them are converted with or without the soak
    // setting.
    const std::vector<std::string> wheels = Files(WHEELS, ".whl");
    if (wheels.empty())
        GTEST_SKIP() << "no wheels under " << WHEELS;
    for (const std::string& wheel : wheels) {
        std::set<std::u16string> members;
        std::istringstream lines(PythonReader("members '" + wheel + "'"));
        for (std::string line; std::getline(lines, line);)
            members.insert(Platform::WidenUtf8(FromHex(line)));
        if (members.empty())
            GTEST_SKIP() << "Python's zipfile is not available";

        Attempt run;
        // Case-sensitive: the archive keeps its members' names as stored.
        run.document->CaseSensitive(true);
        Convert(run, wheel, true);
        ASSERT_EQ(run.type, nullptr) << wheel << ": " << Platform::NarrowToUtf8(run.text);
        EXPECT_EQ(static_cast<int>(run.document->State()), 0) << wheel;
        EXPECT_EQ(run.entry->GetField(u"format"), u"zip") << wheel;

        const std::u16string parent = Platform::WidenUtf8(wheel);
        Vorsk::BinaryStreamBuf& buffer = run.document->AttachmentBuffer();
        // Reading must start at the first attachment, wherever the conversion left the read
        // position.
        buffer.SeekG(0);
        Vorsk::BinaryStream reader(buffer);
        std::set<std::u16string> named;
        std::size_t count = 0;
        // The attachments are stored one after another. Each extraction moves the read position
        // past one document, so the loop ends when the position reaches the size.
        while (buffer.TellG() < buffer.Size()) {
            Document attachment;
            reader >> attachment;
            ++count;
            const std::u16string& printable = attachment.PrintableURI();
            // rfind with position 0 is a "starts with" test, and it guards the substr below. For
            // the archive "/w/a.whl", the address "/w/a.whl?pkg/x.py" leaves the member name
            // "pkg/x.py".
            ASSERT_EQ(printable.rfind(parent + u"?", 0), 0u) << Platform::NarrowToUtf8(printable);
            named.insert(printable.substr(parent.size() + 1));
            EXPECT_TRUE(attachment.IsAttachment());
            EXPECT_EQ(attachment.GetExtensionSettings().Action(), ExtensionSettings::Retrieve);
            EXPECT_TRUE(attachment.GetExtensionSettings().DetectConverter());
        }
        // Both checks are needed: a member delivered twice would vanish in the set but still raise
        // the count.
        EXPECT_EQ(count, members.size()) << wheel;
        EXPECT_EQ(named, members) << wheel;
    }
}

} // namespace ConverterRealDataTesting
