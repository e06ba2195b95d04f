// The instance's logs: the headers and columns of its four dated files,
// the day files, the level filters, where the System log's entries go, the
// Verbose file's lines, and the files' modes.

#include "InstanceTestSupport.h"

#include <Tolvan/LoggingFields.h>

#include <VorskWindows/VorskNTNetwork.h>

#include <VorskCore/VorskLogEntry.h>

#include <Platform/Utf8.h>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

using Tolvan::ConfigHelpers;
using Tolvan::Instance;
using Tolvan::InstanceTesting;
using Tolvan::Testing::RecordingLog;
using Severity = RecordingLog::Severity;
using LogPtr = Vorsk::SmartPtr<Vorsk::LogCallInterface>;

// Five hours east of Greenwich: a local day that is not the UTC day.
constexpr const char* TEST_ZONE = "KYT-5";

// The lines of a text log file (CR LF ends), none when it does not exist.
std::vector<std::string> LinesOf(const std::string& path)
{
    std::vector<std::string> lines;
    if (!std::filesystem::exists(path))
        return lines;
    const std::string text = Vorsk::Testing::ReadFile(path);
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        EXPECT_NE(end, std::string::npos) << "a line without its end in " << path;
        if (end == std::string::npos)
            break;
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// The entry lines of a file (its header lines left out).
std::vector<std::string> EntriesOf(const std::string& path)
{
    std::vector<std::string> entries;
    for (const std::string& line : LinesOf(path))
        if (line.empty() || line[0] != '#')
            entries.push_back(line);
    return entries;
}

// Whether one entry line of the file holds `comment` as a column.
bool Holds(const std::string& path, const std::string& comment)
{
    for (const std::string& line : EntriesOf(path))
        if (line.find("|" + comment + "|") != std::string::npos || line.rfind(comment + "|", 0) == 0)
            return true;
    return false;
}

// The local date of now, as the day files name it.
std::string Today()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

// An entry of `severity` with `comment`, dated `date`, added to `log` and
// closed.
void AddDated(const LogPtr& log, const std::u16string& comment, Severity severity, const Vorsk::DateTime& date)
{
    Vorsk::SmartPtr<Vorsk::LogEntry> entry(new Vorsk::LogEntry);
    entry->SetComment(comment);
    entry->SetSeverity(severity);
    entry->SetDateTime(date);
    entry->SetLog(log);
    entry->Close();
}

class InstanceLogsTest : public Tolvan::Testing::InstanceTest {
protected:
    std::string DayFile(const std::string& log, const std::string& date) const
    {
        return m_Files.File("logs/" + log + "_" + date + ".log");
    }
    // The file of today, also when the day changed while the test ran.
    std::string TodayFile(const std::string& log, const std::string& before) const
    {
        const std::string now = DayFile(log, Today());
        return std::filesystem::exists(now) ? now : DayFile(log, before);
    }

    Tolvan::Testing::TimeZoneScope m_Zone{TEST_ZONE};
};

// The header lines and columns of each file, byte for byte, and the day in
// its name: the local day of the entry.
TEST_F(InstanceLogsTest, EachFileHasItsHeaderAndColumns)
{
    Instance& instance = Run({{ConfigHelpers::VERBOSE_LOGGING_NAME, "true"},
                              {ConfigHelpers::SYSTEM_LOG_LEVEL_NAME, "all"},
                              {ConfigHelpers::CRAWLER_LOG_LEVEL_NAME, "all"},
                              {ConfigHelpers::QUERY_LOG_LEVEL_NAME, "all"}});
    // 29 February 2024 at 02:00 here is still the 28th in UTC.
    const Vorsk::DateTime date(2024, 1, 29, 2, 0, 0, false);
    AddDated(InstanceTesting::SystemLog(instance), u"a system entry", Severity::WARNING, date);
    AddDated(InstanceTesting::CrawlersLog(instance), u"a crawlers entry", Severity::ERROR, date);
    AddDated(InstanceTesting::QueriesLog(instance), u"a queries entry", Severity::NORMAL, date);

    const std::string server =
        "#Server: " + Vorsk::Testing::Utf8(VorskWindows::NTNetwork::GetLocalComputerName()) + " (testdomain\\testuser)";
    const struct {
        const char* Log;
        const char* Version;
        const char* Type;
        const char* Fields;
        const char* Entry;
        const char* Start;
    } files[] = {
        {"System", "3.50 build 1016", "system", "date|time|severity|duration|user|type|detail|comment",
         "a system entry", "2024-02-29|02:00:00|WARNING|"},
        {"Crawlers", "3.50 build 1016", "crawlers",
         "date|time|severity|uri|collection|lang|format|size|duration|status|comment|links|badlinks",
         "a crawlers entry", "2024-02-29|02:00:00|ERROR|"},
        {"Queries", "3.50 build 1016", "queries",
         "date|time|severity|user|ip|query|physical|collections|corrected|duration|firstres|requestedrescount|"
         "returnedrescount|filtered|sortcriteria|status|comment",
         "a queries entry", "2024-02-29|02:00:00|NORMAL|"},
        {"Verbose", "3.50", "verbose", "date|time|severity|comment", "a system entry",
         "2024-02-29|02:00:00|WARNING|a system entry|"},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.Log);
        const std::vector<std::string> lines = LinesOf(DayFile(file.Log, "2024-02-29"));
        ASSERT_GE(lines.size(), 7u);
        EXPECT_EQ(lines[0], std::string("#Version: ") + file.Version);
        EXPECT_EQ(lines[1], server);
        EXPECT_EQ(lines[2], std::string("#LogType: ") + file.Type);
        EXPECT_EQ(lines[3], "#TimeZone: -05:00");
        EXPECT_EQ(lines[4].rfind("#Date: ", 0), 0u);
        EXPECT_EQ(lines[5], std::string("#Fields: ") + file.Fields);
        EXPECT_EQ(lines[6].rfind(file.Start, 0), 0u) << lines[6];
        EXPECT_TRUE(Holds(DayFile(file.Log, "2024-02-29"), file.Entry));
    }
    // The Verbose file has every log's entries.
    for (const char* entry : {"a crawlers entry", "a queries entry"})
        EXPECT_TRUE(Holds(DayFile("Verbose", "2024-02-29"), entry)) << entry;
    EXPECT_FALSE(std::filesystem::exists(DayFile("System", "2024-02-28")));
}

