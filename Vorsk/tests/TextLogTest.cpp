/*
 * Tests the text logs from an entry to the lines or bytes it leaves behind. A test builds a sink,
 * names its columns with AddField, adds a dated entry through AddDated and ends it with Close or
 * Cancel; it then checks the lines kept by LinesLog, or the bytes of a file in a scratch folder.
 * The header counts for six lines before an entry's own line, and most line counts and indexes
 * below rest on that. Dates and header zones depend on the process-wide time zone, so the fixtures
 * set it before a test body runs. The second fixture covers the log that splits its entries into
 * one file per local day.
 */
#include "TimeZone.h"

#include <VorskCore/VorskCoreExceptions.h>
#include <VorskCore/VorskLogEntry.h>
#include <VorskCore/VorskLogToDatedFile.h>
#include <VorskCore/VorskLogToFile.h>
#include <VorskCore/VorskLogToStream.h>
#include <VorskCore/VorskLogToVoid.h>
#include <VorskCore/VorskUtilities.h>

#include "VorskPausedChild.h"
#include "VorskTestSupport.h"

#include <Platform/Utf8.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <unistd.h>

namespace {

using namespace Vorsk;
using namespace Vorsk::Testing;

using Entry = SmartPtr<LogEntryCallInterface>;
using Sink = SmartPtr<LogCallInterface>;

// 2004-10-15 13:45:10 UTC.
constexpr std::int32_t OCT_15_2004_134510_UTC = 1097847910;

// A text log that keeps its lines.
class LinesLog : public BaseLog {
public:
    // With the default false, a line is written when an entry closes; true asks BaseLog for a line
    // at adding and at field changes as well.
    explicit LinesLog(bool everyChange = false) : BaseLog(everyChange) {}
    std::vector<std::string> lines;

protected:
    // The hook through which BaseLog hands over finished lines, header lines as well as entry
    // lines. They arrive without a line ending, so the tests compare bare text.
    void vOutputLine(const std::u16string& line, const SmartPtr<LogEntryCallInterface>&) override
    {
        lines.push_back(Utf8(line));
    }
};

// An unbound entry dated `seconds`, then bound to `log` (which adds it).
Entry AddDated(const Sink& log, std::int32_t seconds, const std::u16string& comment = u"",
               LogEntryCallInterface::EntrySeverities severity = LogEntryCallInterface::NORMAL)
{
    // The entry starts with a null sink so that its date can be set first. A log that writes on
    // every change puts out a line as soon as SetLog adds the entry, and that line must already
    // carry the fixed date.
    Entry entry(new LogEntry(Sink(), comment, severity));
    entry->SetDateTime(DateTime(seconds));
    entry->SetLog(log);
    return entry;
}

// Builds the six header lines in the order a log writes them: index 0 is the version, 1 the
// server, 2 the log type, 3 the time zone, 4 the date and 5 the fields. Tests index into the kept
// lines by these positions.
std::vector<std::string> Header(const std::string& version, const std::string& server, const std::string& type,
                                const std::string& zone, const std::string& date, const std::string& fields)
{
    return {"#Version: " + version, "#Server: " + server, "#LogType: " + type,
            "#TimeZone: " + zone,   "#Date: " + date,     "#Fields: " + fields};
}

class TextLogTest : public ::testing::Test {
protected:
    // The zone is a setting of the whole process, so it is set again before each test; a test that
    // switches to Paris or New York leaves no trace in the next one.
    void SetUp() override { UseTimeZone(ZONE_UTC); }
};

TEST_F(TextLogTest, WorkedExampleFileIsReproducedByteForByte)
{
    ScratchDirectory folder;
    const std::string path = folder.File("System.log");
    // Taken before the log exists and matched by a second reading after it is gone, so the
    // header's date must lie between the two.
    const DateTime before = DateTime::GetCurrentDateTime();
    {
        // The block ends the lives of the entry and the log before the file is read back.
        SmartPtr<LogToFile> log(new LogToFile(path));
        log->SetVersion(u"1.0");
        log->SetServer(u"SRV01");
        log->SetLogType(u"System");
        log->SetGMT(true);
        for (const char16_t* field : {u"date", u"time", u"severity", u"comment", u"source"})
            log->AddField(field);
        // The comment contains the column separator on purpose: "Disk|full" must come out as
        // "Disk!full", or a reader would count one column too many.
        const Entry entry = AddDated(Sink(log), OCT_15_2004_134510_UTC, u"Disk|full", LogEntryCallInterface::WARNING);
        entry->SetField(u"source", u"crawler");
        // This log writes an entry when it closes, so the source field set after adding still
        // reaches the line.
        entry->Close();
    }
    const DateTime after = DateTime::GetCurrentDateTime();
    const std::string bytes = ReadFile(path);

    // The header's date is the moment it was written.
    const std::size_t dateLine = bytes.find("#Date: ");
    ASSERT_NE(dateLine, std::string::npos);
    // "#Date: " is 7 characters long and a date such as "2004-10-15 13:45:10" takes 19.
    const std::string written = bytes.substr(dateLine + 7, 19);
    // The clock may pass to the next second while the log works, so the header may match either
    // reading.
    EXPECT_TRUE(written == before.AsStringUTC("%Y-%m-%d %H:%M:%S") || written == after.AsStringUTC("%Y-%m-%d %H:%M:%S"))
        << written;
    // The written date is put into the expected text, since it can't be known beforehand; the
    // remaining bytes are fixed, including the "|" after the last column and the CR LF line ends.
    const std::string expected = "#Version: 1.0\r\n"
                                 "#Server: SRV01\r\n"
                                 "#LogType: System\r\n"
                                 "#TimeZone: +00:00\r\n"
                                 "#Date: " + written + "\r\n"
                                 "#Fields: date|time|severity|comment|source\r\n"
                                 "2004-10-15|13:45:10|WARNING|Disk!full|crawler|\r\n";
    EXPECT_EQ(bytes, expected);
}

TEST_F(TextLogTest, ClosedEntriesAreWrittenOnceWithTheHeaderBeforeTheFirst)
{
    SmartPtr<LinesLog> log(new LinesLog);
    for (const char16_t* field : {u"date", u"severity", u"comment"})
        log->AddField(field);
    AddDated(Sink(log), OCT_15_2004_134510_UTC, u"ok")->Close();
    // Six header lines and one entry line; the header waited for the first entry to be written.
    ASSERT_EQ(log->lines.size(), 7u);
    EXPECT_EQ(log->lines[5], "#Fields: date|severity|comment");
    EXPECT_EQ(log->lines[6], "2004-10-15|NORMAL|ok|");
    // A second entry writes only its line; a cancelled one writes nothing.
    AddDated(Sink(log), OCT_15_2004_134510_UTC, u"two", LogEntryCallInterface::FATAL)->Close();
    AddDated(Sink(log), OCT_15_2004_134510_UTC, u"never")->Cancel();
    // The header is expected once, followed by two entries. Its date is copied from the line under
    // test, after the 7 characters of "#Date: ", so the date itself isn't checked here.
    EXPECT_EQ(log->lines, ([&] {
                  auto lines = Header("", "", "", "+00:00", log->lines[4].substr(7), "date|severity|comment");
                  lines.push_back("2004-10-15|NORMAL|ok|");
                  lines.push_back("2004-10-15|FATAL|two|");
                  return lines;
              }()));
}

// Counts lines through an entry's life: 7 after adding (six header lines and the entry), 8 after
// SetField, 9 after the entry is added a second time.
TEST_F(TextLogTest, EveryChangeLogWritesAtAddingAndAtEachFieldChange)
{
    SmartPtr<LinesLog> log(new LinesLog(true));
    log->AddField(u"comment");
    log->AddField(u"n");
    const Entry entry = AddDated(Sink(log), OCT_15_2004_134510_UTC, u"start");
    EXPECT_EQ(log->lines.size(), 7u);
    entry->SetField(u"n", u"1");
    EXPECT_EQ(log->lines.back(), "start|1|");
    // Severity, progress, duration and closing add no line of their own in this mode, and neither
    // does the cancelling below; the final count of 9 would show it.
    entry->SetSeverity(LogEntryCallInterface::ERROR);
    entry->SetProgress(0.5);
    entry->SetDuration(1.0);
    entry->Close();
    entry->SetLog(Sink(log)); // added again: one more line
    entry->Cancel();
    EXPECT_EQ(log->lines.size(), 9u);
}

TEST_F(TextLogTest, ColumnsOfEveryKind)
{
    SmartPtr<LinesLog> log(new LinesLog);
    struct Case {
        std::vector<std::u16string> fields;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*fill)(LogEntryCallInterface&);
        const char* line;
    };
    // Durations show six significant digits, so 1234567 becomes 1.23457e+06 while 86400 stays
    // whole. An unknown field or a severity without a name leaves its column empty, but keeps the
    // "|". In the last row %n% is first replaced by the field's text "3|4", and the separator is
    // exchanged afterwards, giving "3!4 items".
    const Case cases[] = {
        // An empty field list writes the comment alone, its "|" kept.
        {{}, [](LogEntryCallInterface& e) { e.SetComment(u"a|b"); }, "a|b"},
        {{u"comment", u"comment"}, [](LogEntryCallInterface& e) { e.SetComment(u"50|50 done"); }, "50!50 done|50!50 done|"},
        {{u"x", u"comment"}, [](LogEntryCallInterface& e) { e.SetComment(u"c"); }, "|c|"},
        {{u"duration"}, [](LogEntryCallInterface& e) { e.SetDuration(0.015); }, "0.015|"},
        {{u"duration"}, [](LogEntryCallInterface& e) { e.SetDuration(2.0); }, "2|"},
        {{u"duration"}, [](LogEntryCallInterface& e) { e.SetDuration(1234567.0); }, "1.23457e+06|"},
        {{u"duration"}, [](LogEntryCallInterface& e) { e.SetDuration(86400.0); }, "86400|"},
        {{u"severity"}, [](LogEntryCallInterface& e) { e.SetSeverity(LogEntryCallInterface::IMPORTANT); }, "IMPORTANT|"},
        {{u"severity"}, [](LogEntryCallInterface& e) { e.SetSeverity(LogEntryCallInterface::EntrySeverities(5)); }, "|"},
        {{u"time", u"date"}, [](LogEntryCallInterface&) {}, "13:45:10|2004-10-15|"},
        {{u"comment"}, [](LogEntryCallInterface& e) { e.SetComment(u"%n% items"); e.SetField(u"n", u"3|4"); }, "3!4 items|"},
    };
    for (const Case& c : cases) {
        // One log serves the whole table. Changing its fields makes a new header pending, so the
        // total grows by more than one line per case and just the last line is compared.
        log->RemoveAllFields();
        for (const auto& field : c.fields)
            log->AddField(field);
        const Entry entry = AddDated(Sink(log), OCT_15_2004_134510_UTC);
        // Filling the entry after it was added works because this log reads the values at Close.
        c.fill(*entry);
        entry->Close();
        EXPECT_EQ(log->lines.back(), c.line);
    }
}

