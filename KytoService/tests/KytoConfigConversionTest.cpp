// The conversion of a previous version's configuration: refusals that
// leave the destination alone, and a conversion that moves every folder
// with its letter case, adds the sections the current version expects and
// writes both configuration files.

#include "KytoConfigConversion.h"

#include <KytoInstance/ConfigHelpers.h>

#include <VorskConfig/VorskXMLConfigFile.h>

#include <Platform/Utf8.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace KytoServiceNS::Testing {

using CH = Tolvan::ConfigHelpers;

// A configuration of the previous version for an index in `folder`, with
// `logs` as its log folder: two physical indexes, one with two mirrors and
// pinned results.
std::string OldConfiguration(const std::string& version, const std::string& folder, const std::string& logs)
{
    // `folder` must end with "/", since names are appended to it directly: "/a/Old/" gives
    // "/a/Old/Index". The cache entry drops that last character, so one value is the source folder
    // itself and not something below it. `logs` is passed apart so that a test can put a single
    // folder outside the source.
    return "<?xml version=\"1.0\"?>\n<Config Name=\"Kyto\" version=\"" + version + "\">\n"
           "  <Global>\n"
           "    <IndexFilesPath value=\"" + folder + "Index\"/>\n"
           "    <LogFilesPath value=\"" + logs + "\"/>\n"
           "    <ConverterFilesPath value=\"" + folder + "Converter\"/>\n"
           "    <CrawlerFilesPath value=\"" + folder + "Crawler/Files\"/>\n"
           "    <CacheFilesPath value=\"" + folder.substr(0, folder.size() - 1) + "\"/>\n"
           "    <MaximumResults value=\"200\"/>\n"
           "  </Global>\n"
           "  <PhysicalIndexes>\n"
           "    <PhysicalIndex ID=\"1\">\n"
           "      <Name value=\"Main\"/>\n"
           "      <Mirrors>\n"
           "        <Mirror ID=\"1\"><Slices>\n"
           "          <Slice ID=\"1\"><IndexFilesPath value=\"" + folder + "Slices/A\"/></Slice>\n"
           "          <Slice ID=\"2\"><IndexFilesPath value=\"" + folder + "Slices/B\"/></Slice>\n"
           "        </Slices></Mirror>\n"
           "        <Mirror ID=\"2\"><Slices>\n"
           "          <Slice ID=\"1\"><IndexFilesPath value=\"" + folder + "Slices/C\"/></Slice>\n"
           "        </Slices></Mirror>\n"
           "      </Mirrors>\n"
           "      <FixedResults><FixedResult ID=\"1\"><Name value=\"pinned\"/></FixedResult></FixedResults>\n"
           "    </PhysicalIndex>\n"
           "    <PhysicalIndex ID=\"2\"><Name value=\"Other\"/></PhysicalIndex>\n"
           "  </PhysicalIndexes>\n"
           "</Config>\n";
}

// The text gives no cause, so refusals for different reasons read alike; only the file and the
// version tell them apart.
std::string Refusal(const std::string& fileRead, const std::string& version)
{
    // `version` is the one the file declares, or "20030620-01" when there is no file to read it
    // from.
    return "Cannot convert the configuration file \"" + fileRead + "\" from version \"" + version +
           "\" to version \"20040126-1\". The file is either not found or invalid.";
}

class ConversionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Capitals in both folders: a case-sensitive file system keeps them.
        m_Source = m_Folder.File("Old Kyto") + "/";
        // Neither "New" nor "New/Kyto" is made here, so a successful conversion has to create both
        // levels, and a refused one can be recognised by their absence.
        m_Destination = m_Folder.File("New/Kyto") + "/";
        ASSERT_EQ(::mkdir(m_Source.c_str(), 0755), 0);
        // Of the source's subfolders only Config is made. Index, Slices and the others exist just
        // as texts in the configuration, so the conversion is tested on rewriting paths, not on
        // moving files.
        ASSERT_EQ(::mkdir((m_Source + "Config").c_str(), 0755), 0);
    }

    std::string FileRead() const { return m_Source + "Config/last.cfg"; }
    void WriteSource(const std::string& text) const { Vorsk::Testing::WriteFile(FileRead(), text); }
    std::string ConvertError(const std::string& source, const std::string& destination) const
    {
        // Turns the outcome into a text, so that an unexpected success shows up as "converted" in
        // the failed comparison. An exception of another type is not caught here and fails the
        // test by itself.
        try {
            ConvertConfiguration(source, destination);
        } catch (const Vorsk::BaseException& error) {
            return error.WhatUtf8();
        }
        return "converted";
    }
    // Looks at the upper folder "New", so a destination that was only partly created counts as
    // existing too.
    bool DestinationExists() const { return ::access(m_Folder.File("New").c_str(), F_OK) == 0; }

    Vorsk::Testing::ScratchDirectory m_Folder;
    std::string m_Source;
    std::string m_Destination;
};