// An entry of the next local day begins the next day's file.
TEST_F(InstanceLogsTest, ANewFileBeginsAfterMidnight)
{
    Instance& instance = Run({{ConfigHelpers::SYSTEM_LOG_LEVEL_NAME, "all"}});
    const LogPtr system = InstanceTesting::SystemLog(instance);
    AddDated(system, u"before midnight", Severity::WARNING, Vorsk::DateTime(2024, 1, 29, 23, 59, 59, false));
    AddDated(system, u"after midnight", Severity::WARNING, Vorsk::DateTime(2024, 2, 1, 0, 0, 0, false));
    EXPECT_EQ(EntriesOf(DayFile("System", "2024-02-29")).size(), 1u);
    EXPECT_TRUE(Holds(DayFile("System", "2024-02-29"), "before midnight"));
    EXPECT_EQ(EntriesOf(DayFile("System", "2024-03-01")).size(), 1u);
    EXPECT_TRUE(Holds(DayFile("System", "2024-03-01"), "after midnight"));
    // Each day file has its own header.
    EXPECT_EQ(LinesOf(DayFile("System", "2024-03-01")).front(), "#Version: 3.50 build 1016");
}

// Each log's level keyword, in any case, chooses the least severity of its
// file; the other two files are not concerned.
TEST_F(InstanceLogsTest, EachLevelFiltersItsOwnFile)
{
    const std::u16string* levels[] = {&ConfigHelpers::SYSTEM_LOG_LEVEL_NAME, &ConfigHelpers::CRAWLER_LOG_LEVEL_NAME,
                                      &ConfigHelpers::QUERY_LOG_LEVEL_NAME};
    const char* names[] = {"System", "Crawlers", "Queries"};
    const struct {
        const char* Keyword;
        Severity Least;
    } cases[] = {{"Warnings", Severity::WARNING}, {"all", Severity::NORMAL}, {"ERRORS", Severity::ERROR},
                 {"fatalErrors", Severity::FATAL}};
    const Severity severities[] = {Severity::NORMAL, Severity::IMPORTANT, Severity::WARNING, Severity::ERROR,
                                   Severity::FATAL};
    for (std::size_t log = 0; log < 3; ++log) {
        for (const auto& level : cases) {
            SCOPED_TRACE(std::string(names[log]) + " " + level.Keyword);
            // The other logs keep everything.
            std::map<std::u16string, std::string> values;
            for (const std::u16string* name : levels)
                values[*name] = "all";
            values[*levels[log]] = level.Keyword;
            Instance& instance = Run(values);
            const LogPtr logs[] = {InstanceTesting::SystemLog(instance), InstanceTesting::CrawlersLog(instance),
                                   InstanceTesting::QueriesLog(instance)};
            const std::string before = Today();
            for (const Severity severity : severities)
                for (const LogPtr& target : logs)
                    target->AddEntry(u"entry " + std::u16string(1, static_cast<char16_t>(u'0' + severity)), severity);
            for (std::size_t other = 0; other < 3; ++other)
                for (const Severity severity : severities) {
                    const bool kept = other != log || severity >= level.Least;
                    EXPECT_EQ(Holds(TodayFile(names[other], before), "entry " + std::to_string(severity)), kept)
                        << names[other] << " " << severity;
                }
            m_Instance.Reset();
            std::filesystem::remove_all(m_Files.File("logs"));
        }
    }
}