// A log line is one record, so text from outside must not be able to begin a new one. Line breaks,
// tabs, escape and similar characters turn into a space each: "a\r\n#Fields" becomes "a", two
// spaces and "#Fields".
TEST_F(TextLogTest, ControlCharactersCannotStartALine)
{
    SmartPtr<LinesLog> log(new LinesLog);
    log->SetServer(u"SRV\n#Fields: forged");
    log->AddField(u"comment");
    log->AddField(u"query");
    // U+2028 and 0x85 count as line breaks in some readers, so they are replaced like CR and LF;
    // the "|" between x and y becomes "!".
    const Entry entry = AddDated(Sink(log), OCT_15_2004_134510_UTC, u"a\r\n#Fields: x|y\u2028z\x85!");
    entry->SetField(u"query", u"q\tr\x1b[2J\x7f");
    entry->Close();
    // Header values go through the same cleaning, so a forged fields line stays inside the server
    // line.
    EXPECT_EQ(log->lines[1], "#Server: SRV #Fields: forged");
    EXPECT_EQ(log->lines.back(), "a  #Fields: x!y z !|q r [2J |");
    // Goes over header and entry lines alike, in case a control character slips through in a line
    // not compared above.
    for (const std::string& line : log->lines)
        EXPECT_EQ(line.find_first_of("\r\n\t\x1b\x7f"), std::string::npos) << line;

    // Without fields the comment alone is cleaned too.
    log->RemoveAllFields();
    // An empty field list takes another path, where "|" is kept, so the cleaning of control
    // characters is checked there separately.
    AddDated(Sink(log), OCT_15_2004_134510_UTC, u"one\ntwo")->Close();
    EXPECT_EQ(log->lines.back(), "one two");
}

