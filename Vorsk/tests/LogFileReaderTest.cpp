/*
 * Writes log files into a scratch folder, some as literal text and some through the file sinks,
 * and reads them back through a reader limited to a time range. Each test loops over HasNext and
 * ReadNext and compares the entries with what was written. The last argument of the reader selects
 * dated mode, in which the files of single days are read as well as the undated one. Dates in the
 * files are local times, so the time zone is fixed before each test.
 */
#include "TimeZone.h"

#include <VorskCore/VorskLogEntry.h>
#include <VorskCore/VorskLogFileReader.h>
#include <VorskCore/VorskLogToDatedFile.h>
#include <VorskCore/VorskLogToFile.h>

#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace Vorsk;
using namespace Vorsk::Testing;

using Entry = SmartPtr<LogEntryCallInterface>;
using Sink = SmartPtr<LogCallInterface>;

// Local Paris times of 15 October 2004 (summer time, UTC+2).
constexpr std::int32_t OCT_15_2004_MIDNIGHT = 1097791200;
// Offsets are added to the midnight above: 13 hours, 45 minutes and 10 seconds make 49510, so
// 1097840710 is 13:45:10 local time. Summer time does not end during the days used, so a day is a
// full 86400 seconds.
constexpr std::int32_t ONE_HOUR = 3600;
constexpr std::int32_t ONE_DAY = 86400;

class LogFileReaderTest : public ::testing::Test {
protected:
    // The expected values are fixed numbers of seconds while the files hold local dates, so the
    // two agree only in this zone.
    void SetUp() override { UseTimeZone(ZONE_PARIS); }

    // Reads every entry of the range.
    static std::vector<Entry> ReadAll(LogFileReader& reader)
    {
        std::vector<Entry> entries;
        while (reader.HasNext())
            entries.push_back(reader.ReadNext());
        // Checked for every file read this way: past the last entry the reader returns null and
        // does not throw.
        EXPECT_TRUE(reader.ReadNext().IsNull());
        return entries;
    }
    static std::vector<std::string> Comments(const std::vector<Entry>& entries)
    {
        std::vector<std::string> comments;
        for (const Entry& entry : entries)
            comments.push_back(Utf8(entry->GetComment()));
        return comments;
    }
    std::string Write(const std::string& name, const std::string& text)
    {
        return m_Folder.Create(name, text);
    }

    // As a fixture member it is built anew for each test.
    ScratchDirectory m_Folder;
};

TEST_F(LogFileReaderTest, ReturnsTheEntriesOfTheRangeAsWritten)
{
    const std::string path = m_Folder.File("Queries.log");
    {
        // The block ends the sink and its entries before a reader opens the file.
        SmartPtr<LogToFile> log(new LogToFile(path));
        for (const char16_t* field : {u"date", u"time", u"severity", u"comment"})
            log->AddField(field);
        const std::pair<std::int32_t, LogEntryCallInterface::EntrySeverities> lines[] = {
            {OCT_15_2004_MIDNIGHT + 9 * ONE_HOUR, LogEntryCallInterface::NORMAL},
            {OCT_15_2004_MIDNIGHT + 13 * ONE_HOUR + 45 * 60 + 10, LogEntryCallInterface::WARNING},
            {OCT_15_2004_MIDNIGHT + 17 * ONE_HOUR, LogEntryCallInterface::ERROR},
        };
        for (const auto& [when, severity] : lines) {
            // The severity's number ends the comment, so the entry that comes back shows which
            // line it was: WARNING gives "2".
            Entry entry(new LogEntry(Sink(), u"q!uery|" + std::u16string(1, char16_t(u'0' + severity)), severity));
            // The date is set before the entry is bound, so the sink first sees it with its final
            // time.
            entry->SetDateTime(DateTime(when));
            entry->SetLog(Sink(log));
            entry->Close();
        }
    }
    // From 12:00 to 14:00: of the entries at 9:00, 13:45:10 and 17:00 only the middle one falls
    // inside.
    LogFileReader reader(path, DateTime(OCT_15_2004_MIDNIGHT + 12 * ONE_HOUR), DateTime(OCT_15_2004_MIDNIGHT + 14 * ONE_HOUR),
                         false);
    ASSERT_TRUE(reader.HasNext());
    const Entry entry = reader.ReadNext();
    EXPECT_FALSE(reader.HasNext());
    EXPECT_TRUE(reader.ReadNext().IsNull());
    EXPECT_EQ(Utf8(entry->GetComment()), "q|uery|2"); // a "!" written as it was comes back as "|"
    EXPECT_EQ(entry->GetSeverity(), LogEntryCallInterface::WARNING);
    EXPECT_EQ(entry->GetDateTime(), DateTime(OCT_15_2004_MIDNIGHT + 13 * ONE_HOUR + 45 * 60 + 10));
    EXPECT_TRUE(entry->IsClosed());

    // A range whose from is after its to returns nothing.
    LogFileReader empty(path, DateTime(OCT_15_2004_MIDNIGHT + ONE_DAY), DateTime(OCT_15_2004_MIDNIGHT), false);
    EXPECT_FALSE(empty.HasNext());
}