// "warning" is no level: Initialize fails with the configuration's error.
TEST_F(InstanceLogsTest, AWordThatIsNoLevelFailsInitialize)
{
    for (const std::u16string* name : {&ConfigHelpers::SYSTEM_LOG_LEVEL_NAME, &ConfigHelpers::CRAWLER_LOG_LEVEL_NAME,
                                       &ConfigHelpers::QUERY_LOG_LEVEL_NAME}) {
        SCOPED_TRACE(Vorsk::Testing::Utf8(*name));
        try {
            Run({{*name, "warning"}});
            ADD_FAILURE() << "initialised";
        } catch (const Vorsk::Exception& error) {
            EXPECT_EQ(error.What(), u"The value warning is not a valid log level.");
        }
        EXPECT_EQ(m_Instance->GetState(), 0u);
        m_Instance.Reset();
    }
}

// At "warnings" the IMPORTANT messages (the version, the start and the
// stop) miss the System file, and still reach the Verbose file and the
// service log.
TEST_F(InstanceLogsTest, ImportantMessagesMissAWarningsFileAndReachTheRest)
{
    const std::string before = Today();
    Run({{ConfigHelpers::SYSTEM_LOG_LEVEL_NAME, "warnings"}, {ConfigHelpers::VERBOSE_LOGGING_NAME, "true"}});
    m_Instance.Reset();
    const std::vector<std::string> messages = {"Zorvo Kyto version 3.50 build 1016.", "Starting the instance:",
                                               "The instance is started.", "Stopping the instance:",
                                               "The instance is stopped."};
    for (const std::string& message : messages) {
        SCOPED_TRACE(message);
        EXPECT_FALSE(Holds(TodayFile("System", before), message));
        EXPECT_TRUE(Holds(TodayFile("Verbose", before), message));
        EXPECT_EQ(m_Log->Count(Platform::WidenUtf8(message)), 1u);
    }
    EXPECT_EQ(m_Log->Lines().front(),
              (RecordingLog::Line{u"Zorvo Kyto version 3.50 build 1016.", Severity::IMPORTANT}));
}

// Without "VerboseLogging" there is no Verbose file; the service log still
// gets every entry.
TEST_F(InstanceLogsTest, NoVerboseFileWithoutVerboseLogging)
{
    Instance& instance = Run();
    InstanceTesting::CrawlersLog(instance)->AddEntry(u"crawled", Severity::NORMAL);
    EXPECT_EQ(m_Log->Count(u"crawled"), 1u);
    for (const auto& file : std::filesystem::directory_iterator(m_Files.File("logs")))
        EXPECT_EQ(file.path().filename().string().rfind("Verbose", 0), std::string::npos) << file.path();
}

// What the service host adds to its process log reaches the System file;
// the instance's own entries never go the other way.
TEST_F(InstanceLogsTest, TheProcessLogReachesTheSystemFile)
{
    const std::string before = Today();
    Vorsk::SmartPtr<RecordingLog> process(new RecordingLog);
    m_ProcessLog->AddLog(LogPtr(process.Get()));
    Instance& instance = Run();
    m_ProcessLog->AddEntry(u"from the host", Severity::WARNING);
    m_ProcessLog->AddEntry(u"below the level", Severity::NORMAL);
    EXPECT_TRUE(Holds(TodayFile("System", before), "from the host"));
    EXPECT_FALSE(Holds(TodayFile("System", before), "below the level"));
    EXPECT_EQ(m_Log->Count(u"below the level"), 1u);
    process->Clear();
    InstanceTesting::SystemLog(instance)->AddEntry(u"the instance's own", Severity::ERROR);
    EXPECT_TRUE(process->Lines().empty());
}