TEST_F(TextLogTest, AHeaderIsWrittenAgainAfterAnySettingChanges)
{
    SmartPtr<LinesLog> log(new LinesLog);
    log->AddField(u"comment");
    AddDated(Sink(log), OCT_15_2004_134510_UTC, u"1")->Close();
    log->SetServer(u"SRV02");
    AddDated(Sink(log), OCT_15_2004_134510_UTC, u"2")->Close();
    // Two rounds of six header lines and one entry. The second header starts at index 7, which
    // puts its server line at index 8.
    ASSERT_EQ(log->lines.size(), 14u);
    EXPECT_EQ(log->lines[8], "#Server: SRV02");
    // Removing a name that is not listed still makes the header pending.
    log->RemoveField(u"absent");
    AddDated(Sink(log), OCT_15_2004_134510_UTC, u"3")->Close();
    EXPECT_EQ(log->lines.size(), 21u);
    // Fields: duplicates kept, RemoveField takes the first.
    log->AddField(u"x");
    // The list is now comment, x, comment. Removing the first match leaves x, comment, which is
    // the order the next header must show.
    log->AddField(u"comment");
    log->RemoveField(u"comment");
    EXPECT_TRUE(log->HasField(u"comment"));
    // Field names are compared with their case.
    EXPECT_FALSE(log->HasField(u"Comment"));
    AddDated(Sink(log), OCT_15_2004_134510_UTC, u"4")->Close();
    // The entry's line is last, so the fields line of its header stands second from the end.
    EXPECT_EQ(log->lines[log->lines.size() - 2], "#Fields: x|comment");
    // An empty list: the fields line is the prefix alone.
    log->RemoveAllFields();
    AddDated(Sink(log), OCT_15_2004_134510_UTC, u"5")->Close();
    EXPECT_EQ(log->lines[log->lines.size() - 2], "#Fields: ");
    // Seven from the end is the first line of the latest header, here with an empty version.
    EXPECT_EQ(log->lines[log->lines.size() - 7], "#Version: ");
}

