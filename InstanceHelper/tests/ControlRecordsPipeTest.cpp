// Configuration section replies and directly added documents over a real
// pipe: the section trees arrive whole and in order, and the document data
// crosses the disk-spilling buffer byte for byte, within its limit.

#include <InstanceHelper/ConfigSectionRecords.h>
#include <InstanceHelper/InstanceMessages.h>
#include <InstanceHelper/MessageReadingWindow.h>
#include <InstanceHelper/RequestAddDocument.h>

#include <VorskConfig/VorskXMLConfigStream.h>
#include <VorskWindows/VorskNamedPipe.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskException.h>

#include <InstancePipePair.h>
#include <PipeTestSupport.h>
#include <VorskOpenFiles.h>

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace Tolvan {
namespace ControlRecordsPipeTest {
namespace {

using ConfigSection = VorskConfig::XMLConfig::Section;
using ConfigSectionPtr = VorskConfig::XMLConfig::SectionPtr;

// Open descriptors of disk-buffer spill files (they have no names, so only
// the descriptors show them).
int OpenSpillFiles()
{
    return static_cast<int>(Vorsk::Testing::OpenSpillFiles().size());
}

class ControlRecordsPipe : public VorskWindows::Testing::PipeTest {
protected:
    // Sends `code` and `write`'s record; the stand-in reads the message
    // with `serve`, which writes the answer (or nothing); the client then
    // reads the answer with `read`.
    void Exchange(std::uint32_t code, const std::function<void(Vorsk::BinaryStream&)>& write,
        const std::function<void(MessageReadingWindow&, Vorsk::BinaryStream&, VorskWindows::NamedPipe&)>& serve,
        const std::function<void(Vorsk::BinaryStream&, VorskWindows::NamedPipe&)>& read)
    {
        // The pair is declared before the thread that uses its server end, and the join at the end
        // of this method keeps it alive until that thread has finished.
        Testing::InstancePipePair pair(Name());
        std::thread instance([&] {
            // The window sits between the pipe and the stream, so a `serve` callback can both
            // decode through the stream and ask the window how many bytes were consumed.
            MessageReadingWindow window(*pair.server, 512u * 1024u * 1024u);
            Vorsk::BinaryStream stream(window);
            std::uint32_t received = 0;
            // The code is read through the window as well, so its four bytes count as consumed
            // before `serve` starts. Byte totals taken inside `serve` have to include them.
            stream >> received;
            EXPECT_EQ(received, code);
            serve(window, stream, *pair.server);
            // Ends the answer even when `serve` wrote nothing, so the client's `read` gets a
            // message boundary.
            pair.server->EndMessage();
        });
        Vorsk::BinaryStream stream(*pair.client);
        // The code and the record go out as one message, which is why the message is ended after
        // `write` and not between the two.
        stream << code;
        write(stream);
        pair.client->EndMessage();
        read(stream, *pair.client);
        pair.client->EndMessage();
        // The callbacks fill variables of the calling test by reference from the second thread.
        // After this join those variables can be read without a race. A std::thread destroyed
        // while still joinable would terminate the process.
        instance.join();
    }

    // The section reply of code 3 or 4 for `sent`, as the client reads it.
    ResultRetrieveConfigSection RoundTrip(const ConfigSectionPtr& sent, bool recursive, bool& messageEnded)
    {
        ResultRetrieveConfigSection received;
        RequestRetrieveConfigSection request;
        request.SetSection(u"/X/");
        // Both codes use the same request and result records here; `recursive` picks the code and
        // is also the flag the reply must carry.
        Exchange(
            recursive ? InstanceMessages::RetrieveDefaultsAndInstances : InstanceMessages::RetrieveConfigSection,
            [&](Vorsk::BinaryStream& out) { out << request; },
            [&](MessageReadingWindow& window, Vorsk::BinaryStream& in, VorskWindows::NamedPipe&) {
                RequestRetrieveConfigSection asked;
                in >> asked;
                EXPECT_EQ(asked.GetSection(), u"/X/");
                // The request message is finished before the reply is written to the same pipe.
                window.EndMessage();
                ResultRetrieveConfigSection result;
                result.Section(sent);
                result.IsRecursive(recursive);
                in << result;
            },
            [&](Vorsk::BinaryStream& in, VorskWindows::NamedPipe& pipe) {
                in >> received;
                char extra;
                // Asks for one byte after the complete record. A count of 0 means the record used
                // up the whole message; a 1 would mean the writer sent more than the reader
                // understands.
                messageEnded = pipe.Get(&extra, 1) == 0;
            });
        return received;
    }
};

ConfigSectionPtr NewRoot()
{
    // The root has the ID X under the path "/", so a direct child reports the path "/X/". Every
    // root also starts with one value, Name, which has to be included when values are counted.
    ConfigSectionPtr root(new ConfigSection(u"X", u"X", u"/", std::u16string()));
    root->CreateValue(u"Name", u"root");
    return root;
}

// The IDs of every section below `section`, depth first, parents first.
void Order(const ConfigSection& section, std::vector<std::u16string>& ids)
{
    // The recursion appends to one shared vector, and a section's ID goes in before its
    // descendants' IDs. A root X holding a, which holds 1, gives "/X/a" and then "/X/a/1". The
    // root itself is not listed.
    std::vector<std::u16string> children;
    section.EnumSections(children);
    for (const std::u16string& id : children) {
        ids.push_back(section.GetConstSection(id)->Path() + id);
        Order(*section.GetConstSection(id), ids);
    }
}

TEST_F(ControlRecordsPipe, SectionWithoutSubsectionsEndsAfterIsRecursive)
{
    ConfigSectionPtr section = NewRoot();
    section->CreateValue(u"Port", u"8080");
    // An empty value must arrive as a value that exists, not vanish on the way.
    section->CreateValue(u"Empty", u"");
    bool ended = false;
    const ResultRetrieveConfigSection result = RoundTrip(section, false, ended);
    EXPECT_TRUE(ended);
    EXPECT_FALSE(result.GetResultError().Error());
    EXPECT_FALSE(result.IsRecursive());
    EXPECT_TRUE(result.Section()->Subsections().empty());
    // Three values: Name from `NewRoot`, then Port and Empty. The assertion stops the test before
    // the lookups if the count is wrong.
    ASSERT_EQ(result.Section()->Values().size(), 3u);
    EXPECT_EQ(result.Section()->GetConstValue(u"Port")->WSValue(), u"8080");
    EXPECT_TRUE(*result.Section() == *section);

    // The bytes: the envelope, the section's form, IsRecursive 0.
    Vorsk::ByteStreamBuf out;
    Vorsk::BinaryStream stream(out);
    ResultRetrieveConfigSection written;
    written.Section(section);
    stream << written;
    Vorsk::ByteStreamBuf sectionOut;
    Vorsk::BinaryStream sectionStream(sectionOut);
    sectionStream << *section;
    // The expected bytes are seven zeros for an envelope without an error, the section exactly as
    // it is written alone, and one zero for a flag that was not set on `written`. The lengths are
    // given explicitly because the zeros would end a plain C string.
    EXPECT_EQ(out.Bytes(), std::string(7, '\0') + sectionOut.Bytes() + '\0');
}

TEST_F(ControlRecordsPipe, TreesReadBackWithEveryLevelInOrder)
{
    // Three levels, with values at each.
    ConfigSectionPtr three = NewRoot();
    // Sections are created as b, a, c and their children as 2, 1, so an order that merely followed
    // creation would differ from the sorted one checked at the end.
    for (const char16_t* id : {u"b", u"a", u"c"}) {
        ConfigSectionPtr level1 = three->CreateSection(id, u"Source");
        level1->CreateValue(u"Depth", u"1");
        for (const char16_t* child : {u"2", u"1"}) {
            ConfigSectionPtr level2 = level1->CreateSection(child, std::u16string());
            level2->CreateValue(u"Leaf", child);
            level2->CreateSection(u"z", std::u16string())->CreateValue(u"Deepest", u"yes");
        }
    }
    // A wide one and a deep one.
    ConfigSectionPtr wide = NewRoot();
    // The letter repeats every 26 sections and the tail of x grows by one each time it does, which
    // keeps all 1000 IDs distinct. For i = 0 the ID is "SAx", for 26 it is "SAxx", and for 999 it
    // is "SL" followed by 39 x.
    for (int i = 0; i < 1000; ++i)
        wide->CreateSection(u"S" + std::u16string(1, char16_t(u'A' + i % 26)) + std::u16string(i / 26 + 1, u'x'),
                            std::u16string())
            ->CreateValue(u"Index", u"v");
    ConfigSectionPtr deep = NewRoot();
    // `level` walks down one section per pass while `deep` keeps the root, giving a chain of 1000
    // nested sections. Writing, reading, comparing and `Order` all have to cope with that depth.
    ConfigSectionPtr level = deep;
    for (int i = 0; i < 1000; ++i) {
        level = level->CreateSection(u"d", std::u16string());
        level->CreateValue(u"Level", u"v");
    }

    for (const ConfigSectionPtr& sent : {three, wide, deep}) {
        bool ended = false;
        const ResultRetrieveConfigSection result = RoundTrip(sent, true, ended);
        EXPECT_TRUE(ended);
        EXPECT_TRUE(result.IsRecursive());
        EXPECT_TRUE(*result.Section() == *sent);
        std::vector<std::u16string> sentOrder, readOrder;
        // The order is compared on its own, so the test does not depend on whether the equality
        // above takes the order of sections into account.
        Order(*sent, sentOrder);
        Order(*result.Section(), readOrder);
        EXPECT_EQ(readOrder, sentOrder);
    }
    std::vector<std::u16string> order;
    Order(*three, order);
    // Each of the three first-level sections adds itself and two children with one z each: 1 + 2 *
    // 2 = 5, so 15 in total.
    ASSERT_EQ(order.size(), 3u * (1 + 2 * 2));
    EXPECT_EQ(order[0], u"/X/a");
    EXPECT_EQ(order[1], u"/X/a/1");
    EXPECT_EQ(order[2], u"/X/a/1/z");
}

TEST_F(ControlRecordsPipe, AnErrorStillCarriesTheEmptySection)
{
    ResultRetrieveConfigSection received;
    Exchange(
        InstanceMessages::RetrieveConfigSection,
        [](Vorsk::BinaryStream& out) { out << RequestRetrieveConfigSection(); },
        [](MessageReadingWindow& window, Vorsk::BinaryStream& in, VorskWindows::NamedPipe&) {
            window.EndMessage();
            ResultRetrieveConfigSection refused;
            refused.SetError(u"no such section");
            in << refused;
        },
        [&](Vorsk::BinaryStream& in, VorskWindows::NamedPipe&) { in >> received; });
    std::u16string message;
    EXPECT_TRUE(received.GetError(message));
    EXPECT_EQ(message, u"no such section");
    // The section pointer must be usable after an error too, so a caller can look at the values
    // without a null check.
    EXPECT_TRUE(received.Section()->Values().empty());
}

std::string SystemFile()
{
    // Takes the first file larger than the memory limit. A path that cannot be opened yields an
    // empty string and the loop moves on; the last entry is the running test program itself. If
    // none is large enough the result is empty, and the caller's size assertion stops the test.
    for (const char* path : {"/usr/lib/x86_64-linux-gnu/libcrypto.so.3", "/usr/lib/aarch64-linux-gnu/libcrypto.so.3",
                             "/proc/self/exe"}) {
        std::ifstream file(path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (bytes.size() > RequestAddDocument::MEMORY_LIMIT)
            return bytes;
    }
    return std::string();
}

TEST_F(ControlRecordsPipe, AddedDocumentsCrossTheSpillFileWithinTheLimit)
{
    const std::string file = SystemFile();
    ASSERT_GT(file.size(), RequestAddDocument::MEMORY_LIMIT);
    // Later counts are compared with this starting number, so descriptors that were open already
    // do not disturb the checks.
    const int spillBefore = OpenSpillFiles();

    struct Case {
        std::string data;
        std::uint32_t limit;
    };
    // The cases are no data at all, a large file under the default limit, the same file with a
    // limit equal to its size, which must still be accepted, and a limit of 400000 bytes, which a
    // larger file exceeds.
    for (const Case& sent : {Case{std::string(), RequestAddDocument::DEFAULT_DATA_LIMIT},
                             Case{file, RequestAddDocument::DEFAULT_DATA_LIMIT},
                             Case{file, static_cast<std::uint32_t>(file.size())},
                             Case{file, 400000u}}) {
        SCOPED_TRACE(sent.limit);
        bool tooLarge = false, spilled = false;
        std::uint32_t consumed = 0, fixedFields = 0;
        std::string received;
        ResultAddDocument answer;
        // Written ahead, so the only spill file while the stand-in reads is
        // the one of the record it reads into.
        std::string message;
        {
            RequestAddDocument request;
            request.SourceID(u"/X/1/2/3/4/5/6/");
            request.URI(u"file:///lib/libcrypto.so.3");
            request.ContentType("application/octet-stream");
            request.Commit(true);
            request.Data().Write(sent.data.data(), static_cast<std::uint32_t>(sent.data.size()));
            Vorsk::ByteStreamBuf out;
            Vorsk::BinaryStream stream(out);
            stream << request;
            message = out.Bytes();
        }
        // The writing record has gone out of scope with its block, so its own spill file must be
        // closed by now.
        ASSERT_EQ(OpenSpillFiles(), spillBefore);
        Exchange(
            InstanceMessages::AddDocument,
            [&](Vorsk::BinaryStream& out) { out.Write(message.data(), static_cast<std::uint32_t>(message.size())); },
            [&](MessageReadingWindow& window, Vorsk::BinaryStream& in, VorskWindows::NamedPipe&) {
                ResultAddDocument result;
                {
                    RequestAddDocument request;
                    // The limit belongs to the receiving record and is not part of the message, so
                    // it has to be set before the data is read.
                    request.DataLimit(sent.limit);
                    try {
                        in >> request;
                        spilled = request.GetDataBuffer().IsSpilled();
                        // When the data spilled, exactly one more descriptor than at the start
                        // must be open. Otherwise this compares 0 with 0 and checks nothing.
                        EXPECT_EQ(spilled ? OpenSpillFiles() - spillBefore : 0, spilled ? 1 : 0);
                        received.resize(request.GetDataBuffer().Size());
                        request.Data().Read(received.data(), static_cast<std::uint32_t>(received.size()));
                        result.DocAdded(true);
                    } catch (const RequestAddDocument::DataTooLargeException& error) {
                        tooLarge = true;
                        EXPECT_NE(error.What().find(u"400000"), std::u16string::npos);
                        // A refused document leaves nothing behind: the part already taken is
                        // dropped and the spill file is released, even though the record itself
                        // still exists.
                        EXPECT_EQ(request.GetDataBuffer().Size(), 0u);
                        EXPECT_FALSE(request.GetDataBuffer().IsSpilled());
                        result.SetError(error.What());
                    }
                    // Taken before the message is ended, so the figure covers just what decoding
                    // took from the pipe.
                    consumed = window.GetConsumed();
                    // In order: the code, the SourceID of 15 and the URI of 26 two-byte
                    // characters, the content type of 24 single bytes, each with a two-byte
                    // length, then three four-byte fields and three flags. The sum is 131.
                    // Changing any of the strings above means changing this line.
                    fixedFields = 4 + 2 + 2 * 15 + 2 + 2 * 26 + 2 + 24 + 4 + 4 + 4 + 3;
                }
                // The record and its spill file are gone.
                EXPECT_EQ(OpenSpillFiles(), spillBefore);
                window.EndMessage();
                in << result;
            },
            [&](Vorsk::BinaryStream& in, VorskWindows::NamedPipe&) { in >> answer; });
        // Decides by size which outcome to expect. With a limit of 400000 and a larger file, 131 +
        // 400000 + 1 = 400132 bytes are consumed; the extra byte is how the reader learns that the
        // data goes on past the limit.
        if (sent.limit < sent.data.size()) {
            EXPECT_TRUE(tooLarge);
            EXPECT_TRUE(answer.GetResultError().Error());
            EXPECT_FALSE(answer.DocAdded());
            // The limit and one probing byte were taken from the pipe.
            EXPECT_EQ(consumed, fixedFields + sent.limit + 1);
        } else {
            EXPECT_FALSE(tooLarge);
            EXPECT_TRUE(answer.DocAdded());
            EXPECT_EQ(consumed, fixedFields + sent.data.size());
            EXPECT_EQ(spilled, sent.data.size() > RequestAddDocument::MEMORY_LIMIT);
            // Compared inside EXPECT_TRUE, so a mismatch does not print the contents of a whole
            // library file.
            EXPECT_TRUE(received == sent.data);
        }
    }
}

} // namespace
} // namespace ControlRecordsPipeTest
} // namespace Tolvan
