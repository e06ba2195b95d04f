// The event-log sink: what reaches a syslog socket, beside what logger(1)
// writes for the same entry.

#include <VorskWindows/VorskEventLog.h>

#include "DatagramTestSupport.h"

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace VorskWindows {

namespace {

// "<PRI>" and what follows the time stamp "Mmm dd hh:mm:ss ".
std::string WithoutTime(const std::string& datagram)
{
    // The 17 is the '>' itself and the 16 characters of the time stamp with its closing space.
    // "<30>Jan  2 03:04:05 KytoService: x" has close at 3, keeps characters 0 to 3 and goes on
    // from 20, which gives "<30>KytoService: x".
    const std::size_t close = datagram.find('>');
    // Anything too short to hold a time stamp comes back unchanged, so a failed comparison shows
    // it in full.
    if (close == std::string::npos || datagram.size() < close + 17)
        return datagram;
    return datagram.substr(0, close + 1) + datagram.substr(close + 17);
}

} // namespace

TEST(EventLogTest, EntriesReachTheSystemLogAsLoggerWritesThem)
{
    Vorsk::Testing::ScratchDirectory directory;
    const std::string path = directory.File("log.sock");
    Testing::DatagramSocket socket(path);  // stands in for /dev/log
    ::setenv("KYTO_SYSLOG_SOCKET", path.c_str(), 1);
    // The variable is set only around the constructor, so the socket path has to be taken there
    // and not at the first entry.
    Vorsk::SmartPtr<EventLog> log(new EventLog(u"KytoService"));
    ::unsetenv("KYTO_SYSLOG_SOCKET");

    struct Case {
        Vorsk::LogEntryCallInterface::EntrySeverities severity;
        const char* priority;
        std::u16string comment;
        std::string text;
    };
    // The percent signs show that the text is not used as a format, the line break that it becomes
    // a space, and the 9 that an unknown severity is sent as notice.
    const Case cases[] = {
        {Vorsk::LogEntryCallInterface::WARNING, "daemon.warning", u"Disk space is low.", "Disk space is low."},
        {Vorsk::LogEntryCallInterface::FATAL, "daemon.err", u"Out of memory: 100%s %n", "Out of memory: 100%s %n"},
        {Vorsk::LogEntryCallInterface::ERROR, "daemon.err", u"two\nlines", "two lines"},
        {Vorsk::LogEntryCallInterface::IMPORTANT, "daemon.info", u"Caf\u00e9 started", "Caf\xc3\xa9 started"},
        {Vorsk::LogEntryCallInterface::NORMAL, "daemon.info", u"", ""},
        {static_cast<Vorsk::LogEntryCallInterface::EntrySeverities>(9), "daemon.notice", u"odd", "odd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.priority);
        log->AddEntry(c.comment, c.severity);
        const std::string ours = socket.Receive();
        ASSERT_FALSE(ours.empty());
        // logger sends nothing for an empty message.
        if (c.text.empty()) {
            // 30 is the daemon facility, 3 times 8, plus 6 for info.
            EXPECT_EQ(WithoutTime(ours), "<30>KytoService: ");
            continue;
        }
        // The text stands in single quotes for the shell, so no case may contain one.
        const std::string command = "logger -u '" + path + "' -t KytoService -p " + c.priority + " -- '" + c.text + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
        const std::string theirs = socket.Receive();
        ASSERT_FALSE(theirs.empty());
        EXPECT_EQ(WithoutTime(ours), WithoutTime(theirs));
    }
}

TEST(EventLogTest, AnUnreachableLogIsIgnored)
{
    ::setenv("KYTO_SYSLOG_SOCKET", "/nonexistent/log.sock", 1);
    Vorsk::SmartPtr<EventLog> log(new EventLog(u"KytoService"));
    ::unsetenv("KYTO_SYSLOG_SOCKET");
    EXPECT_NO_THROW(log->AddEntry(u"nobody listens", Vorsk::LogEntryCallInterface::ERROR));
}

} // namespace VorskWindows