// The sign is that of the bias, UTC minus local time, so zones east of Greenwich show a minus:
// Paris is one hour ahead and gives -01:00. The entry's date falls in Paris summer time, yet the
// header keeps the standard bias.
TEST_F(TextLogTest, TimeZoneHeaderIsTheStandardBias)
{
    const std::pair<const char*, const char*> cases[] = {
        {ZONE_UTC, "+00:00"},
        {ZONE_PARIS, "-01:00"},    // bias -60; summer time is not included
        {ZONE_NEW_YORK, "+05:00"}, // bias 300
        {"IST-5:30", "-05:30"},    // bias -330
        {"NST3:30", "+03:30"},     // bias 210
    };
    for (const auto& [zone, text] : cases) {
        // The zone must be in force before the log writes its header, so it is switched before the
        // log is built.
        UseTimeZone(zone);
        for (const bool gmt : {false, true}) {
            SmartPtr<LinesLog> log(new LinesLog);
            log->SetGMT(gmt);
            AddDated(Sink(log), OCT_15_2004_134510_UTC)->Close();
            // With GMT set the header shows +00:00 whatever the zone; index 3 is the time zone
            // line.
            EXPECT_EQ(log->lines[3], std::string("#TimeZone: ") + (gmt ? "+00:00" : text)) << zone;
        }
    }
}

TEST_F(TextLogTest, LocalTimeUnlessGmt)
{
    UseTimeZone(ZONE_PARIS);
    SmartPtr<LinesLog> log(new LinesLog);
    log->AddField(u"date");
    log->AddField(u"time");
    AddDated(Sink(log), OCT_15_2004_134510_UTC)->Close();
    // Paris still has summer time on 15 October, so 13:45:10 UTC is written as 15:45:10.
    EXPECT_EQ(log->lines.back(), "2004-10-15|15:45:10|");
    // The switch applies to entries written from now on; the same moment then shows its UTC time.
    log->SetGMT(true);
    AddDated(Sink(log), OCT_15_2004_134510_UTC)->Close();
    EXPECT_EQ(log->lines.back(), "2004-10-15|13:45:10|");
}

