// Code 1011 over a real pipe: the rendering reaches the caller's sink in
// 4096-byte pieces, each committed, and a client that goes away stops the
// writing but never the reading. And a thesaurus made from a real word list
// crosses codes 33 and 34 unchanged.

#include <InstanceHelper/DocumentRecords.h>
#include <InstanceHelper/HighlightQueryUserPrefs.h>
#include <InstanceHelper/HighlightedDocumentReader.h>
#include <InstanceHelper/InstanceMessages.h>
#include <InstanceHelper/MessageReadingWindow.h>
#include <InstanceHelper/ThesaurusRecords.h>

#include <VorskLanguage/VorskThesaurus.h>
#include <VorskWindows/VorskNamedPipe.h>

#include <VorskBase/VorskBinaryStream.h>

#include <Platform/ComHGlobal.h>
#include <Platform/ComResult.h>
#include <Platform/ComStream.h>
#include <Platform/Utf8.h>

#include <InstancePipePair.h>
#include <PipeTestSupport.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace Tolvan {
namespace HighlightRecordsPipeTest {
namespace {

// Records what reaches it; can report its client gone, or fail writes.
class TestSink : public HighlightOutputSink {
public:
    bool Write(const void* bytes, std::uint32_t count) override
    {
        events.push_back('w');
        pieces.emplace_back(static_cast<const char*>(bytes), count);
        return !failWrites;
    }
    bool Commit() override
    {
        events.push_back('c');
        return true;
    }
    bool Flush() override
    {
        events.push_back('f');
        return true;
    }
    bool IsClientConnected() override { return connected; }

    std::string Received() const
    {
        std::string all;
        for (const std::string& piece : pieces)
            all += piece;
        return all;
    }

    std::vector<std::string> pieces;
    std::string events;
    bool connected = true;
    bool failWrites = false;
};

class HighlightRecordsPipe : public VorskWindows::Testing::PipeTest {
protected:
    // One code 1011 exchange on `pair`: the stand-in answers with
    // `rendering`, then an envelope whose error text is `error` (none when
    // empty). Returns the request the stand-in read.
    static RequestHighlightQueryInDocument Highlight(Testing::InstancePipePair& pair, const std::string& rendering,
                                                     const std::u16string& error,
                                                     ResultHighlightQueryInDocumentReader& reader,
                                                     ResultDefaultCommand& envelope, bool& receiveFailed)
    {
        RequestHighlightQueryInDocument received;
        std::thread instance([&] {
            MessageReadingWindow window(*pair.server);
            Vorsk::BinaryStream stream(window);
            std::uint32_t code = 0;
            HighlightQueryUserPrefs prefs;
            stream >> code >> received;
            EXPECT_EQ(code, InstanceMessages::HighlightQueryInDocument);
            EXPECT_TRUE(ReadOptionalUserPrefs(stream, prefs));
            EXPECT_EQ(prefs.HighlightTags()->size(), 1u);
            window.EndMessage();
            pair.server->Write(rendering.data(), static_cast<std::uint32_t>(rendering.size()));
            pair.server->EndMessage();
            ResultDefaultCommand result;
            if (!error.empty())
                result.SetError(error);
            stream << result;
            pair.server->EndMessage();
        });
        Vorsk::BinaryStream stream(*pair.client);
        RequestHighlightQueryInDocument request;
        request.SetURI(u"file:///srv/report.pdf");
        request.SetDocumentID(17);
        request.SetQuery(u"kyto");
        HighlightQueryUserPrefs prefs;
        prefs.HighlightTags()->push_back({u"<mark>", u"</mark>"});
        stream << static_cast<std::uint32_t>(InstanceMessages::HighlightQueryInDocument) << request;
        WriteOptionalUserPrefs(stream, &prefs);
        pair.client->EndMessage();
        receiveFailed = false;
        try {
            reader.Receive(*pair.client, envelope);
        } catch (const ResultHighlightQueryInDocumentReader::OutputFailedException&) {
            receiveFailed = true;
        }
        instance.join();
        return received;
    }
};

std::string Rendering(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + i / 4096) & 0xFF);
    return bytes;
}

