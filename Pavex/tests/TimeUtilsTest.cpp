// The time-expression parser: the formats' letters, the designators, the
// self-referring formats, GMT, and the Last-Modified stamps a real HTTP
// server sends.

#include "PavexTestSupport.h"

#include <Pavex/PavexClasses.h>
#include <Pavex/TimeUtils.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace Pavex;

// The position in this list gives the month number. The names are compared whole and without
// regard to case, so "dec" gives December, while "Foo" and the long "December" match nothing and
// give January.
const std::vector<std::string> MONTHS = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// With an empty list the locale's TimeAMString and TimePMString decide.
const std::vector<std::string> NO_DESIGNATORS;

// Returned by value, so a test can change its own copy. The fixed formats keep the expected
// results free of the process's locale.
TTimeLocaleSettings USLocale()
{
    TTimeLocaleSettings locale;
    locale.ShortDateFormat = "m/d/yyyy";
    locale.LongDateFormat = "dddd, mmmm dd, yyyy";
    locale.ShortTimeFormat = "h:nn am/pm";
    locale.LongTimeFormat = "h:nn:ss am/pm";
    locale.TimeAMString = "AM";
    locale.TimePMString = "PM";
    return locale;
}

// Writes the value out down to the millisecond, so a small rounding error in the day fraction
// shows up as a different text.
std::string Show(TDateTime value)
{
    const TDateTimeFields f = DecodeDateTime(value);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", f.Year, f.Month, f.Day, f.Hour, f.Minute,
                  f.Second, f.Millisecond);
    return text;
}

// Puts success and failure into one string, so a table row can expect either a date or an "error:
// " text. The parameter order differs from ParseTimeExpression's: here the locale comes before the
// designators, and gmt is last.
std::string Parse(const std::string& value, const std::string& format, const TTimeLocaleSettings& locale = USLocale(),
                  const std::vector<std::string>& designators = NO_DESIGNATORS, bool gmt = false)
{
    try {
        return Show(ParseTimeExpression(value, format, MONTHS, designators, gmt, locale));
    } catch (const EConvertError& e) {
        // Only EConvertError becomes text. Any other exception leaves Parse and fails the test.
        return "error: " + e.Message();
    }
}

class TimeUtils : public PavexTesting::ThrowingContracts {};