TEST_F(TextLogTest, StreamAndVoidLogs)
{
    // Declared before the log, so the stream outlives the log that writes to it.
    std::basic_ostringstream<char16_t> stream;
    SmartPtr<LogToStream> log(new LogToStream(stream));
    log->AddField(u"comment");
    AddDated(Sink(log), OCT_15_2004_134510_UTC, u"é")->Close();
    const std::string text = Utf8(stream.str());
    // Six header lines and one entry, each ended by a plain LF rather than the CR LF of the file
    // logs.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 7);
    EXPECT_TRUE(text.ends_with("\n#Fields: comment\né|\n")) << text;

    // The void log has no output to compare; it passes by accepting the same calls without an
    // exception.
    SmartPtr<LogToVoid> none(new LogToVoid);
    none->AddField(u"comment");
    none->AddEntry(u"nothing", LogEntryCallInterface::NORMAL);
    AddDated(Sink(none), OCT_15_2004_134510_UTC)->Cancel();
}

// ---- One file ------------------------------------------------------------------

TEST_F(TextLogTest, FileIsWindows1252WithCrLfAndAppended)
{
    ScratchDirectory folder;
    const std::string path = folder.File("a.log");
    // The log is released at the end of each round, which frees the file so that the second round
    // can open it and append.
    for (int run = 0; run < 2; ++run) {
        SmartPtr<LogToFile> log(new LogToFile(path));
        log->AddField(u"comment");
        AddDated(Sink(log), OCT_15_2004_134510_UTC, u"a")->Close();
        AddDated(Sink(log), OCT_15_2004_134510_UTC, u"é€\u4e2d")->Close();
    }
    const std::string bytes = ReadFile(path);
    EXPECT_TRUE(bytes.starts_with("#Version: \r\n")) << Hex(bytes.substr(0, 8)); // no byte-order mark
    // The accented letter is E9 and the euro sign 80 in Windows-1252. U+4E2D has no place in that
    // code page and becomes a space, 20. Then follow the separator 7C and the line end 0D 0A.
    const std::string lines = "a|\r\n" + Bytes({0xE9, 0x80, 0x20, 0x7C, 0x0D, 0x0A});
    const std::size_t first = bytes.find(lines);
    ASSERT_NE(first, std::string::npos) << Hex(bytes);
    // The second run wrote its own header under the first run's lines.
    const std::size_t second = bytes.find("#Version: ", first);
    ASSERT_NE(second, std::string::npos);
    // The offset found in the tail, plus the tail's start and the length of the lines, must equal
    // the file size: nothing follows the second run's entries.
    EXPECT_EQ(bytes.substr(second).find(lines) + second + lines.size(), bytes.size());
}

TEST_F(TextLogTest, FileThatCannotBeOpenedThrowsWithItsName)
{
    ScratchDirectory folder;
    // The parent folder doesn't exist, so opening fails with ENOENT already in the constructor.
    const std::string path = folder.File("missing/a.log");
    try {
        LogToFile log(path);
        FAIL() << "no exception";
    } catch (const LogException& e) {
        // The message is the path, " : " and the system's text for the error code.
        EXPECT_EQ(e.WhatUtf8(), path + " : " + Utf8(GetLastErrorMessage(ENOENT)));
    }
}

TEST_F(TextLogTest, OneWriterPerFileWhileReadersMayRead)
{
    ScratchDirectory folder;
    const std::string path = folder.File("a.log");
    SmartPtr<LogToFile> log(new LogToFile(path));
    // The first log holds the file from its construction, before it has written anything, so a
    // second writer is refused at once.
    EXPECT_THROW(LogToFile second(path), LogException);
    log->AddEntry(u"x", LogEntryCallInterface::NORMAL);
    // The log is still open here: the lock doesn't stop a plain read, and what AddEntry wrote has
    // already reached the file.
    EXPECT_FALSE(ReadFile(path).empty());
    // Assigning an empty pointer drops the last reference and so ends the log.
    log = SmartPtr<LogToFile>();
    // Closing the log frees the file for the next writer.
    LogToFile next(path);
}