TEST_F(HighlightRecordsPipe, RenderingReachesTheSinkInCommittedPieces)
{
    Testing::InstancePipePair pair(Name());
    for (const std::size_t size : {std::size_t(0), std::size_t(4096), std::size_t(4097), std::size_t(5) << 20}) {
        SCOPED_TRACE(size);
        const std::string rendering = Rendering(size);
        TestSink output, response;
        ResultHighlightQueryInDocumentReader reader(output, &response);
        ResultDefaultCommand envelope;
        bool failed = false;
        const RequestHighlightQueryInDocument received = Highlight(pair, rendering, u"", reader, envelope, failed);
        EXPECT_FALSE(failed);
        EXPECT_EQ(received.GetQuery(), u"kyto");
        EXPECT_EQ(received.GetDocumentID(), 17u);
        EXPECT_EQ(output.Received().size(), size);
        EXPECT_TRUE(output.Received() == rendering);
        const std::size_t pieces = (size + 4095) / 4096;
        ASSERT_EQ(output.pieces.size(), pieces);
        for (std::size_t i = 0; i + 1 < pieces; ++i)
            EXPECT_EQ(output.pieces[i].size(), 4096u);
        // The construction's commit, then a write and a commit per piece;
        // the response flushed after each.
        std::string expected = "c";
        for (std::size_t i = 0; i < pieces; ++i)
            expected += "wc";
        EXPECT_EQ(output.events, expected);
        EXPECT_EQ(response.events, std::string(pieces, 'f'));
        EXPECT_FALSE(envelope.GetResultError().Error());
    }
}

TEST_F(HighlightRecordsPipe, ClientGoneStopsWritingButNotReading)
{
    Testing::InstancePipePair pair(Name());
    TestSink output, response;
    response.connected = false;
    ResultHighlightQueryInDocumentReader reader(output, &response);
    ResultDefaultCommand envelope;
    bool failed = false;
    Highlight(pair, Rendering(100000), u"late", reader, envelope, failed);
    EXPECT_FALSE(failed);
    EXPECT_FALSE(reader.IsClientConnected());
    EXPECT_EQ(output.events, "c");
    EXPECT_TRUE(response.events.empty());
    std::u16string message;
    EXPECT_TRUE(envelope.GetError(message));
    EXPECT_EQ(message, u"late");

    // A failing write: the rest is read, the envelope too, then the failure.
    TestSink failing;
    failing.failWrites = true;
    ResultHighlightQueryInDocumentReader second(failing);
    ResultDefaultCommand secondEnvelope;
    Highlight(pair, Rendering(20000), u"", second, secondEnvelope, failed);
    EXPECT_TRUE(failed);
    EXPECT_TRUE(second.OutputFailed());
    EXPECT_EQ(failing.events, "cw");

    // The pipe is between exchanges: a third one goes through whole.
    TestSink output3;
    ResultHighlightQueryInDocumentReader third(output3);
    ResultDefaultCommand thirdEnvelope;
    Highlight(pair, Rendering(5000), u"", third, thirdEnvelope, failed);
    EXPECT_FALSE(failed);
    EXPECT_TRUE(output3.Received() == Rendering(5000));
}

TEST_F(HighlightRecordsPipe, PlatformStreamSink)
{
    Platform::IStream* stream = nullptr;
    ASSERT_EQ(Platform::CreateStreamOnHGlobal(nullptr, true, &stream), Platform::S_OK);
    {
        Testing::InstancePipePair pair(Name());
        StreamOutputSink output(stream);
        ResultHighlightQueryInDocumentReader reader(output);
        ResultDefaultCommand envelope;
        bool failed = false;
        Highlight(pair, Rendering(10000), u"", reader, envelope, failed);
        EXPECT_FALSE(failed);
    }
    Platform::STATSTG status{};
    ASSERT_EQ(stream->Stat(&status, Platform::STATFLAG_NONAME), Platform::S_OK);
    EXPECT_EQ(status.cbSize.QuadPart, 10000u);
    Platform::LARGE_INTEGER start{};
    stream->Seek(start, Platform::STREAM_SEEK_SET, nullptr);
    std::string back(10000, '\0');
    std::uint32_t read = 0;
    stream->Read(back.data(), 10000, &read);
    EXPECT_EQ(read, 10000u);
    EXPECT_TRUE(back == Rendering(10000));
    stream->Release();
}