// The steps share one source file and depend on their order: the first needs it to be absent, and
// each later one writes the configuration it wants refused.
TEST_F(ConversionTest, RefusalsLeaveTheDestinationAlone)
{
    // No configuration file.
    EXPECT_EQ(ConvertError(m_Source, m_Destination), Refusal(FileRead(), "20030620-01"));

    WriteSource(OldConfiguration("20030620-01", m_Source, m_Source + "Logs"));
    // The same folder, with or without its final "/".
    EXPECT_EQ(ConvertError(m_Source, m_Source), Refusal(FileRead(), "20030620-01"));
    // The source is given without its "/", yet the expected message holds the path with it, so the
    // separator has to be supplied before the file name is joined.
    EXPECT_EQ(ConvertError(m_Source.substr(0, m_Source.size() - 1), m_Source), Refusal(FileRead(), "20030620-01"));

    // A configuration of the current version already.
    WriteSource(OldConfiguration("20040126-1", m_Source, m_Source + "Logs"));
    // Here the message carries the same version twice, because the first one is taken from the
    // file.
    EXPECT_EQ(ConvertError(m_Source, m_Destination), Refusal(FileRead(), "20040126-1"));

    // Folders outside the source folder: elsewhere, or holding the source
    // folder's text further on; another letter case is another folder.
    std::string lower = m_Source;
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF, which a plain char can hold for non-ASCII bytes in the path.
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Only the log folder is wrong in each case, so one folder outside is enough to refuse the
    // whole file. With a source of "/tmp/x/Old Kyto/", the second text is "/var/log/tmp/x/Old
    // Kyto/": it contains the source at position 8, so a search anywhere in the text would wrongly
    // accept it where a comparison at the start does not.
    for (const std::string& logs : {m_Folder.File("Logs"), "/var/log" + m_Source, lower + "Logs"}) {
        WriteSource(OldConfiguration("20030620-01", m_Source, logs));
        EXPECT_EQ(ConvertError(m_Source, m_Destination), Refusal(FileRead(), "20030620-01")) << logs;
    }
    // One check covers all the refusals above that were given the destination, since a folder left
    // by any of them would still be there.
    EXPECT_FALSE(DestinationExists());

    // A configuration without its Global section.
    WriteSource("<?xml version=\"1.0\"?>\n<Config Name=\"Kyto\" version=\"20030620-01\"><PhysicalIndexes/></Config>\n");
    // The version is readable although the section is missing, so it appears in the message as
    // usual.
    EXPECT_EQ(ConvertError(m_Source, m_Destination), Refusal(FileRead(), "20030620-01"));
    EXPECT_FALSE(DestinationExists());
}

