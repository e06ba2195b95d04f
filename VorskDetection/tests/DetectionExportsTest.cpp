// The C entry points over COM streams.

#include <VorskDetection/VorskDetectionExports.h>

#include <Platform/ComStream.h>
#include <Platform/ComString.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

using Platform::HRESULT;

// An IStream over a string, with switchable failures. Its count must come
// back to 1 (the test's own reference) after every call.
class TestStream : public Platform::IStream {
public:
    explicit TestStream(std::string bytes = {}) : m_Bytes(std::move(bytes)) {}

    // The switches let one object play a caller's faulty stream. They can be changed between
    // calls, and tests do so without making a new stream.
    bool m_OffersStream = true;
    bool m_StatFails = false;
    HRESULT m_WriteResult = Platform::S_OK;
    bool m_ShortWrites = false;
    std::uint32_t m_Count = 1;
    std::string m_Bytes;
    std::size_t m_Position = 0;

    // Follows the COM rule that a successful query adds a reference for the caller and a refused
    // one sets the pointer to null. IUnknown is still answered when m_OffersStream is off, so the
    // object then looks like a COM object that is no stream.
    HRESULT QueryInterface(Platform::REFIID iid, void** object) override
    {
        if (iid == Platform::IID_IUnknown || (m_OffersStream && iid == Platform::IID_IStream)) {
            *object = this;
            AddRef();
            return Platform::S_OK;
        }
        *object = nullptr;
        return Platform::E_NOINTERFACE;
    }
    std::uint32_t AddRef() override { return ++m_Count; }
    // The count reaching 0 does not delete the object, because the tests keep it on the stack and
    // read m_Count afterwards.
    std::uint32_t Release() override { return --m_Count; }

    HRESULT Read(void* bytes, std::uint32_t count, std::uint32_t* read) override
    {
        // The inner min keeps the subtraction from wrapping when a seek has gone past the end; n
        // is then 0.
        const std::size_t n = std::min<std::size_t>(count, m_Bytes.size() - std::min(m_Position, m_Bytes.size()));
        std::memcpy(bytes, m_Bytes.data() + m_Position, n);
        m_Position += n;
        *read = static_cast<std::uint32_t>(n);
        // S_FALSE is a success code, so a reader has to go by the count in *read to notice a short
        // or empty read.
        return n < count ? Platform::S_FALSE : Platform::S_OK;
    }
    HRESULT Write(const void* bytes, std::uint32_t count, std::uint32_t* written) override
    {
        if (Platform::FAILED(m_WriteResult))
            return m_WriteResult;
        // A short write still answers S_OK and tells the truth only in *written. A caller that
        // checks just the result would lose the other half.
        const std::uint32_t n = m_ShortWrites ? count / 2 : count;
        // Bytes go to the end whatever m_Position is, and the position does not move, so m_Bytes
        // shows the output in the order it was written.
        m_Bytes.append(static_cast<const char*>(bytes), n);
        *written = n;
        return Platform::S_OK;
    }
    HRESULT Seek(Platform::LARGE_INTEGER move, std::uint32_t origin, Platform::ULARGE_INTEGER* position) override
    {
        const std::int64_t base = origin == Platform::STREAM_SEEK_SET   ? 0
                                  : origin == Platform::STREAM_SEEK_CUR ? static_cast<std::int64_t>(m_Position)
                                                                        : static_cast<std::int64_t>(m_Bytes.size());
        m_Position = static_cast<std::size_t>(base + move.QuadPart);
        if (position != nullptr)
            position->QuadPart = m_Position;
        return Platform::S_OK;
    }
    HRESULT SetSize(Platform::ULARGE_INTEGER) override { return Platform::E_NOTIMPL; }
    HRESULT CopyTo(Platform::IStream*, Platform::ULARGE_INTEGER, Platform::ULARGE_INTEGER*,
                   Platform::ULARGE_INTEGER*) override
    {
        return Platform::E_NOTIMPL;
    }
    HRESULT Commit(std::uint32_t) override { return Platform::S_OK; }
    HRESULT Revert() override { return Platform::E_NOTIMPL; }
    HRESULT LockRegion(Platform::ULARGE_INTEGER, Platform::ULARGE_INTEGER, std::uint32_t) override
    {
        return Platform::E_NOTIMPL;
    }
    HRESULT UnlockRegion(Platform::ULARGE_INTEGER, Platform::ULARGE_INTEGER, std::uint32_t) override
    {
        return Platform::E_NOTIMPL;
    }
    HRESULT Stat(Platform::STATSTG* status, std::uint32_t) override
    {
        // Answers a plain failure although the stream itself can still be read, which separates a
        // missing size from a missing interface.
        if (m_StatFails)
            return Platform::E_FAIL;
        *status = Platform::STATSTG{};
        status->type = Platform::STGTY_STREAM;
        status->cbSize.QuadPart = m_Bytes.size();
        return Platform::S_OK;
    }
    HRESULT Clone(Platform::IStream**) override { return Platform::E_NOTIMPL; }
};