// A process started while a log is open holds a copy of its descriptor
// until it runs its program: the log's end lets the lock go all the same,
// so the next log on the file opens.
TEST_F(TextLogTest, TheNextLogOpensWhileAStartedProcessHoldsTheDescriptor)
{
    ScratchDirectory folder;
    const std::string path = folder.File("a.log");
    SmartPtr<LogToFile> log(new LogToFile(path));
    // Must come after the log is opened, or the child would hold no copy of the descriptor. It
    // lives until the end of the test, so the copy is still there when the next log opens.
    const Vorsk::Testing::PausedChild child;
    ASSERT_TRUE(child.Forked());
    log = SmartPtr<LogToFile>();
    EXPECT_NO_THROW(LogToFile next(path));
}

TEST_F(TextLogTest, FailedWritesAreReported)
{
    // /dev/full accepts being opened but fails writes with ENOSPC. Systems without it skip the
    // test.
    if (::access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    SmartPtr<LogToFile> log(new LogToFile("/dev/full"));
    try {
        // Opening succeeded above, so the exception comes from writing the entry; a log that
        // dropped the error would reach FAIL.
        log->AddEntry(u"lost", LogEntryCallInterface::NORMAL);
        FAIL() << "no exception";
    } catch (const LogException& e) {
        EXPECT_EQ(e.WhatUtf8(), "/dev/full : " + Utf8(GetLastErrorMessage(ENOSPC)));
    }
}

// ---- One file per day --------------------------------------------------------------

class DatedLogTest : public ::testing::Test {
protected:
    // 15 October 2004 23:59:59 and 16 October 00:00:01, Paris summer time.
    static constexpr std::int32_t LATE_15TH = 1097877599;
    // In UTC the two moments are 21:59:59 and 22:00:01 on the same day, so a log that split its
    // files by UTC would put both into one file and fail these tests.
    static constexpr std::int32_t EARLY_16TH = 1097877601;

    void SetUp() override { UseTimeZone(ZONE_PARIS); }

    // A log with two columns, so its lines look like "23:59:59|late|". Its base name ends in .log,
    // and the date goes before that ending.
    SmartPtr<LogToDatedFile> NewLog()
    {
        SmartPtr<LogToDatedFile> log(new LogToDatedFile(m_Folder.File("Queries.log")));
        log->AddField(u"time");
        log->AddField(u"comment");
        return log;
    }
    // The day goes into the name as it is, so it needs two digits. A day without a file reads as
    // empty text.
    std::string Day(int day) const { return ReadFile(m_Folder.File("Queries_2004-10-" + std::to_string(day) + ".log")); }
    // Whether a day file is still held by a writer.
    bool Held(int day) const
    {
        // A file has one writer at a time, so a second log on it opens just when the dated log has
        // let go. Opening creates a missing file, so ask for days whose file exists, or the count
        // of files changes.
        try {
            LogToFile probe(m_Folder.File("Queries_2004-10-" + std::to_string(day) + ".log"));
            return false;
        } catch (const LogException&) {
            return true;
        }
    }

    // The framework builds a new fixture for each test, so a test starts with an empty folder.
    ScratchDirectory m_Folder;
};

TEST_F(DatedLogTest, FilesRollOverAtLocalMidnight)
{
    SmartPtr<LogToDatedFile> log = NewLog();
    EXPECT_EQ(log->MakeFileNameAccordingToDate(DateTime(LATE_15TH)), m_Folder.File("Queries_2004-10-15.log"));
    AddDated(Sink(log), LATE_15TH, u"late")->Close();
    // The current day's file stays open after its entry has closed; the first entry of the next
    // day is what closes it.
    EXPECT_TRUE(Held(15));
    AddDated(Sink(log), EARLY_16TH, u"early")->Close();
    EXPECT_FALSE(Held(15));
    EXPECT_TRUE(Held(16));
    EXPECT_TRUE(Day(15).ends_with("#Fields: time|comment\r\n23:59:59|late|\r\n"));
    EXPECT_TRUE(Day(16).starts_with("#Version: "));
    EXPECT_TRUE(Day(16).ends_with("#Fields: time|comment\r\n00:00:01|early|\r\n"));
    // No probe file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_Folder.Path()), {}), 2);
}

TEST_F(DatedLogTest, AnOpenEntryKeepsItsDayOpenUntilItEnds)
{
    SmartPtr<LogToDatedFile> log = NewLog();
    // The reference keeps this entry open while the next one moves the log on to the 16th.
    const Entry late = AddDated(Sink(log), LATE_15TH, u"late");
    AddDated(Sink(log), EARLY_16TH, u"early")->Close();
    EXPECT_TRUE(Held(15));
    // Its date moved meanwhile: the entry still ends in the file of its day.
    late->SetDateTime(DateTime(EARLY_16TH + 86400));
    late->Close();
    // Closing the last open entry of a day that is no longer current releases its file.
    EXPECT_FALSE(Held(15));
    EXPECT_TRUE(Day(15).ends_with("|late|\r\n"));
    EXPECT_EQ(Day(16).find("late"), std::string::npos);
    EXPECT_EQ(Day(17), "");
    // An entry dated before the current day opens its own day again, briefly.
    AddDated(Sink(log), LATE_15TH, u"again")->Close();
    EXPECT_FALSE(Held(15));
    EXPECT_TRUE(Day(15).ends_with("|again|\r\n"));
}

TEST_F(DatedLogTest, EventsOfUnknownEntriesAreIgnored)
{
    SmartPtr<LogToDatedFile> log = NewLog();
    AddDated(Sink(log), LATE_15TH, u"first")->Close();
    // The entry is bound to no log, so the events below are sent by hand. Its date matches the
    // open day file; the log must go by the entries it was given, not by their dates.
    const Entry stranger(new LogEntry(Sink(), u"stranger"));
    stranger->SetDateTime(DateTime(LATE_15TH));
    log->EntryClosed(stranger);
    log->EntryChanged(stranger, LogCallInterface::CHANGE_FIELD);
    log->EntryCancelled(stranger);
    EXPECT_EQ(Day(15).find("stranger"), std::string::npos);
}

TEST_F(DatedLogTest, SettingsAreATemplateForNewDays)
{
    SmartPtr<LogToDatedFile> log = NewLog();
    log->SetServer(u"SRV01");
    AddDated(Sink(log), LATE_15TH, u"a")->Close();
    // The file of the 15th is already open and keeps its settings; the new server name waits for
    // the next day file.
    log->SetServer(u"SRV02");
    AddDated(Sink(log), LATE_15TH, u"b")->Close();
    AddDated(Sink(log), EARLY_16TH, u"c")->Close();
    const std::string fifteenth = Day(15);
    EXPECT_NE(fifteenth.find("#Server: SRV01\r\n"), std::string::npos);
    EXPECT_EQ(fifteenth.find("SRV02"), std::string::npos);
    // The two entries follow one another directly, which shows that the change didn't write a
    // second header into the open file.
    EXPECT_TRUE(fifteenth.ends_with("|a|\r\n23:59:59|b|\r\n"));
    EXPECT_NE(Day(16).find("#Server: SRV02\r\n"), std::string::npos);
}

TEST_F(DatedLogTest, NamesAndFolderChecks)
{
    SmartPtr<LogToDatedFile> bare(new LogToDatedFile(m_Folder.File("Queries")));
    EXPECT_EQ(bare->MakeFileNameAccordingToDate(DateTime(LATE_15TH)), m_Folder.File("Queries_2004-10-15"));
    // The folder must exist before the log is built, because the constructor tries it with a probe
    // file.
    std::filesystem::create_directory(m_Folder.File("v1.2"));
    SmartPtr<LogToDatedFile> dotted(new LogToDatedFile(m_Folder.File("v1.2/Q")));
    // The dot in "v1.2" belongs to a folder, so it doesn't count as the start of an extension and
    // the date goes to the end of the name.
    EXPECT_EQ(dotted->MakeFileNameAccordingToDate(DateTime(LATE_15TH)), m_Folder.File("v1.2/Q_2004-10-15"));

    const std::string missing = m_Folder.File("missing/Queries.log");
    try {
        LogToDatedFile log(missing);
        FAIL() << "no exception";
    } catch (const LogException& e) {
        // The probe is named after today (whichever day it was at that moment).
        EXPECT_TRUE(e.WhatUtf8().ends_with(".log.tmp : " + Utf8(GetLastErrorMessage(ENOENT)))) << e.WhatUtf8();
        // Just the start and the end of the probe's name are compared, leaving out the day between
        // them.
        EXPECT_TRUE(e.WhatUtf8().starts_with(m_Folder.File("missing/Queries_"))) << e.WhatUtf8();
    }
}

} // namespace
