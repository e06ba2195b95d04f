// The codecs of our own: Base64, hexadecimal, quoted-printable, uuencode.

#include <VorskEncoding/VorskBase64Codec.h>
#include <VorskEncoding/VorskBaseEncoding.h>
#include <VorskEncoding/VorskEncodingExceptions.h>
#include <VorskEncoding/VorskHexEncoding.h>

#include "VorskTestSupport.h"

#include <random>
#include <string>

namespace {

using VorskEncoding::BaseEncoding;
using VorskEncoding::CreateEncoder;

// Source and target are new for each call, so only the encoder object itself could carry anything
// from one call to the next.
std::string Encode(BaseEncoding& encoding, const std::string& bytes)
{
    Vorsk::ByteStreamBuf source(bytes);
    Vorsk::ByteStreamBuf target;
    encoding.Encode(source, target);
    return target.Bytes();
}

// Exceptions of the decoder pass through to the caller; the check of the odd digit count relies on
// that.
std::string Decode(BaseEncoding& encoding, const std::string& text)
{
    Vorsk::ByteStreamBuf source(text);
    Vorsk::ByteStreamBuf target;
    encoding.Decode(source, target);
    return target.Bytes();
}

// The C++ standard fixes the sequence of mt19937, so a seed gives the same bytes in each run and a
// failure can be repeated.
std::string RandomBytes(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (auto& byte : bytes)
        byte = static_cast<char>(random() & 0xFF);
    return bytes;
}

TEST(Base64, PublishedVectorsEncodeOnOneLine)
{
    const auto encoder = CreateEncoder(VorskEncoding::BASE64);
    // Lengths 0 to 6 cover each remainder of a division by 3: one byte left over ends in "==", two
    // end in "=", none leaves no padding.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(Encode(*encoder, bytes), text);
        EXPECT_EQ(Decode(*encoder, text), bytes);
    }
    // Long data (across read blocks) stays on one line.
    const std::string large = RandomBytes(10000, 1);
    const std::string text = Encode(*encoder, large);
    // The division rounds a partial group up: 10002 / 3 = 3334 groups, times 4 gives 13336
    // characters.
    EXPECT_EQ(text.size(), (large.size() + 2) / 3 * 4);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(Decode(*encoder, text), large);
}

TEST(Base64, DecoderSkipsWhatIsNotInTheAlphabet)
{
    const auto encoder = CreateEncoder(VorskEncoding::BASE64);
    EXPECT_EQ(Decode(*encoder, "Zm9v\r\nYmFy\r\n"), "foobar");
    EXPECT_EQ(Decode(*encoder, " Zm9v*YmE= "), "fooba");
    // Padded pieces may follow each other.
    EXPECT_EQ(Decode(*encoder, "Zg==Zm8="), "ffo");
    // An unpadded tail still gives its bytes; a lone character gives none.
    EXPECT_EQ(Decode(*encoder, "Zm9vYg"), "foob");
    // The last "Y" carries six bits, too few for a byte.
    EXPECT_EQ(Decode(*encoder, "Zm9vY"), "foo");
}

TEST(Base64, CodecMatchesTheEncoder)
{
    const VorskEncoding::Base64Codec codec;
    Vorsk::ByteStreamBuf input(std::string("user:secret"));
    Vorsk::ByteStreamBuf output;
    codec.Encode(input, output);
    EXPECT_EQ(output.Bytes(), "dXNlcjpzZWNyZXQ=");
    Vorsk::ByteStreamBuf back;
    codec.Decode(output, back);
    EXPECT_EQ(back.Bytes(), "user:secret");
}

TEST(HexEncoding, TwoDigitsPerByteBothWays)
{
    VorskEncoding::HexEncoding hex(0);
    // The length is given because the leading zero byte would otherwise end the string at once.
    EXPECT_EQ(Encode(hex, std::string("\x00\xff\x10\xab", 4)), "00ff10ab");
    // Decoding takes digits of either case, whatever case the object writes.
    EXPECT_EQ(Decode(hex, "00FF10aB"), std::string("\x00\xff\x10\xab", 4));
    VorskEncoding::HexEncoding upper(VorskEncoding::HexEncoding::UPPER_CASE_DIGITS);
    EXPECT_EQ(Encode(upper, "\xab"), "AB");
    const std::string large = RandomBytes(5000, 2);
    EXPECT_EQ(Decode(hex, Encode(hex, large)), large);
    EXPECT_EQ(Encode(hex, ""), "");
}