// An entry opened, changed and closed: the Verbose file writes it when it
// comes and at each change of its text, the System file once, closed.
TEST_F(InstanceLogsTest, AnOpenEntryGetsVerboseLinesAtEachChangeAndOneSystemLine)
{
    const std::string before = Today();
    Instance& instance = Run({{ConfigHelpers::VERBOSE_LOGGING_NAME, "true"}});
    Vorsk::SmartPtr<Vorsk::LogEntry> entry(
        new Vorsk::LogEntry(InstanceTesting::SystemLog(instance), u"opened", Severity::WARNING));
    entry->SetComment(u"changed");
    entry->SetField(Tolvan::LoggingFields::FIELD_SYSTEM_DETAIL, u"more");
    entry->SetProgress(0.5);
    entry->Close();
    std::vector<std::string> verbose;
    for (const std::string& line : EntriesOf(TodayFile("Verbose", before)))
        if (line.find("|WARNING|") != std::string::npos)
            verbose.push_back(line.substr(line.find("|WARNING|") + 9));
    EXPECT_EQ(verbose, (std::vector<std::string>{"opened|", "changed|", "changed|"}));
    std::vector<std::string> system;
    for (const std::string& line : EntriesOf(TodayFile("System", before)))
        if (line.find("|WARNING|") != std::string::npos)
            system.push_back(line);
    ASSERT_EQ(system.size(), 1u);
    EXPECT_NE(system[0].find("||more|changed|"), std::string::npos) << system[0];
}

// A file that cannot be written any more (here its folder is gone when a
// new day begins) loses its lines; whoever logged goes on, and the service
// log is told once.
TEST_F(InstanceLogsTest, AFileThatFailsLosesItsLinesAndNotItsReporter)
{
    Instance& instance = Run({{ConfigHelpers::SYSTEM_LOG_LEVEL_NAME, "all"}});
    std::filesystem::remove_all(m_Files.File("logs"));
    const LogPtr system = InstanceTesting::SystemLog(instance);
    const Vorsk::DateTime tomorrow = Vorsk::DateTime::GetCurrentDateTime() + 86400;
    for (const char16_t* comment : {u"first", u"second"})
        EXPECT_NO_THROW(AddDated(system, comment, Severity::WARNING, tomorrow));
    EXPECT_EQ(m_Log->Count(u"first"), 1u);
    EXPECT_EQ(m_Log->Count(u"second"), 1u);
    std::size_t reports = 0;
    for (const RecordingLog::Line& line : m_Log->Lines())
        if (line.Text.rfind(u"The log file " + Platform::WidenUtf8(m_Files.File("logs")) + u"/System.log cannot be "
                            u"written, and lines are lost: ", 0) == 0) {
            ++reports;
            EXPECT_EQ(line.Level, Severity::ERROR);
        }
    EXPECT_EQ(reports, 1u);
}

// The files hold other users' queries and addresses: under the service's
// umask neither the folder nor a file is open to other accounts.
TEST_F(InstanceLogsTest, TheFolderAndFilesAreNotOpenToOthers)
{
    const mode_t saved = ::umask(027);
    Instance& instance = Run({{ConfigHelpers::VERBOSE_LOGGING_NAME, "true"},
                              {ConfigHelpers::SYSTEM_LOG_LEVEL_NAME, "all"},
                              {ConfigHelpers::CRAWLER_LOG_LEVEL_NAME, "all"},
                              {ConfigHelpers::QUERY_LOG_LEVEL_NAME, "all"}});
    ::umask(saved);
    InstanceTesting::CrawlersLog(instance)->AddEntry(u"crawled", Severity::NORMAL);
    InstanceTesting::QueriesLog(instance)->AddEntry(u"asked", Severity::NORMAL);
    struct stat status {};
    ASSERT_EQ(::stat(m_Files.File("logs").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 007, 0u);
    std::set<std::string> seen;
    for (const auto& file : std::filesystem::directory_iterator(m_Files.File("logs"))) {
        ASSERT_EQ(::stat(file.path().c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0640u) << file.path();
        seen.insert(file.path().filename().string().substr(0, file.path().filename().string().find('_')));
    }
    EXPECT_EQ(seen, (std::set<std::string>{"Crawlers", "Queries", "System", "Verbose"}));
}

} // namespace