// The rows fix the defaults and limits. Two-digit years up to 50 fall in 2000 and later, from 51
// in the 1900s, but yyyy takes 99 as the year 99. A format without a date gives 1900-01-01, and mm
// after hh means minutes. Hour 25 carries into the next day, while 49 is refused. In the last
// check 1899-12-29 is day -1 and 06:00 a quarter day, which is subtracted: -1.25.
TEST_F(TimeUtils, Formats)
{
    struct Case {
        const char* value;
        const char* format;
        const char* result;
    } cases[] = {
        {"Tue, 12 Dec 2000 23:49:58 GMT", "ddd, d mmm yyyy hh:nn:ss GMT", "2000-12-12 23:49:58.000"},
        {"12/31/99", "mm/dd/yy", "1999-12-31 00:00:00.000"},
        {"1/1/50", "m/d/yy", "2050-01-01 00:00:00.000"},
        {"1/1/51", "m/d/yy", "1951-01-01 00:00:00.000"},
        {"1/1/0", "m/d/yy", "2000-01-01 00:00:00.000"},
        {"1/1/99", "m/d/yyyy", "0099-01-01 00:00:00.000"},
        {"10:30 PM", "hh:nn am/pm", "1900-01-01 22:30:00.000"},
        {"10:30 am", "hh:nn AM/PM", "1900-01-01 10:30:00.000"},
        {"12:05 PM", "hh:nn am/pm", "1900-01-01 12:05:00.000"},
        {"9:15pm", "h:nnampm", "1900-01-01 21:15:00.000"},
        {"9:15 p", "h:nn a/p", "1900-01-01 21:15:00.000"},
        {"9:15 x", "h:nn a/p", "1900-01-01 09:15:00.000"},
        {"10:45", "hh:mm", "1900-01-01 10:45:00.000"},
        {"10:45:30", "hh:mm:ss", "1900-01-01 10:45:30.000"},
        {"10:45:30.250", "hh:nn:ss.zzz", "1900-01-01 10:45:30.250"},
        {"03/04", "mm/dd", "1900-03-04 00:00:00.000"},
        {"5 Foo 2001", "d mmm yyyy", "2001-01-05 00:00:00.000"},
        {"5 dec 2001", "d mmm yyyy", "2001-12-05 00:00:00.000"},
        {"5 December 2001", "d mmmm yyyy", "2001-01-05 00:00:00.000"},
        {"24:10", "hh:nn", "1900-01-01 00:10:00.000"},
        {"25:10", "hh:nn", "1900-01-02 01:10:00.000"},
        {"at 10", "'at' hh", "1900-01-01 10:00:00.000"},
        {"12/31/1999", "ddddd", "1999-12-31 00:00:00.000"},
        {"Friday, Dec 31, 1999", "dddddd", "1999-12-31 00:00:00.000"},
        {"12/31/1999 10:20:30 PM", "c", "1999-12-31 22:20:30.000"},
        {"7:05 AM", "t", "1900-01-01 07:05:00.000"},
        {"7:05:09 PM", "tt", "1900-01-01 19:05:09.000"},
        {"1899-12-29 06:00", "yyyy-mm-dd hh:nn", "1899-12-29 06:00:00.000"},
        {"", "", "1900-01-01 00:00:00.000"},
        {"13:00 AM", "hh:nn am/pm", "error: Hour value is higher than 12 and AM is found in time expression"},
        {"10 AM PM", "hh am/pm am/pm", "error: Both AM and Pm seems to be found in expression"},
        {"2/30/2001", "m/d/yyyy", "error: Invalid argument to date encode"},
        {"10:61", "hh:nn", "error: Invalid argument to time encode"},
        {"49:00", "hh:nn", "error: Invalid argument to time encode"},
        {"99999999999/1/2000", "m/d/yyyy", "error: Invalid argument to date encode"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Parse(c.value, c.format), c.result) << c.value << " / " << c.format;
    // The negative date counts its time backwards.
    EXPECT_DOUBLE_EQ(ParseTimeExpression("1899-12-29 06:00", "yyyy-mm-dd hh:nn", MONTHS, NO_DESIGNATORS, false,
                                         USLocale()),
                     -1.25);
}

TEST_F(TimeUtils, Designators)
{
    // A list of exactly two replaces the locale's strings, AM first and PM second. "nachm." is the
    // second, so 3:00 becomes 15:00.
    EXPECT_EQ(Parse("3:00 nachm.", "h:nn am/pm", USLocale(), {"vorm.", "nachm."}), "1900-01-01 15:00:00.000");
    // Not exactly two: the locale's.
    EXPECT_EQ(Parse("3:00 PM", "h:nn am/pm", USLocale(), {"x"}), "1900-01-01 15:00:00.000");
    // With no list and both locale strings empty, "pm" must still be recognised.
    TTimeLocaleSettings empty = USLocale();
    empty.TimeAMString.clear();
    empty.TimePMString.clear();
    EXPECT_EQ(Parse("3:00 pm", "h:nn am/pm", empty), "1900-01-01 15:00:00.000");
}

// The letter c stands for the short date and long time formats, ddddd and dddddd for the short and
// long date, t and tt for the short and long time. A format that contains its own token would
// expand for ever, so the parser has to report it. The rows mix upper and lower case because the
// tokens match in both.
TEST_F(TimeUtils, SelfReferringFormats)
{
    struct Case {
        const char* format;
        // A plain function pointer is enough, since the lambdas capture nothing and change only
        // the locale passed to them.
        void (*change)(TTimeLocaleSettings&);
        const char* error;
    } cases[] = {
        {"c", [](TTimeLocaleSettings& l) { l.ShortDateFormat = "m/d/yy c"; },
         "error: ShortDateFormat refers to itself: \"C\" token found in format"},
        {"c", [](TTimeLocaleSettings& l) { l.LongTimeFormat = "hh:nn C"; },
         "error: LongTimeFormat refers to itself: \"C\" token found in format"},
        {"ddddd", [](TTimeLocaleSettings& l) { l.ShortDateFormat = "ddddd"; },
         "error: ShortDateFormat refers to itself: \"DDDDD\" token found in format"},
        {"dddddd", [](TTimeLocaleSettings& l) { l.LongDateFormat = "DDDDDD"; },
         "error: LongDateFormat refers to itself: \"DDDDDD\" token found in format"},
        {"t", [](TTimeLocaleSettings& l) { l.ShortTimeFormat = "hh t"; },
         "error: ShortTimeFormat refers to itself: \"T\" token found in format"},
        {"tt", [](TTimeLocaleSettings& l) { l.LongTimeFormat = "hh:nn tt"; },
         "error: LongTimeFormat refers to itself: \"TT\" token found in format"},
        // Formats naming each other end too.
        {"ddddd", [](TTimeLocaleSettings& l) { l.ShortDateFormat = "t"; l.ShortTimeFormat = "ddddd"; },
         "error: Date and time formats refer to each other without end"},
    };
    for (const Case& c : cases) {
        // Each row starts from a fresh locale. Otherwise one row's broken format would still be
        // there for the next and could raise the wrong error.
        TTimeLocaleSettings locale = USLocale();
        c.change(locale);
        EXPECT_EQ(Parse("12/31/99 10:00", c.format, locale), c.error) << c.format;
    }
}

// Sets TZ for one test and restores it afterwards.
class ZoneScope {
public:
    // TZ belongs to the whole process, so no other thread may read or change the environment while
    // a scope is alive. tzset makes the C library take up the new value.
    explicit ZoneScope(const char* zone)
    {
        // getenv returns a pointer into the environment, which setenv may invalidate. The text is
        // therefore copied into m_Old before TZ is overwritten.
        const char* old = std::getenv("TZ");
        m_Had = old != nullptr;
        if (m_Had)
            m_Old = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    // Also runs when a failed ASSERT leaves the test early, so the zone does not leak into later
    // tests.
    ~ZoneScope()
    {
        // A TZ that was unset is removed again and not set to "": an empty TZ means UTC, an unset
        // one the system's zone.
        if (m_Had)
            ::setenv("TZ", m_Old.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    // Tells an unset TZ from an empty one. m_Old has a meaning only when this is true.
    bool m_Had = false;
    std::string m_Old;
};

TEST_F(TimeUtils, GMTConversionUsesTheStandardOffset)
{
    const char* stamp = "Tue, 12 Jun 2001 10:00:00 GMT";
    // M and T are format letters elsewhere, yet GMT at the end has to be taken as one word here.
    const char* format = "ddd, d mmm yyyy hh:nn:ss GMT";
    {
        // A zone with daylight rules: its standard offset, in summer too.
        ZoneScope zone("EST5EDT,M3.2.0,M11.1.0");
        // EST is five hours behind GMT, so 10:00 becomes 05:00. Using June's daylight time would
        // give 06:00.
        EXPECT_EQ(Parse(stamp, format, USLocale(), NO_DESIGNATORS, true), "2001-06-12 05:00:00.000");
        // Without the gmt flag the word is only matched and the time stays as written.
        EXPECT_EQ(Parse(stamp, format, USLocale(), NO_DESIGNATORS, false), "2001-06-12 10:00:00.000");
        // No "GMT" in the value: nothing to convert.
        EXPECT_EQ(Parse("Tue, 12 Jun 2001 10:00:00", format, USLocale(), NO_DESIGNATORS, true),
                  "2001-06-12 10:00:00.000");
    }
    {
        // In POSIX zone strings a positive offset lies west of Greenwich, so CET-1 is one hour
        // ahead. 23:30 plus one hour crosses midnight, which checks that the date moves along. The
        // value's lower-case "gmt" has to count as well.
        ZoneScope zone("CET-1CEST,M3.5.0,M10.5.0/3");
        EXPECT_EQ(Parse("Mon, 1 Jan 2001 23:30:00 gmt", format, USLocale(), NO_DESIGNATORS, true),
                  "2001-01-02 00:30:00.000");
    }
    {
        // Without daylight rules nothing is added.
        ZoneScope zone("JST-9");
        // Nine hours more would give 19:00. The expected value keeps 10:00.
        EXPECT_EQ(Parse(stamp, format, USLocale(), NO_DESIGNATORS, true), "2001-06-12 10:00:00.000");
    }
}

TEST_F(TimeUtils, ProcessLocale)
{
    // The C locale has fixed date and time patterns, so the expected formats below hold on every
    // machine.
    std::setlocale(LC_TIME, "C");
    const TTimeLocaleSettings locale = TTimeLocaleSettings::FromProcessLocale();
    EXPECT_EQ(locale.ShortDateFormat, "mm/dd/yy");
    EXPECT_EQ(locale.LongTimeFormat, "hh:nn:ss");
    EXPECT_EQ(locale.ShortTimeFormat, "hh:nn");
    EXPECT_EQ(locale.TimeAMString, "AM");
    EXPECT_EQ(locale.TimePMString, "PM");
    EXPECT_EQ(locale.LongDateFormat, "ddd mmm d yyyy");
    // No locale is passed here, so the default applies. The value fits the C locale's mm/dd/yy and
    // hh:nn:ss, which c joins.
    EXPECT_EQ(Show(ParseTimeExpression("12/31/99 10:20:30", "c", MONTHS, NO_DESIGNATORS, false)),
              "1999-12-31 10:20:30.000");

    // Minutes become nn because mm is the month. Literal text that could be read as format
    // letters, or lies outside ASCII, comes out in quotes, as in hh'h'nn, while punctuation and
    // spaces stay bare. The E and O modifiers are dropped, and %Z leaves nothing, so the last row
    // ends in a space.
    struct Case {
        const char* strftime;
        const char* letters;
    } cases[] = {
        {"%d.%m.%Y", "dd.mm.yyyy"},
        {"%Y-%m-%d", "yyyy-mm-dd"},
        {"%H:%M:%S", "hh:nn:ss"},
        {"%I:%M:%S %p", "hh:nn:ss am/pm"},
        {"%A, %e. %B %Y", "dddd, d. mmmm yyyy"},
        {"%Y\xE5\xB9\xB4%m\xE6\x9C\x88", "yyyy'\xE5\xB9\xB4'mm'\xE6\x9C\x88'"},
        {"%Hh%M", "hh'h'nn"},
        {"%D %T %%", "mm/dd/yy hh:nn:ss %"},
        {"%Ey %Oe %Z", "yy d "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatFromStrftime(c.strftime), c.letters) << c.strftime;
}

TEST_F(TimeUtils, CalendarHelpers)
{
    // Day 0 is 1899-12-30, so 1900-01-01 is day 2, the date that the parser gives to a time
    // without a date.
    EXPECT_DOUBLE_EQ(EncodeDate(1899, 12, 30), 0);
    EXPECT_DOUBLE_EQ(EncodeDate(1900, 1, 1), 2);
    // 2000-01-01 is day 36526. January's 31 days and a February of 29 make 60 more, so this fails
    // if the leap day of 2000 is lost.
    EXPECT_DOUBLE_EQ(EncodeDate(2000, 3, 1), 36586);
    EXPECT_EQ(Show(UnixToDateTime(976664998)), "2000-12-12 23:49:58.000");
    // Most seconds have no exact value as a fraction of a day in a double, but the way back must
    // still give the same whole second.
    EXPECT_EQ(DateTimeToUnix(UnixToDateTime(976664998)), 976664998);
    // The three years cover the Gregorian rule: 2001 is a common year, 2000 is a leap year because
    // 400 divides it, and 1900 is not, because only 100 does.
    EXPECT_THROW(EncodeDate(2001, 2, 29), EConvertError);
    EXPECT_NO_THROW(EncodeDate(2000, 2, 29));
    EXPECT_THROW(EncodeDate(1900, 2, 29), EConvertError);
    // EncodeTime refuses hour 24, although the parser accepts "24:10".
    EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
    // A day number near three million leaves a double steps of about 0.04 milliseconds. Decoding
    // has to round to 999 without running over into the next day.
    EXPECT_EQ(Show(EncodeDate(9999, 12, 31) + EncodeTime(23, 59, 59, 999)), "9999-12-31 23:59:59.999");
}

// python's http.server over one folder on a free loopback port.
class HttpServer {
public:
    // Starts the server as a child process and waits until it has printed its port. The socket is
    // already bound and listening by then, so a request may follow at once. If a step fails,
    // Port() stays 0.
    explicit HttpServer(const std::string& folder)
    {
        // O_CLOEXEC closes both ends when python starts. The copy that dup2 puts on descriptor 1
        // does not carry the flag, so the child keeps just its standard output.
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            return;
        // Port 0 lets the system choose a free one, which avoids clashes between test runs. The
        // flush is needed because python buffers output to a pipe, and the parent would otherwise
        // wait for a line that never comes.
        static const char CODE[] = "import functools, http.server, sys\n"
                                   "class Quiet(http.server.SimpleHTTPRequestHandler):\n"
                                   "    def log_message(self, *args): pass\n"
                                   "server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), "
                                   "functools.partial(Quiet, directory=sys.argv[1]))\n"
                                   "print(server.server_address[1], flush=True)\n"
                                   "server.serve_forever()\n";
        m_Process = ::fork();
        // If execl fails, _exit ends the child without running the test program's exit handlers or
        // flushing its copied buffers a second time.
        if (m_Process == 0) {
            ::dup2(out[1], 1);
            ::execl("/usr/bin/python3", "python3", "-c", CODE, folder.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        // Zero-filled and read to at most 31 characters, so the text is always terminated. The
        // parent has closed its own write end by now, so a child that dies gives end of file and
        // not an endless wait.
        char line[32] = {};
        std::size_t used = 0;
        while (used < sizeof line - 1 && ::read(out[0], line + used, 1) == 1 && line[used] != '\n')
            ++used;
        ::close(out[0]);
        // atoi stops at the newline, and an empty line gives 0.
        m_Port = std::atoi(line);
    }
    ~HttpServer()
    {
        // The check matters: kill with -1 would signal every process this user may signal. waitpid
        // then collects the child, so no zombie remains.
        if (m_Process > 0) {
            ::kill(m_Process, SIGTERM);
            ::waitpid(m_Process, nullptr, 0);
        }
    }
    // A copy would end the same process a second time in its destructor.
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    int Port() const { return m_Port; }

    // The value of a response header of a HEAD request, or "".
    std::string Header(const std::string& path, const std::string& name) const
    {
        // HEAD asks for the headers without the body. With HTTP/1.0 the server closes the
        // connection after its answer, and that ends the read loop.
        const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(m_Port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        std::string response;
        // If the connection fails, the response stays empty and the search below returns "".
        if (::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            const std::string request = "HEAD " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
            (void)::write(s, request.data(), request.size());
            char buffer[4096];
            ssize_t got;
            while ((got = ::read(s, buffer, sizeof buffer)) > 0)
                response.append(buffer, static_cast<std::size_t>(got));
        }
        ::close(s);
        // The line break in front makes the name match only at the start of a header line, not
        // inside another header's name or value. The case must match exactly.
        const std::size_t at = response.find("\r\n" + name + ": ");
        if (at == std::string::npos)
            return "";
        // The 4 counts the line break and the colon with its space. For "Last-Modified", with 13
        // letters, the value starts 17 characters after the match.
        const std::size_t start = at + 4 + name.size();
        return response.substr(start, response.find("\r\n", start) - start);
    }

private:
    pid_t m_Process = -1;
    int m_Port = 0;
};

TEST_F(TimeUtils, LastModifiedFromAServer)
{
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char folder[] = "/tmp/kyto-timeutils-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string file = std::string(folder) + "/page.html";
    // The temporary stream is closed at the end of this statement. A later write would replace the
    // modification time set below.
    std::ofstream(file) << "<html></html>";
    // A modification time in summer, so that daylight time would show.
    const std::time_t modified = 994763281; // 2001-07-10 11:08:01 UTC
    // The first entry is the access time, the second the modification time. Whole seconds suit the
    // header, which has no fractions.
    timespec times[2] = {{modified, 0}, {modified, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);

    // Declared outside the block so that it outlives the server, which is stopped before its
    // folder is removed.
    std::string stamp;
    {
        HttpServer server(folder);
        ASSERT_GT(server.Port(), 0);
        stamp = server.Header("/page.html", "Last-Modified");
    }
    ::unlink(file.c_str());
    ::rmdir(folder);
    // Checked only after the clean-up, so a missing header does not leave the folder behind.
    ASSERT_FALSE(stamp.empty());

    ZoneScope zone("EST5EDT,M3.2.0,M11.1.0");
    const char* format = "ddd, d mmm yyyy hh:nn:ss GMT";
    // Without the conversion the stamp's own digits count, so the result is the file's time in
    // UTC.
    const TDateTime plain = ParseTimeExpression(stamp, format, MONTHS, NO_DESIGNATORS, false, USLocale());
    EXPECT_EQ(DateTimeToUnix(plain), modified) << stamp;
    // 11:08:01 becomes 06:08:01. The offset is five hours although July has daylight time, which
    // would give four.
    const TDateTime shifted = ParseTimeExpression(stamp, format, MONTHS, NO_DESIGNATORS, true, USLocale());
    EXPECT_EQ(DateTimeToUnix(shifted), modified - 5 * 3600) << stamp;
}

} // namespace
