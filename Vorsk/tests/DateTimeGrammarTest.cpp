// The date text grammar: which layouts it accepts and the format it writes.

#include "src/VorskDateTimeFormat.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Vorsk::DateTimeGrammar::DeriveFormat;

std::string FormatOf(const std::string& text)
{
    std::string format;
    EXPECT_TRUE(DeriveFormat(text, format)) << '"' << text << '"';
    return format;
}

bool Accepts(const std::string& text)
{
    std::string format;
    return DeriveFormat(text, format);
}

TEST(DateTimeGrammar, WritesTheFormatOfEachLayout)
{
    struct Case {
        const char* text;
        const char* format;
    };
    const Case cases[] = {
        // The worked layouts.
        {"2004-12-10", "%Y-%m-%d"},
        {"2004/12/10 14:42:24", "%Y/%m/%d %H:%M:%S"},
        {"12/10/2004", "%m/%d/%Y"},
        {"1-Jan-05", "%D-%o-%y"},
        {"Thu, 10 Jan 2004 14:42:24 +0100", "Thu, %d %o %Y %H:%M:%S %G"},
        {"Thu Jan 1 14:42:24 GMT 2004", "Thu %o %D %H:%M:%S %G %Y"},
        {"Jan 1 2004 2:42PM", "%o %D %Y %h:%M%p"},
        // Both markers are read on the 12-hour clock.
        {"Jan 1 2004 2:42am", "%o %D %Y %h:%M%p"},
        {"Jan 1 2004 12:42am", "%o %D %Y %H:%M%p"},
        // Seconds and zones are optional; minutes without seconds.
        {"2004-12-10 14:42", "%Y-%m-%d %H:%M"},
        {"2004-12-10 14:42 EST", "%Y-%m-%d %H:%M %G"},
        {"2004-12-10 14:42:24 -0500", "%Y-%m-%d %H:%M:%S %G"},
        {"10 dec 2004 14:42:24", "%d %o %Y %H:%M:%S"},
        {"12.10.04", "%m.%d.%y"},
        {"1-Jan-2005", "%D-%o-%Y"},
        // Case: tokens in any case, the weekday word as typed.
        {"FRIDAY 10 DEC 2004", "FRIDAY %d %o %Y"},
        {"sat,  10-dec-2004", "sat,  %d-%o-%Y"},
        // Several separators between the month name and the day.
        {"Dec  10 14:42:24 2004", "%o  %d %H:%M:%S %Y"},
        {"Dec 10 2004  9:05pm", "%o %d %Y  %h:%M%p"},
        // A single-digit day followed by the end.
        {"2004-12-1", "%Y-%m-%D"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatOf(c.text), c.format) << c.text;
}

TEST(DateTimeGrammar, LeavesWhatFollowsACompleteDateUnexamined)
{
    // After a time without zone: a separator and a digit may follow.
    EXPECT_EQ(FormatOf("2004-12-10 14:42 7x!"), "%Y-%m-%d %H:%M");
    // After a zone, the am/pm marker or the time-then-year's year.
    EXPECT_EQ(FormatOf("2004-12-10 14:42:24 GMT and more"), "%Y-%m-%d %H:%M:%S %G");
    EXPECT_EQ(FormatOf("Jan 1 2004 2:42pm!!"), "%o %D %Y %h:%M%p");
    EXPECT_EQ(FormatOf("Thu Jan 1 14:42:24 2004 ???"), "Thu %o %D %H:%M:%S %Y");
}

TEST(DateTimeGrammar, RefusesOtherTexts)
{
    const char* refused[] = {
        "",                          // nothing
        " 2004-12-10",               // leading blank
        "-2004-12-10",               // leading separator
        "2004-12-10\t14:42",         // a tab is no separator
        "2004-12-10 14:42 @",        // a character that starts no token
        "2004-1-10",                 // one-digit month in a year-first date
        "1/10/2004",                 // one-digit month first
        "2004-12-10 4:42",           // one-digit 24-hour clock
        "2004-12-10 14:42 ES",       // a zone word has three letters
        "2004-12-10 14:42 +010",     // a sign and three digits
        "10 December 2004",          // full month names
        "Thu Jan 1 2004",            // month name first needs a time
        "Jan 1 2004",
        "Jan 1  2004 2:42pm",        // one separator between day and year
        "Jan 1 2004 2:42 pm",        // the marker follows the minutes
        "Jan 1 2004 14:42",          // no marker
        "Jan 1 14:42:24 GMT",        // the time-then-year layout needs its year
        "10-Jan-2004x",
        "2004-12-10 14:42:24 AMT",   // a zone starting with the letters of am
        "Jade 2004-12-10",           // "ja" commits to jan
        "Sept 10 2004 14:42:24 2004",
        "$8+-12-10",                 // placeholder texts are no fields
        "20041210",
        "2004-12",
    };
    for (const char* text : refused)
        EXPECT_FALSE(Accepts(text)) << '"' << text << '"';
}

TEST(DateTimeGrammar, AcceptsTheEnglishWeekdays)
{
    const char* weekdays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday",
                              "Sun",    "Mon",    "Tue",     "Wed",       "Thu",      "Fri",    "Sat"};
    for (const char* weekday : weekdays)
        EXPECT_EQ(FormatOf(std::string(weekday) + " 2004-12-10"), std::string(weekday) + " %Y-%m-%d") << weekday;
}

} // namespace
