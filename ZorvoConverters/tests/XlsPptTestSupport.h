#pragma once
// Helpers of the Excel and PowerPoint converter tests: the failure a
// conversion ends with, the samples LibreOffice wrote with their expected
// texts, and the runner of the samples' generator script.

#include "ConvertersTestConversion.h"

#include <ZorvoConverters/ZorvoConvertersExceptions.h>

#include <Platform/Utf8.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <stdlib.h>

namespace ZorvoConverters::Testing {

// Runs the conversion and names the exception without text it ended with:
// "unsupported", "encrypted", "corrupted", or "nothing".
inline std::string FailureKind(const Conversion& conversion, const BaseConverter& converter)
{
    try {
        conversion.Run(converter);
    } catch (const ZorvoConvertersNS::UnsupportedVersionException& error) {
        EXPECT_TRUE(error.What().empty());
        return "unsupported";
    } catch (const ZorvoConvertersNS::EncryptedDocumentException& error) {
        EXPECT_TRUE(error.What().empty());
        return "encrypted";
    } catch (const ZorvoConvertersNS::CorruptedDocumentException& error) {
        EXPECT_TRUE(error.What().empty());
        return "corrupted";
    }
    return "nothing";
}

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

// Runs the generator for the samples of `extension` ("xls", "ppt") into a
// fresh folder of /tmp; empty on failure.
inline std::filesystem::path WriteOfficeSamples(const std::string& extension)
{
    char pattern[] = "/tmp/kyto-office-samples-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return {};
    const std::string command = "python3 '" ZORVO_OFFICE_TEST_DATA "/make_office_samples.py' '" +
                                std::string(pattern) + "' " + extension + " >/dev/null";
    if (std::system(command.c_str()) != 0)
        return {};
    return pattern;
}

} // namespace ZorvoConverters::Testing