// The accented letters are single bytes in code page 1252. The literal is split after the last
// \xE9 because a hex escape takes in every hex digit that follows, and the c of "cole" is one.
const char* const FRENCH =
    "Le petit village se trouve au bord de la rivi\xE8re, entre les collines et la for\xEAt. Chaque matin, "
    "les habitants se r\xE9veillent t\xF4t pour aller travailler dans les champs ou \xE0 la boulangerie, "
    "o\xF9 l'on pr\xE9pare le pain depuis plus de cent ans. Les enfants vont \xE0 l'\xE9" "cole du village.";

TEST(DetectionExportsTest, MissingArgumentsAndObjectsWithoutStreams)
{
    TestStream stream("text");
    Vorsk::CHARSET charset = 0;
    Vorsk::LANGUAGE language = 0;
    EXPECT_EQ(DetectCharset(nullptr, &charset), VorskDetection::DETECTION_MISSING_ARGUMENT);
    EXPECT_EQ(DetectCharset(&stream, nullptr), VorskDetection::DETECTION_MISSING_ARGUMENT);
    EXPECT_EQ(DetectCharsetAndLanguageFromRawText(&stream, &charset, nullptr), VorskDetection::DETECTION_MISSING_ARGUMENT);
    EXPECT_EQ(DetectCharsetAndLanguageFromWebPage(&stream, nullptr, &language), VorskDetection::DETECTION_MISSING_ARGUMENT);
    EXPECT_EQ(DetectLanguageFromRawText(&stream, 1252, nullptr), VorskDetection::DETECTION_MISSING_ARGUMENT);

    // The same refused interface is reported in two ways: the detection functions use their own
    // result codes, while DetectFileType and ConvertCharsetFromStream return an HRESULT.
    stream.m_OffersStream = false;
    EXPECT_EQ(DetectCharset(&stream, &charset), VorskDetection::DETECTION_NOT_A_STREAM);
    Platform::BSTR mime = nullptr;
    EXPECT_EQ(DetectFileType(&stream, &mime), Platform::E_INVALIDARG);
    TestStream output;
    EXPECT_EQ(ConvertCharsetFromStream(1252, 65001, &stream, &output), Platform::E_INVALIDARG);
    stream.m_OffersStream = true;
    stream.m_StatFails = true;
    EXPECT_EQ(DetectCharsetFromWebPage(&stream, &charset), VorskDetection::DETECTION_NOT_A_STREAM);

    EXPECT_EQ(DetectFileType(nullptr, &mime), Platform::E_POINTER);
    EXPECT_EQ(DetectFileType(&stream, nullptr), Platform::E_POINTER);
    EXPECT_EQ(ConvertCharsetFromStream(1252, 65001, nullptr, &output), Platform::E_POINTER);
    EXPECT_EQ(ConvertCharsetFromStream(1252, 12345, &stream, &output), Platform::E_INVALIDARG);
    // Every call above, refused ones included, must have released whatever references it took.
    EXPECT_EQ(stream.m_Count, 1u);
    EXPECT_EQ(output.m_Count, 1u);
}

TEST(DetectionExportsTest, SizesOfStreams)
{
    Vorsk::CHARSET charset = 12345;
    Vorsk::LANGUAGE language = 99;
    TestStream empty;
    EXPECT_EQ(DetectCharset(&empty, &charset), VorskDetection::DETECTION_EMPTY_INPUT);
    EXPECT_EQ(DetectCharsetAndLanguageFromRawText(&empty, &charset, &language), VorskDetection::DETECTION_EMPTY_INPUT);
    // Three bytes leave nothing for the web-page functions; fewer wrap to
    // 65536.
    TestStream three("abc");
    EXPECT_EQ(DetectCharsetFromWebPage(&three, &charset), VorskDetection::DETECTION_EMPTY_INPUT);
    EXPECT_EQ(DetectCharset(&three, &charset), VorskDetection::DETECTION_DONE);
    TestStream two("ab");
    EXPECT_EQ(DetectCharsetFromWebPage(&two, &charset), VorskDetection::DETECTION_DONE);
    // Plain ASCII is reported as 1252, not as a charset of its own.
    EXPECT_EQ(charset, 1252);

    // 100000 bytes: only the first 65536 are looked at, so a UTF-8 tail
    // after 65536 ASCII bytes changes nothing.
    std::string large(65536, 'a');
    for (int i = 0; i < 5000; ++i)
        large += "\xC3\xA9";
    // 65536 letters and 5000 two-byte characters make 75536 bytes; the resize fills up to 100000
    // with b.
    large.resize(100000, 'b');
    TestStream stream(large);
    // Starting at 500 shows that detection goes back to the beginning. The final position is
    // 65536, where reading on from 500 would have ended at 66036.
    stream.m_Position = 500;
    EXPECT_EQ(DetectCharset(&stream, &charset), VorskDetection::DETECTION_DONE);
    EXPECT_EQ(charset, 1252);
    EXPECT_EQ(stream.m_Position, 65536u);
    EXPECT_EQ(stream.m_Count, 1u);
}