TEST_F(ConversionTest, AConversionMovesEveryFolderAndWritesBothFiles)
{
    // The log folder lies two levels down, which shows that everything after the source folder's
    // text is kept.
    WriteSource(OldConfiguration("20030620-01", m_Source, m_Source + "Logs/System"));
    // The destination given without its final "/".
    ConvertConfiguration(m_Source, m_Destination.substr(0, m_Destination.size() - 1));

    const std::string last = m_Destination + "Config/last.cfg";
    const std::string current = m_Destination + "Config/current.cfg";
    ASSERT_EQ(::access(last.c_str(), F_OK), 0);
    // Equal bytes let the checks below read last.cfg alone and still hold for current.cfg.
    EXPECT_EQ(Vorsk::Testing::ReadFile(current), Vorsk::Testing::ReadFile(last));

    const VorskConfig::XMLConfigFilePtr converted(new VorskConfig::XMLConfigFile(last, std::string()));
    EXPECT_EQ(converted->GetVersion(), u"20040126-1");
    const auto global = converted->GetSection(CH::SECTION_GLOBAL);
    const std::string moved = m_Destination;
    EXPECT_EQ(global->GetValue(CH::INDEX_FILES_PATH_NAME)->AsString(), moved + "Index");
    EXPECT_EQ(global->GetValue(CH::LOG_FILES_PATH_NAME)->AsString(), moved + "Logs/System");
    EXPECT_EQ(global->GetValue(CH::CONVERTER_FILES_PATH)->AsString(), moved + "Converter");
    EXPECT_EQ(global->GetValue(CH::CRAWLER_FILES_PATH)->AsString(), moved + "Crawler/Files");
    // The old value was the source folder without its final "/", so a match on the text with the
    // "/" would miss it. It must become the destination, again without the "/".
    EXPECT_EQ(global->GetValue(CH::CACHE_FILES_PATH_NAME)->AsString(), moved.substr(0, moved.size() - 1));
    // A value that is not a folder passes through unchanged.
    EXPECT_EQ(global->GetValue(u"MaximumResults")->AsString(), "200");
    EXPECT_TRUE(global->SectionExists(CH::SECTION_TYPE_CUSTOMCONVERTERS));

    // Items of a sequence are addressed by their ID: "1/Mirrors/2/Slices/1" is slice 1 of mirror 2
    // in physical index 1.
    const auto slice = [&](const std::string& path) {
        return converted->GetSection(Platform::WidenUtf8("/Kyto/PhysicalIndexes/" + path))
            ->GetValue(CH::INDEX_FILES_PATH_NAME)
            ->AsString();
    };
    EXPECT_EQ(slice("1/Mirrors/1/Slices/1"), moved + "Slices/A");
    EXPECT_EQ(slice("1/Mirrors/1/Slices/2"), moved + "Slices/B");
    // This slice has the same ID as the first one of mirror 1 but another folder, so mixing up the
    // mirrors would show.
    EXPECT_EQ(slice("1/Mirrors/2/Slices/1"), moved + "Slices/C");
    // Index 1 had a pinned result and index 2 had no such section at all; both must end with the
    // section present and empty.
    for (const char16_t* index : {u"/Kyto/PhysicalIndexes/1", u"/Kyto/PhysicalIndexes/2"}) {
        const auto section = converted->GetSection(index);
        ASSERT_TRUE(section->SectionExists(CH::SECTION_TYPE_FIXEDRESULTS)) << Platform::NarrowToUtf8(index);
        const auto pinned = section->GetSection(CH::SECTION_TYPE_FIXEDRESULTS);
        EXPECT_TRUE(pinned->Subsections().empty());
        EXPECT_TRUE(pinned->Values().empty());
    }
    // Plain sections, not items of a sequence; the old pinned result is gone.
    std::string text;
    // The file is read as raw bytes in two-byte units, low byte first, so a plain search for a tag
    // would fail on the zero bytes between its letters.
    const std::string bytes = Vorsk::Testing::ReadFile(last);
    // Starts at 2 to skip the byte order mark, and the bound drops an odd last byte. The pair 3C
    // 00 gives "<", while 3C 04 gives "?" because its high byte is not zero.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
        text.push_back(bytes[i + 1] == 0 ? bytes[i] : '?');
    // The ">" right after the name is what proves a plain section: a tag with an ID attribute, or
    // a self-closing one, would not match.
    EXPECT_NE(text.find("<CustomConverters>"), std::string::npos) << text;
    EXPECT_NE(text.find("<FixedResults>"), std::string::npos) << text;
    EXPECT_EQ(text.find("pinned"), std::string::npos) << text;

    // The source is left as it was.
    EXPECT_NE(Vorsk::Testing::ReadFile(FileRead()).find("version=\"20030620-01\""), std::string::npos);
}

} // namespace KytoServiceNS::Testing