TEST(HexEncoding, MalformedTextIsRefused)
{
    VorskEncoding::HexEncoding hex;
    // One text has a character that is no digit, one a blank, one an odd number of digits. Unlike
    // the Base64 decoder, this one does not skip foreign characters.
    for (const char* text : {"0g", "12 34", "abc"}) {
        Vorsk::ByteStreamBuf source{std::string(text)};
        Vorsk::ByteStreamBuf target;
        EXPECT_THROW(hex.Decode(source, target), VorskEncoding::EncodingException) << text;
    }
    try {
        Decode(hex, "abc");
    } catch (const VorskEncoding::EncodingException& error) {
        EXPECT_EQ(error.WhatUtf8(), "The hexadecimal text has an odd number of digits.");
    }
}

TEST(QuotedPrintable, DecodesEscapesSoftBreaksAndTransportBlanks)
{
    const auto encoder = CreateEncoder(VorskEncoding::QUOTED_PRINTABLE);
    // The "=" at the line end joins the two lines and keeps the space before it; the two blanks
    // after "suite" are dropped, but their line break stays.
    EXPECT_EQ(Decode(*encoder, "caf=E9 =\r\nsuite  \r\nend"), "caf\xe9 suite\r\nend");
    EXPECT_EQ(Decode(*encoder, "a=3db\nc=\nd\n"), "a=b\ncd\n");
    // Malformed escapes stay as they are.
    EXPECT_EQ(Decode(*encoder, "=ZZ x=4"), "=ZZ x=4");
    EXPECT_EQ(Decode(*encoder, ""), "");
}

TEST(QuotedPrintable, EncodesLinesThatDecodeBack)
{
    const auto encoder = CreateEncoder(VorskEncoding::QUOTED_PRINTABLE);
    // A blank or tab before a line break is escaped so that trimming cannot remove it. A bare "\n"
    // becomes "\r\n", while a "\r" on its own is data and turns into "=0D".
    EXPECT_EQ(Encode(*encoder, "a=b \r\nc\t\nd\re"), "a=3Db=20\r\nc=09\r\nd=0De");
    const std::string longLine(200, 'x');
    const std::string text = Encode(*encoder, longLine);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        EXPECT_LE(end - start, 76u);
        // The last line has no break, so this moves past the end of the text and ends the loop.
        start = end + 2;
    }
    EXPECT_EQ(Decode(*encoder, text), longLine);
    // Binary data without line breaks comes back byte for byte.
    std::string binary = RandomBytes(3000, 3);
    // A lone "\n" is encoded as "\r\n" and would not come back as one byte, so both line break
    // characters are replaced first.
    for (auto& byte : binary)
        if (byte == '\r' || byte == '\n')
            byte = 'x';
    EXPECT_EQ(Decode(*encoder, Encode(*encoder, binary)), binary);
}

TEST(UUEncode, DataLinesBothWays)
{
    const auto encoder = CreateEncoder(VorskEncoding::UUENCODE);
    // "#" is the count 3 plus 32. The 24 bits of "Cat" split into 16, 54, 5 and 52, and adding 32
    // to each gives "0V%T".
    EXPECT_EQ(Encode(*encoder, "Cat"), "#0V%T\n");
    EXPECT_EQ(Encode(*encoder, std::string(3, '\0')), "#````\n");
    EXPECT_EQ(Decode(*encoder, "#0V%T\r\n"), "Cat");
    // 1000 bytes make 22 full lines of 45 and a last line of 10.
    const std::string large = RandomBytes(1000, 4);
    const std::string text = Encode(*encoder, large);
    EXPECT_EQ(text.substr(0, 1), "M"); // 45 bytes
    EXPECT_EQ(Decode(*encoder, text), large);
}

TEST(UUEncode, DecoderStopsAtTheEmptyLineAndFillsTrimmedBlanks)
{
    const auto encoder = CreateEncoder(VorskEncoding::UUENCODE);
    // The empty line is passed over; the "`" line, whose count is zero, ends the data, so the
    // second "Cat" is ignored.
    EXPECT_EQ(Decode(*encoder, "#0V%T\n\n`\n#0V%T\n"), "Cat");
    // Transports trim trailing blanks: a missing character is a zero.
    EXPECT_EQ(Decode(*encoder, "#0V%\n"), "Ca@");
    // A line never gives more than it announces.
    EXPECT_EQ(Decode(*encoder, "!0V%T\n"), "C");
}

TEST(CreateEncoder, UnknownAlgorithmIsAnError)
{
    try {
        // The value 7 stands for no encoder, and the message has to name it as a number.
        CreateEncoder(static_cast<VorskEncoding::EncodingAlgo>(7));
        FAIL();
    } catch (const VorskEncoding::EncodingException& error) {
        EXPECT_EQ(error.WhatUtf8(), "The encoding algorithm 7 is not known.");
    }
}

} // namespace
