// Every stream a caller can get for a message's attachment, read to its end
// as a reader that reads until nothing comes back reads it: the data
// property opened as a COM stream, the mail library's stream buffer over it,
// a binary stream over that buffer, the library's own COM stream and binary
// stream objects over it in turn. Each must hand out every byte, end with a
// short read (or one of exactly what was left) and then give 0, never fail.
// The mails hold a by-value attachment before an attached message, one in
// the attached message and one after it, of sizes around the blocks of the
// readers and of the buffers (4096, 32768, 65536).

#include <VorskMAPI/VorskFolder.h>
#include <VorskMAPI/VorskMessageStore.h>
#include <VorskMAPI/VorskSession.h>

#include <PlatformMAPI/MAPICodes.h>
#include <PlatformMAPI/MAPITags.h>

#include <Platform/Utf8.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskCOM/VorskBinaryStreamObject.h>
#include <VorskCOMHelper/VorskStreamBuffers.h>
#include <VorskCOMHelper/VorskStreamHelpers.h>

#include "MimeTestSupport.h"

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace VorskMAPIAttachmentStreamsTests {

// Sizes of the attachments, around the blocks of every buffer on the way.
constexpr std::uint32_t SIZES[] = {1, 2, 999, 1000, 1001, 4095, 4096, 4097, 32767, 32768, 32769, 65536, 65537, 100003};
// Blocks the readers ask for; each attachment's own size, one less and one
// more are asked for too.
constexpr std::uint32_t BLOCKS[] = {1, 7, 1000, 4096, 32768, 65536, 1u << 20};

using VorskMAPITesting::Base64Lines;
using VorskMAPITesting::SeededBytes;

// A file part of a multipart body.
std::string FilePart(const std::string& boundary, const std::string& name, const std::string& bytes)
{
    return "--" + boundary +
           "\nContent-Type: application/octet-stream\nContent-Transfer-Encoding: base64\n"
           "Content-Disposition: attachment; filename=\"" +
           name + "\"\n\n" + Base64Lines(bytes) + "\n";
}

// A mail as Python's email package writes one: a body, a file, an attached
// message with a file of its own, and a file after the attached message.
std::string Mail(std::uint32_t size, const std::string& before, const std::string& inner, const std::string& after)
{
    return "From: ann@example.org\nTo: bob@example.org\nSubject: Files of " + std::to_string(size) +
           " bytes\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"==mix==\"\n\n"
           "--==mix==\nContent-Type: text/plain\n\nThree files.\n\n" +
           FilePart("==mix==", "before.bin", before) +
           "--==mix==\nContent-Type: message/rfc822\nContent-Disposition: attachment\n\n"
           "From: carol@example.org\nSubject: Forwarded\nMIME-Version: 1.0\n"
           "Content-Type: multipart/mixed; boundary=\"==in==\"\n\n"
           "--==in==\nContent-Type: text/plain\n\nOne file.\n\n" +
           FilePart("==in==", "inner.bin", inner) + "--==in==--\n\n" + FilePart("==mix==", "after.bin", after) +
           "--==mix==--\n";
}

// What one reader got: the bytes, and what went wrong on the way.
struct Reading {
    std::string bytes;
    std::string failure;
};

// A reader of an attachment's data, `block` bytes at a time.
using Reader = std::function<Reading(const VorskMAPI::Message&, std::uint32_t number, std::uint32_t block)>;

// The data property opened as a COM stream.
Vorsk::SmartPtr<Platform::IStream> OpenDataStream(const VorskMAPI::Message& message, std::uint32_t number)
{
    Platform::IAttach* attachment = nullptr;
    if (message.Get()->OpenAttach(number, nullptr, Platform::MAPI_BEST_ACCESS, &attachment) != Platform::S_OK)
        return {};
    const Vorsk::SmartPtr<Platform::IAttach> held(attachment, false);
    Platform::IUnknown* opened = nullptr;
    if (held->OpenProperty(Platform::PR_ATTACH_DATA_BIN, &Platform::IID_IStream, 0, 0, &opened) != Platform::S_OK)
        return {};
    const Vorsk::SmartPtr<Platform::IUnknown> data(opened, false);
    Platform::IStream* stream = nullptr;
    if (data->QueryInterface(Platform::IID_IStream, reinterpret_cast<void**>(&stream)) != Platform::S_OK)
        return {};
    return Vorsk::SmartPtr<Platform::IStream>(stream, false);
}

// Reads a COM stream until a read gives 0 bytes: every answer a success,
// a short read only as the last one before 0.
Reading ReadComStream(Platform::ISequentialStream& stream, std::uint32_t block)
{
    Reading reading;
    std::vector<char> buffer(block);
    bool shortRead = false;
    for (;;) {
        std::uint32_t got = 0xFFFFFFFF;
        const Platform::HRESULT answer = stream.Read(buffer.data(), block, &got);
        if (Platform::FAILED(answer) || got > block) {
            reading.failure = "read answered " + std::to_string(answer) + " with " + std::to_string(got) + " bytes";
            return reading;
        }
        if (got == 0)
            break;
        if (shortRead)
            reading.failure = "a short read before the last";
        shortRead = got < block;
        reading.bytes.append(buffer.data(), got);
    }
    // And nothing after the end, asked again.
    std::uint32_t got = 0xFFFFFFFF;
    if (Platform::FAILED(stream.Read(buffer.data(), block, &got)) || got != 0)
        reading.failure = "a read after the end did not give 0";
    return reading;
}

// Reads a buffer until Get gives 0; then 0 again and the end of the data.
template <class Getter>
Reading ReadByGet(Getter&& get, std::uint32_t block)
{
    Reading reading;
    std::vector<char> buffer(block);
    try {
        for (std::uint32_t got; (got = get(buffer.data(), block)) != 0;)
            reading.bytes.append(buffer.data(), got);
        if (get(buffer.data(), block) != 0)
            reading.failure = "a get after the end did not give 0";
    } catch (const Vorsk::BaseException& error) {
        reading.failure = "threw " + Platform::NarrowToUtf8(error.What());
    }
    return reading;
}

const std::vector<std::pair<std::string, Reader>>& Readers()
{
    static const std::vector<std::pair<std::string, Reader>> readers = {
        {"the mail library's buffer, by Get",
         [](const VorskMAPI::Message& message, std::uint32_t number, std::uint32_t block) {
             const std::unique_ptr<VorskCOM::IStreamBuffer> data(message.OpenBinaryAttachment(number));
             Reading reading = ReadByGet([&](void* to, std::uint32_t n) { return data->Get(to, n); }, block);
             if (reading.failure.empty() && !data->EndOfFile())
                 reading.failure = "not at the end of the data";
             return reading;
         }},
        {"a binary stream over the mail library's buffer, by Get",
         [](const VorskMAPI::Message& message, std::uint32_t number, std::uint32_t block) {
             const std::unique_ptr<VorskCOM::IStreamBuffer> data(message.OpenBinaryAttachment(number));
             Vorsk::BinaryStream stream(*data);
             return ReadByGet([&](void* to, std::uint32_t n) { return stream.Get(to, n); }, block);
         }},
        {"the mail library's buffer, by a Read of what is left then Get",
         [](const VorskMAPI::Message& message, std::uint32_t number, std::uint32_t block) {
             const std::unique_ptr<VorskCOM::IStreamBuffer> data(message.OpenBinaryAttachment(number));
             Reading reading;
             try {
                 const std::uint32_t size = data->Size();
                 const std::uint32_t first = std::min(block, size);
                 std::string bytes(size, '\0');
                 data->Read(bytes.data(), first);
                 data->Read(bytes.data() + first, size - first);
                 reading.bytes = bytes;
                 char more = 0;
                 if (data->Get(&more, 1) != 0)
                     reading.failure = "a get after the end did not give 0";
             } catch (const Vorsk::BaseException& error) {
                 reading.failure = "threw " + Platform::NarrowToUtf8(error.What());
             }
             return reading;
         }},
        {"the mail library's buffer, by Copy",
         [](const VorskMAPI::Message& message, std::uint32_t number, std::uint32_t block) {
             const std::unique_ptr<VorskCOM::IStreamBuffer> data(message.OpenBinaryAttachment(number));
             Reading reading;
             try {
                 // A first block by Get, the rest by a copy asking for more
                 // than is left.
                 std::string first(block, '\0');
                 first.resize(data->Get(first.data(), block));
                 Vorsk::ByteStreamBuf rest;
                 data->Copy(rest, 0xFFFFFFFFu);
                 reading.bytes = first + rest.Bytes();
             } catch (const Vorsk::BaseException& error) {
                 reading.failure = "threw " + Platform::NarrowToUtf8(error.What());
             }
             return reading;
         }},
        {"the data property's COM stream",
         [](const VorskMAPI::Message& message, std::uint32_t number, std::uint32_t block) {
             const Vorsk::SmartPtr<Platform::IStream> stream = OpenDataStream(message, number);
             return stream ? ReadComStream(*stream, block) : Reading{{}, "no stream"};
         }},
        {"a clone of the data property's COM stream, from the middle",
         [](const VorskMAPI::Message& message, std::uint32_t number, std::uint32_t block) {
             const Vorsk::SmartPtr<Platform::IStream> stream = OpenDataStream(message, number);
             if (!stream)
                 return Reading{{}, "no stream"};
             Platform::STATSTG status = {};
             stream->Stat(&status, Platform::STATFLAG_NONAME);
             const std::uint32_t half = status.cbSize.LowPart / 2;
             std::string first(half, '\0');
             std::uint32_t got = 0;
             stream->Read(first.data(), half, &got);
             first.resize(got);
             Platform::IStream* copy = nullptr;
             if (stream->Clone(&copy) != Platform::S_OK)
                 return Reading{{}, "no clone"};
             const Vorsk::SmartPtr<Platform::IStream> clone(copy, false);
             Reading reading = ReadComStream(*clone, block);
             reading.bytes = first + reading.bytes;
             return reading;
         }},
        {"the data property's COM stream, copied to another",
         [](const VorskMAPI::Message& message, std::uint32_t number, std::uint32_t block) {
             const Vorsk::SmartPtr<Platform::IStream> stream = OpenDataStream(message, number);
             if (!stream)
                 return Reading{{}, "no stream"};
             Vorsk::ByteStreamBuf target;
             const Vorsk::SmartPtr<VorskCOM::ISSHelper> copy(
                 new VorskCOM::ISSHelper(&target, VorskCOM::ISSHelper::WRITABLE, false));
             Reading reading;
             for (;;) {
                 Platform::ULARGE_INTEGER count, read, written;
                 count.QuadPart = block;
                 read.QuadPart = written.QuadPart = 0xFFFFFFFF;
                 const Platform::HRESULT answer = stream->CopyTo(copy.Get(), count, &read, &written);
                 if (Platform::FAILED(answer) || read.QuadPart != written.QuadPart || read.QuadPart > block) {
                     reading.failure = "copy answered " + std::to_string(answer);
                     break;
                 }
                 if (read.QuadPart == 0)
                     break;
             }
             reading.bytes = target.Bytes();
             return reading;
         }},
        {"the library's COM stream over the mail library's buffer",
         [](const VorskMAPI::Message& message, std::uint32_t number, std::uint32_t block) {
             const std::unique_ptr<VorskCOM::IStreamBuffer> data(message.OpenBinaryAttachment(number));
             const Vorsk::SmartPtr<VorskCOM::ISSHelper> stream(
                 new VorskCOM::ISSHelper(data.get(), VorskCOM::ISSHelper::READABLE, false));
             return ReadComStream(*stream, block);
         }},
        {"a sequential stream buffer over the data property's COM stream",
         [](const VorskMAPI::Message& message, std::uint32_t number, std::uint32_t block) {
             const Vorsk::SmartPtr<Platform::IStream> stream = OpenDataStream(message, number);
             if (!stream)
                 return Reading{{}, "no stream"};
             VorskCOM::ISequentialStreamBuffer data(Vorsk::SmartPtr<Platform::ISequentialStream>(stream.Get()));
             return ReadByGet([&](void* to, std::uint32_t n) { return data.Get(to, n); }, block);
         }},
        {"the library's binary stream object over the mail library's buffer",
         [](const VorskMAPI::Message& message, std::uint32_t number, std::uint32_t block) {
             const std::unique_ptr<VorskCOM::IStreamBuffer> data(message.OpenBinaryAttachment(number));
             Vorsk::BinaryStream exposed(*data);
             VorskCOM::Buffer other(VorskCOM::CreateBinaryStream(&exposed));
             Reading reading = ReadByGet([&](void* to, std::uint32_t n) { return other.Get(to, n); }, block);
             if (reading.failure.empty() && !other.EndOfFile())
                 reading.failure = "not at the end of the data";
             return reading;
         }},
    };
    return readers;
}

class AttachmentStreamsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char* old = std::getenv("KYTO_MAPI_PROFILES"))
            m_Old = old;
        const std::string root = m_Scratch.File("Maildir");
        for (const char* sub : {"", "/cur", "/new", "/tmp"})
            ASSERT_EQ(::mkdir((root + sub).c_str(), 0700), 0);
        unsigned seed = 0;
        for (const std::uint32_t size : SIZES) {
            std::vector<std::string> files;
            for (const std::uint32_t each : {size, size + 3, size + 5})
                files.push_back(SeededBytes(each, ++seed));
            std::ofstream(root + "/cur/" + std::to_string(1700000000 + seed) + ".M1P1.host:2,S", std::ios::binary)
                << Mail(size, files[0], files[1], files[2]);
            m_Files.push_back(files);
        }
        const std::string profiles = m_Scratch.Create(
            "profiles.conf", "# test profiles\n[Mail]\ndefault = yes\nstore = Local mail | " + root + "\n");
        ::setenv("KYTO_MAPI_PROFILES", profiles.c_str(), 1);
        m_Session = VorskMAPI::SessionPtr(new VorskMAPI::Session(false));
        m_Session->Logon(u"Mail");
        m_Store = m_Session->OpenDefaultMsgStore();
    }
    void TearDown() override
    {
        m_Store.Reset();
        m_Session.Reset();
        if (m_Old.empty())
            ::unsetenv("KYTO_MAPI_PROFILES");
        else
            ::setenv("KYTO_MAPI_PROFILES", m_Old.c_str(), 1);
    }

    // The mails in the order of their files.
    std::vector<VorskMAPI::Message> Messages() const
    {
        const VorskMAPI::Folder inbox = m_Store->GetIPMRootFolder().OpenSubFolder(u"Inbox");
        const std::atomic<bool> running{false};
        VorskMAPI::EntryIDVector ids;
        inbox.GetMessages(running, ids);
        std::vector<VorskMAPI::Message> messages;
        for (const auto& id : ids)
            messages.push_back(inbox.OpenMessage(*id));
        return messages;
    }

    // The by-value attachments of a message and of the messages it
    // attaches, in text order: the message that holds each, its number.
    static void ByValue(const VorskMAPI::Message& message,
                        std::vector<std::pair<VorskMAPI::Message, std::uint32_t>>& found)
    {
        VorskMAPI::Message::AttachAttrVector list;
        message.GetAttachments(list);
        for (const auto& attachment : list) {
            if (attachment->type == VorskMAPI::Message::AttachmentEmbedded) {
                bool hidden = false;
                ByValue(message.OpenMessageAttachment(attachment->number, hidden), found);
            } else if (attachment->type == VorskMAPI::Message::AttachmentByValue) {
                found.emplace_back(message, attachment->number);
            }
        }
    }

    std::vector<std::vector<std::string>> m_Files;

