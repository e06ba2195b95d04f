// The content of a section in the forms callers ask for.

#include <VorskNetworkHelper/VorskMIMESection.h>

#include "MIMETestSupport.h"

#include <VorskCharset/VorskCharsetID.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using VorskNetwork::ContentType;
using VorskNetwork::MIMEMessage;
using Section = MIMEMessage::Section;
using MIMETesting::Content;
using MIMETesting::Text;

Vorsk::SmartPtr<Section> Stored(const std::string& bytes, Section::FORMAT encoding, const std::string& type = "")
{
    Vorsk::SmartPtr<Section> section(new Section(Text(bytes), "", ContentType::UNKNOWN, encoding));
    section->ContentTypeStr(type);
    return section;
}

TEST(MIMESectionContent, RawAndBase64Bodies)
{
    EXPECT_EQ(Content(*Stored("as it is\r\n", Section::RAW)), "as it is\r\n");
    const std::string lines = "Zm9v\r\nYmFy\r\n\r\nYg==";
    EXPECT_EQ(Content(*Stored(lines, Section::BASE64)), "foobarb");
    EXPECT_EQ(Content(*Stored("Zm9v\nYmFy\n\nYg==\n", Section::BASE64)), "foobarb");
    // A line of any length decodes whole.
    const std::string data(10000, 'x');
    std::string encoded;
    for (std::size_t i = 0; i < data.size() / 3; ++i)
        encoded += "eHh4";
    encoded += "eA==";
    EXPECT_EQ(Content(*Stored(encoded + "\r\n", Section::BASE64)), data);
    // Base64 text asked as Base64 is copied with its line breaks.
    EXPECT_EQ(Content(*Stored(lines, Section::BASE64), Section::BASE64), lines);
}

TEST(MIMESectionContent, RawDataAsBase64Lines)
{
    const std::string ninety(90, 'a');
    const std::string line(60, 'Y');
    const std::string text90 = Content(*Stored(ninety, Section::RAW), Section::BASE64);
    EXPECT_EQ(text90.size(), 122u);
    EXPECT_EQ(text90[60], '\n');
    EXPECT_EQ(text90.back(), '\n');
    const std::string text100 = Content(*Stored(std::string(100, 'a'), Section::RAW), Section::BASE64);
    EXPECT_EQ(text100.size(), 122u + 16u);
    EXPECT_NE(text100.back(), '\n');
    EXPECT_EQ(text100.substr(0, 60), text90.substr(0, 60));
    // An empty content gives nothing.
    const Section empty(Text(""), "", ContentType::UNKNOWN, Section::RAW);
    EXPECT_EQ(Content(empty, Section::BASE64), "");
}

TEST(MIMESectionContent, FormsThatDeliverNothing)
{
    const auto quoted = Stored("caf=E9", Section::QUOTED_PRINTABLE);
    EXPECT_EQ(Content(*quoted), "caf\xe9");
    EXPECT_EQ(Content(*quoted, Section::BASE64), "");
    EXPECT_EQ(Content(*quoted, Section::QUOTED_PRINTABLE), "");
    EXPECT_EQ(Content(*Stored("x", Section::RAW), Section::UUENCODE), "");
    // A section without content delivers nothing at all.
    EXPECT_EQ(Content(Section()), "");
}

TEST(MIMESectionContent, UnicodeTextFromTheCharset)
{
    const std::string utf8 = "caf\xc3\xa9";
    EXPECT_EQ(Content(*Stored(utf8, Section::RAW, "text/plain; charset=\"UTF-8\""), Section::UNICODE_TEXT),
              std::string("c\0a\0f\0\xe9\0", 8));
    // Unquoted, or followed by another parameter, alike.
    for (const char* type : {"text/plain; charset=UTF-8", "text/plain; charset=\"UTF-8\"; format=flowed"}) {
        EXPECT_EQ(Content(*Stored(utf8, Section::RAW, type), Section::UNICODE_TEXT), std::string("c\0a\0f\0\xe9\0", 8))
            << type;
    }
    // None, or one the charset library does not know: ISO-8859-1.
    for (const char* type : {"", "text/plain; charset=x-unknown"}) {
        EXPECT_EQ(Content(*Stored(utf8, Section::RAW, type), Section::UNICODE_TEXT),
                  std::string("c\0a\0f\0\xc3\0\xa9\0", 10))
            << type;
    }
    // Decoded first, then converted.
    EXPECT_EQ(Content(*Stored("Y2Fmw6k=", Section::BASE64, "text/plain; charset=\"utf-8\""), Section::UNICODE_TEXT),
              std::string("c\0a\0f\0\xe9\0", 8));
}

TEST(MIMESectionContent, CharsetAndEncodingNames)
{
    EXPECT_EQ(MIMEMessage::GetCharset("text/html; charset=\"ISO-8859-2\""), 28592);
    // Unquoted, in any case, followed by other parameters.
    EXPECT_EQ(MIMEMessage::GetCharset("text/html; charset=ISO-8859-2"), 28592);
    EXPECT_EQ(MIMEMessage::GetCharset("text/plain; Charset=utf-8; format=flowed"), 65001);
    EXPECT_EQ(MIMEMessage::GetCharset("text/plain; charset=\"windows-1252\"; delsp=yes"), 1252);
    EXPECT_EQ(MIMEMessage::GetCharset("text/plain; name=\"charset=utf-8\""), -1);
    // The other names the IANA registry gives the library's charsets.
    EXPECT_EQ(MIMEMessage::GetCharset("text/plain; charset=Windows-1250"), 1250);
    EXPECT_EQ(MIMEMessage::GetCharset("text/plain; charset=latin1"), 28591);
    EXPECT_EQ(MIMEMessage::GetCharset("text/plain; charset=ascii"), 20127);
    EXPECT_EQ(MIMEMessage::GetCharset("text/plain; charset=koi8-r"), 20866);
    EXPECT_EQ(MIMEMessage::GetCharset("text/plain; charset=\"cp1251\""), 1251);
    EXPECT_EQ(MIMEMessage::GetCharset("text/plain; charset=shift_jis"), -1);
    EXPECT_EQ(MIMEMessage::GetCharset("text/html; charset=\"no-such-set\""), -1);
    EXPECT_EQ(MIMEMessage::GetCharset("charset=\""), -1);

    std::string text = "unchanged";
    Stored("x", Section::RAW)->EncodingStr(text);
    EXPECT_EQ(text, "unchanged");
    Stored("x", Section::QUOTED_PRINTABLE)->EncodingStr(text);
    EXPECT_EQ(text, "quoted-printable");
}

} // namespace