TEST_F(LogFileReaderTest, ParsesEveryKindOfColumn)
{
    // A second fields line in the middle of the file changes the columns for the lines after it.
    // The samples cover an empty column, one beyond the last name, a line that stops early and a
    // last line without an ending.
    const std::string path = Write("a.log", "#TimeZone: -02:00\r\n"
                                            "#Fields: date|time|severity|comment|source\r\n"
                                            "2004-10-15|13:45:10|WARNING|Disk!full|crawler|\r\n"
                                            "2004-10-15|13:45:11|warning|x||extra|\r\n"
                                            "#Fields: duration time|date|n\r\n"
                                            "1.5e+01|08:00:00|2004-10-16|\xE9|\r\n"
                                            "|08:00:00|2004-10-16\r\n"
                                            "2 |08:00:00|2004-10-16|last");
    LogFileReader reader(path, DateTime::minimum, DateTime::maximum, false);
    const auto entries = ReadAll(reader);
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0]->GetSeverity(), LogEntryCallInterface::WARNING);
    EXPECT_EQ(Utf8(entries[0]->GetComment()), "Disk|full");
    EXPECT_EQ(Utf8(entries[0]->GetField(u"source")), "crawler");
    // The time-zone text does not shift the entries: local time.
    EXPECT_EQ(entries[0]->GetDateTime(), DateTime(OCT_15_2004_MIDNIGHT + 13 * ONE_HOUR + 45 * 60 + 10));
    // Severity names are matched with their case: "warning" is not WARNING and gives the value 5.
    EXPECT_EQ(entries[1]->GetSeverity(), LogEntryCallInterface::EntrySeverities(5));
    EXPECT_EQ(Utf8(entries[1]->GetField(u"source")), "");
    // The second fields line: split at "|" and spaces; Windows-1252 text.
    EXPECT_EQ(entries[2]->GetDuration(), 15.0);
    // Date and time are combined by column name, although the time now comes before the date: one
    // day and eight hours after the first midnight.
    EXPECT_EQ(entries[2]->GetDateTime(), DateTime(OCT_15_2004_MIDNIGHT + ONE_DAY + 8 * ONE_HOUR));
    EXPECT_EQ(Utf8(entries[2]->GetField(u"n")), "é");
    // The duration column of this line is empty, which reads as zero.
    EXPECT_EQ(entries[3]->GetDuration(), 0.0);
    EXPECT_EQ(entries[3]->GetDateTime(), entries[2]->GetDateTime());
    std::vector<std::u16string> names;
    entries[3]->EnumFields(names);
    // The line ends before the column "n", so that field does not exist at all. The comment exists
    // even though these columns do not include it.
    EXPECT_EQ(names, (std::vector<std::u16string>{u"comment"}));
    // The last line has no line feed; the duration is read as atof reads it.
    EXPECT_EQ(entries[4]->GetDuration(), 2.0);
    EXPECT_EQ(Utf8(entries[4]->GetField(u"n")), "last");
}

TEST_F(LogFileReaderTest, LinesBeforeAnyFieldsHeaderGetTheDefaults)
{
    // Only the first line makes an entry. Lines that start with "#" and the empty line are passed
    // over.
    const std::string path = Write("a.log", "orphan|line|\n#Version: 1\n\n#Other\n");
    const DateTime before = DateTime::GetCurrentDateTime();
    // An entry without a date column gets the current time, so a narrow range around now is enough
    // to let it through.
    LogFileReader reader(path, before - 10, before + 10, false);
    const auto entries = ReadAll(reader);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]->GetSeverity(), LogEntryCallInterface::NORMAL);
    EXPECT_EQ(Utf8(entries[0]->GetComment()), "");
    EXPECT_LE(std::abs(entries[0]->GetDateTime() - before), 2);
}

TEST_F(LogFileReaderTest, ABadDateColumnThrowsAndTheReaderGoesOn)
{
    // The second data line has an empty date, which cannot be parsed, between two good lines.
    const std::string path = Write("a.log", "#Fields: date|comment\r\n"
                                            "2004-10-15|one|\r\n"
                                            "|bad|\r\n"
                                            "2004-10-15|two|\r\n");
    LogFileReader reader(path, DateTime::minimum, DateTime::maximum, false);
    Entry first;
    // The first call throws although the first line is good, because the reader looks ahead to the
    // next line before it hands out the current entry. That entry is not lost: the next call
    // returns "one", and the bad line is skipped.
    EXPECT_THROW(first = reader.ReadNext(), DateTimeInvalidException);
    ASSERT_TRUE(reader.HasNext());
    EXPECT_EQ(Utf8(reader.ReadNext()->GetComment()), "one");
    ASSERT_TRUE(reader.HasNext());
    EXPECT_EQ(Utf8(reader.ReadNext()->GetComment()), "two");
    EXPECT_FALSE(reader.HasNext());
}