private:
    Vorsk::Testing::ScratchDirectory m_Scratch;
    std::string m_Old;
    VorskMAPI::SessionPtr m_Session;
    VorskMAPI::MessageStorePtr m_Store;
};

TEST_F(AttachmentStreamsTest, EveryStreamOfAnAttachmentReadsToItsEndThenGivesNothing)
{
    const std::vector<VorskMAPI::Message> messages = Messages();
    ASSERT_EQ(messages.size(), m_Files.size());
    std::size_t readings = 0;
    for (std::size_t index = 0; index < messages.size(); ++index) {
        std::vector<std::pair<VorskMAPI::Message, std::uint32_t>> found;
        ByValue(messages[index], found);
        ASSERT_EQ(found.size(), 3u) << "before, inside and after the attached message";
        for (std::size_t file = 0; file < found.size(); ++file) {
            const std::string& expected = m_Files[index][file];
            const auto size = static_cast<std::uint32_t>(expected.size());
            std::vector<std::uint32_t> blocks(std::begin(BLOCKS), std::end(BLOCKS));
            blocks.insert(blocks.end(), {size - 1, size, size + 1});
            for (const auto& [name, reader] : Readers()) {
                for (const std::uint32_t block : blocks) {
                    if (block == 0)
                        continue;
                    SCOPED_TRACE(name + ", file " + std::to_string(file) + " of " + std::to_string(size) +
                                 " bytes, blocks of " + std::to_string(block));
                    const Reading reading = reader(found[file].first, found[file].second, block);
                    EXPECT_EQ(reading.failure, "");
                    EXPECT_EQ(reading.bytes.size(), expected.size());
                    EXPECT_TRUE(reading.bytes == expected);
                    ++readings;
                }
            }
        }
    }
    EXPECT_GT(readings, 1000u);
}

} // namespace VorskMAPIAttachmentStreamsTests