TEST(DetectionExportsTest, LanguagesThroughStreams)
{
    TestStream stream(FRENCH);
    Vorsk::CHARSET charset = 0;
    Vorsk::LANGUAGE language = 0;
    EXPECT_EQ(DetectCharsetAndLanguageFromRawText(&stream, &charset, &language), VorskDetection::DETECTION_DONE);
    EXPECT_EQ(charset, 1252);
    EXPECT_EQ(language, 2);
    // Set back to 0 so that the 2 from the call before cannot pass for this call's answer.
    language = 0;
    EXPECT_EQ(DetectLanguageFromRawText(&stream, 1252, &language), VorskDetection::DETECTION_DONE);
    EXPECT_EQ(language, 2);
    TestStream page("<html><body><p>" + std::string(FRENCH) + "</p></body></html>");
    charset = 0;
    language = 0;
    EXPECT_EQ(DetectCharsetAndLanguageFromWebPage(&page, &charset, &language), VorskDetection::DETECTION_DONE);
    EXPECT_EQ(charset, 1252);
    EXPECT_EQ(language, 2);
    EXPECT_EQ(stream.m_Count, 1u);
    EXPECT_EQ(page.m_Count, 1u);
}

TEST(DetectionExportsTest, FileTypes)
{
    // Starts as a non-null pointer so that the null check below proves the call itself cleared it.
    Platform::BSTR mime = reinterpret_cast<Platform::BSTR>(1);
    TestStream empty;
    EXPECT_EQ(DetectFileType(&empty, &mime), Platform::S_FALSE);
    EXPECT_EQ(mime, nullptr);

    TestStream pdf("%PDF-1.4\n1 0 obj << >> endobj\n");
    EXPECT_EQ(DetectFileType(&pdf, &mime), Platform::S_OK);
    // An ASSERT, since building a string from a null pointer on the next line would be undefined.
    ASSERT_NE(mime, nullptr);
    EXPECT_EQ(std::u16string(mime), u"application/pdf");
    // The returned string belongs to the caller, who has to free it with SysFreeString.
    Platform::SysFreeString(mime);
    EXPECT_EQ(pdf.m_Count, 1u);

    // Read from the current position.
    TestStream later("xx%PDF-1.4");
    // Reading from the start would meet "xx" first. Unlike DetectCharset, this call leaves the
    // position to its caller.
    later.m_Position = 2;
    EXPECT_EQ(DetectFileType(&later, &mime), Platform::S_OK);
    Platform::SysFreeString(mime);
}

TEST(DetectionExportsTest, CharsetConversion)
{
    TestStream input("A\xE9");
    TestStream output;
    EXPECT_EQ(ConvertCharsetFromStream(1252, 65001, &input, &output), Platform::S_OK);
    EXPECT_EQ(output.m_Bytes, "A\xC3\xA9");

    TestStream empty;
    // An empty input is not an error: S_FALSE is a success code that says there was nothing to
    // convert.
    EXPECT_EQ(ConvertCharsetFromStream(1252, 65001, &empty, &output), Platform::S_FALSE);

    // Large inputs go through in pieces, across charsets without a direct
    // function.
    std::string large;
    // 3000 times four bytes make 12000. Both code pages use one byte for each of these characters,
    // so the output must have the same length, with E9 turned into 82.
    for (int i = 0; i < 3000; ++i)
        large += "\xE9t\xE9 ";
    TestStream big(large);
    TestStream wide;
    EXPECT_EQ(ConvertCharsetFromStream(1252, 850, &big, &wide), Platform::S_OK);
    ASSERT_EQ(wide.m_Bytes.size(), large.size());
    EXPECT_EQ(wide.m_Bytes.substr(0, 4), "\x82t\x82 ");

    // A failed write returns its code; a short one E_FAIL.
    TestStream again("A\xE9");
    TestStream failing;
    failing.m_WriteResult = Platform::E_ACCESSDENIED;
    EXPECT_EQ(ConvertCharsetFromStream(1252, 65001, &again, &failing), Platform::E_ACCESSDENIED);
    TestStream onceMore("A\xE9");
    TestStream shortWrites;
    // The input becomes the three bytes 41 C3 A9, so when they are written together the stream
    // takes one of them and still reports success.
    shortWrites.m_ShortWrites = true;
    EXPECT_EQ(ConvertCharsetFromStream(1252, 65001, &onceMore, &shortWrites), Platform::E_FAIL);
    // The output's references must be given back on the failing paths too.
    EXPECT_EQ(failing.m_Count, 1u);
    EXPECT_EQ(shortWrites.m_Count, 1u);
}

} // namespace