// A thesaurus from mythes-en-us, as the thesaurus tests build theirs.
std::string ThesaurusXML()
{
    std::ifstream file("/usr/share/mythes/th_en_US_v2.dat");
    std::string line;
    if (!std::getline(file, line))
        return std::string();
    VorskLanguage::Thesaurus thesaurus(VorskLanguage::Language::PORTER_STEMMING);
    std::size_t added = 0;
    while (added < 2000 && std::getline(file, line)) {
        const std::size_t bar = line.find('|');
        if (bar == std::string::npos)
            continue;
        const std::u16string keyword = Platform::WidenUtf8(line.substr(0, bar));
        std::vector<std::u16string> synonyms;
        const int meanings = std::atoi(line.c_str() + bar + 1);
        for (int m = 0; m < meanings && std::getline(file, line); ++m) {
            std::size_t start = line.find('|');
            while (start != std::string::npos) {
                const std::size_t end = line.find('|', start + 1);
                const std::string synonym = line.substr(start + 1, end == std::string::npos ? end : end - start - 1);
                if (!synonym.empty())
                    synonyms.push_back(Platform::WidenUtf8(synonym));
                start = end;
            }
        }
        if (keyword.empty() || synonyms.empty())
            continue;
        try {
            thesaurus.AddKeyword(keyword, synonyms, VorskLanguage::Thesaurus::Or, false);
            ++added;
        } catch (const VorskLanguage::ThesaurusException&) {
        }
    }
    std::string xml;
    thesaurus.SaveToXML(xml);
    return xml;
}

TEST_F(HighlightRecordsPipe, ThesaurusTextCrossesCodes33And34Unchanged)
{
    const std::string xml = ThesaurusXML();
    ASSERT_GT(xml.size(), 0xFFFFu) << "mythes-en-us is missing or short";
    Testing::InstancePipePair pair(Name());
    std::string saved;
    std::thread instance([&] {
        MessageReadingWindow window(*pair.server);
        Vorsk::BinaryStream stream(window);
        std::uint32_t code = 0;
        RequestLoadThesaurus load;
        stream >> code >> load;
        window.EndMessage();
        EXPECT_EQ(code, InstanceMessages::LoadThesaurus);
        EXPECT_EQ(load.PhysicalIndexID(), 3);
        ResultLoadThesaurus loaded;
        loaded.ThesaurusAsXML(xml);
        loaded.StemmingType(VorskLanguage::Language::PORTER_STEMMING);
        stream << loaded;
        pair.server->EndMessage();
        RequestSaveThesaurus save;
        stream >> code >> save;
        window.EndMessage();
        EXPECT_EQ(code, InstanceMessages::SaveThesaurus);
        saved = save.ThesaurusAsXML();
        stream << ResultDefaultCommand();
        pair.server->EndMessage();
    });
    Vorsk::BinaryStream stream(*pair.client);
    RequestLoadThesaurus load;
    load.PhysicalIndexID(3);
    stream << static_cast<std::uint32_t>(InstanceMessages::LoadThesaurus) << load;
    pair.client->EndMessage();
    ResultLoadThesaurus loaded;
    stream >> loaded;
    pair.client->EndMessage();
    EXPECT_TRUE(loaded.ThesaurusAsXML() == xml);
    EXPECT_EQ(loaded.StemmingType(), VorskLanguage::Language::PORTER_STEMMING);

    RequestSaveThesaurus save;
    save.PhysicalIndexID(3);
    save.ThesaurusAsXML(loaded.ThesaurusAsXML());
    stream << static_cast<std::uint32_t>(InstanceMessages::SaveThesaurus) << save;
    pair.client->EndMessage();
    ResultDefaultCommand answer;
    stream >> answer;
    pair.client->EndMessage();
    instance.join();
    EXPECT_TRUE(saved == xml);
    EXPECT_FALSE(answer.GetResultError().Error());

    // The text is the thesaurus: it loads back to the same mappings.
    VorskLanguage::Thesaurus original(VorskLanguage::Language::PORTER_STEMMING);
    original.LoadFromXMLString(xml);
    VorskLanguage::Thesaurus received(VorskLanguage::Language::PORTER_STEMMING);
    received.LoadFromXMLString(saved);
    EXPECT_EQ(received.GetThesaurusMap(), original.GetThesaurusMap());
}

} // namespace
} // namespace HighlightRecordsPipeTest
} // namespace Tolvan