TEST_F(LogFileReaderTest, DatedModeReadsTheDaysOfTheRangeThenTheUndatedFile)
{
    // Three day files, the undated file, and three whose ending, suffix or base name does not fit
    // and which must be left alone.
    const char* names[] = {"Queries_2004-10-14.log", "Queries_2004-10-15.log", "Queries_2004-10-16.log",
                           "Queries.log", "Queries_old.log", "Queries_2004-10-15.txt", "Other_2004-10-15.log"};
    // Each file holds one line with its own name as the comment, so the results tell which files
    // were read. All lines carry the same date, so the files of the 14th and 16th can only be left
    // out by the date in their names.
    for (const char* name : names)
        Write(name, std::string("#Fields: date|comment\r\n2004-10-15|") + name + "|\r\n");
    // The range runs from 00:00:00 to 23:59:59 of the 15th. The day file comes first and the
    // undated file last.
    LogFileReader reader(m_Folder.File("Queries.log"), DateTime(OCT_15_2004_MIDNIGHT),
                         DateTime(OCT_15_2004_MIDNIGHT + ONE_DAY - 1), true);
    EXPECT_EQ(Comments(ReadAll(reader)), (std::vector<std::string>{"Queries_2004-10-15.log", "Queries.log"}));

    // Without the undated file, the day files are read.
    std::filesystem::remove(m_Folder.File("Queries.log"));
    // From the 14th to midnight of the 17th. The day files come back in the order of their dates,
    // and a day without a file is no error.
    LogFileReader days(m_Folder.File("Queries.log"), DateTime(OCT_15_2004_MIDNIGHT - ONE_DAY),
                       DateTime(OCT_15_2004_MIDNIGHT + 2 * ONE_DAY), true);
    EXPECT_EQ(Comments(ReadAll(days)),
              (std::vector<std::string>{"Queries_2004-10-14.log", "Queries_2004-10-15.log", "Queries_2004-10-16.log"}));
}

TEST_F(LogFileReaderTest, ReadsWhatADatedLogWrote)
{
    const std::string name = m_Folder.File("Queries.log");
    {
        SmartPtr<LogToDatedFile> log(new LogToDatedFile(name));
        for (const char16_t* field : {u"date", u"time", u"severity", u"comment", u"query"})
            log->AddField(field);
        // The times are 23:59:59 on the 14th, 00:00:01 on the 15th and 00:00:00 on the 16th, close
        // to both ends of the day that is read.
        for (const std::int32_t when : {OCT_15_2004_MIDNIGHT - 1, OCT_15_2004_MIDNIGHT + 1, OCT_15_2004_MIDNIGHT + ONE_DAY}) {
            Entry entry(new LogEntry(Sink(), u"at %when%", LogEntryCallInterface::IMPORTANT));
            // "when" is not among the columns of the log, so the reference in the comment must be
            // expanded while writing. It could not be resolved from the file afterwards.
            entry->SetField(u"when", DateTime(when).AsWStringLocal(u"%H:%M:%S"));
            entry->SetField(u"query", u"a|b!\r\nc");
            entry->SetDateTime(DateTime(when));
            entry->SetLog(Sink(log));
            entry->Close();
        }
    }
    LogFileReader reader(name, DateTime(OCT_15_2004_MIDNIGHT), DateTime(OCT_15_2004_MIDNIGHT + ONE_DAY - 1), true);
    const auto entries = ReadAll(reader);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(Utf8(entries[0]->GetComment()), "at 00:00:01");
    // The "|" is written as "!" because it separates columns, and each "!" is read back as "|",
    // including the one that was in the text. The carriage return and the line feed become one
    // space each, which keeps the entry on one line.
    EXPECT_EQ(Utf8(entries[0]->GetField(u"query")), "a|b|  c");
    EXPECT_EQ(entries[0]->GetSeverity(), LogEntryCallInterface::IMPORTANT);
    EXPECT_EQ(entries[0]->GetDateTime(), DateTime(OCT_15_2004_MIDNIGHT + 1));
}

TEST_F(LogFileReaderTest, MissingFilesAreSkipped)
{
    // Here the folder exists but the file does not. Below, the folder is missing as well; in both
    // cases the reader is just empty and does not throw.
    LogFileReader reader(m_Folder.File("none.log"), DateTime::minimum, DateTime::maximum, true);
    EXPECT_FALSE(reader.HasNext());
    LogFileReader elsewhere(m_Folder.File("missing/none.log"), DateTime::minimum, DateTime::maximum, true);
    EXPECT_FALSE(elsewhere.HasNext());
}

} // namespace
