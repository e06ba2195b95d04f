// A child forked by the process holds copies of its parent's descriptors
// until it execs: a file the parent opens again meanwhile finds its own
// old lock held, unless the fork is inside a ForkScope, which makes the
// open wait for the exec.

#include <VorskFile/VorskFileExceptions.h>
#include <VorskFile/VorskForkScope.h>
#include <VorskFile/VorskMemoryMapFile.h>

#include "FileTestSupport.h"
#include "VorskPausedChild.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace {

using namespace VorskFile;
using Vorsk::Testing::PausedChild;
using VorskFile::Testing::ScratchDirectory;

// Without a scope the open fails while the child has not exec'd, and
// succeeds once it has: the fault the scope is for.
TEST(ForkScope, WithoutItAReopenFailsUntilTheChildExecs)
{
    ScratchDirectory scratch;
    MemoryMapFile file(scratch.File("tree.db"));
    file.Open(MemoryMapFile::MODE_READ_WRITE);
    PausedChild child;
    ASSERT_TRUE(child.Forked());
    EXPECT_THROW(file.Open(MemoryMapFile::MODE_READ_WRITE), FileCannotOpenException);
    child.Exec();
    EXPECT_NO_THROW(file.Open(MemoryMapFile::MODE_READ_WRITE));
}

// Inside a scope the reopen of another thread waits for the exec and
// succeeds; readers too.
TEST(ForkScope, AReopenWaitsForTheExec)
{
    for (const MemoryMapFile::OpenMode mode : {MemoryMapFile::MODE_READ_WRITE, MemoryMapFile::MODE_READ}) {
        ScratchDirectory scratch;
        MemoryMapFile file(scratch.File("tree.db"));
        file.Open(MemoryMapFile::MODE_READ_WRITE);
        std::optional<ForkScope> forking(std::in_place);
        auto child = std::make_unique<PausedChild>();
        ASSERT_TRUE(child->Forked());
        std::atomic<bool> started{false};
        std::atomic<bool> opened{false};
        std::thread reopen([&] {
            started = true;
            try {
                file.Open(mode);
                opened = true;
            } catch (const FileCannotOpenException&) {
            }
        });
        while (!started)
            std::this_thread::yield();
        child->Exec();
        forking.reset();
        reopen.join();
        EXPECT_TRUE(opened) << mode;
        child.reset();
    }
}

// A file of one granule whose first byte is 'x'.
void WriteMarked(const std::string& name)
{
    MemoryMapFile written(name);
    written.Open(MemoryMapFile::MODE_CREATE);
    static_cast<char*>(written.GetView(0))[0] = 'x';
}

// Reopen changes what the file held is open for while a started child
// holds a copy of its descriptor, where Close and Open would find the
// copy's lock: afterwards the file holds the new mode's lock, also once
// the child is gone.
TEST(ForkScope, AReopenInAnotherModeNeedsNoScope)
{
    using Mode = MemoryMapFile::OpenMode;
    struct Case {
        Mode from;
        Mode to;
    };
    for (const Case c : {Case{MemoryMapFile::MODE_READ_WRITE, MemoryMapFile::MODE_READ},
                         Case{MemoryMapFile::MODE_READ, MemoryMapFile::MODE_READ_WRITE},
                         Case{MemoryMapFile::MODE_READ_WRITE, MemoryMapFile::MODE_CREATE},
                         Case{MemoryMapFile::MODE_READ, MemoryMapFile::MODE_CREATE},
                         Case{MemoryMapFile::MODE_CREATE, MemoryMapFile::MODE_READ_WRITE},
                         Case{MemoryMapFile::MODE_READ, MemoryMapFile::MODE_READ}}) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
        ScratchDirectory scratch;
        const std::string name = scratch.File("tree.db");
        WriteMarked(name);
        MemoryMapFile file(name);
        file.Open(c.from);
        auto child = std::make_unique<PausedChild>();
        ASSERT_TRUE(child->Forked());
        ASSERT_NO_THROW(file.Reopen(c.to));
        EXPECT_EQ(file.GetOpenMode(), c.to);
        const bool emptied = c.from == MemoryMapFile::MODE_CREATE || c.to == MemoryMapFile::MODE_CREATE;
        EXPECT_EQ(static_cast<const char*>(file.GetView(0))[0], emptied ? '\0' : 'x');
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round == 0 ? "the child holds a copy" : "the child is gone");
            MemoryMapFile reader(name);
            if (c.to == MemoryMapFile::MODE_READ)
                EXPECT_NO_THROW(reader.Open(MemoryMapFile::MODE_READ));
            else
                EXPECT_THROW(reader.Open(MemoryMapFile::MODE_READ), FileCannotOpenException);
            MemoryMapFile writer(name);
            EXPECT_THROW(writer.Open(MemoryMapFile::MODE_READ_WRITE), FileCannotOpenException);
            child.reset();
        }
    }
}

// A switch to writing that another reader refuses keeps the file held for
// reading, its lock and its bytes.
TEST(ForkScope, AReopenForWritingThatIsRefusedKeepsTheFileForReading)
{
    ScratchDirectory scratch;
    const std::string name = scratch.File("tree.db");
    WriteMarked(name);
    MemoryMapFile file(name);
    file.Open(MemoryMapFile::MODE_READ);
    {
        MemoryMapFile other(name);
        other.Open(MemoryMapFile::MODE_READ);
        EXPECT_THROW(file.Reopen(MemoryMapFile::MODE_READ_WRITE), FileCannotOpenException);
    }
    ASSERT_TRUE(file.IsOpen());
    EXPECT_EQ(file.GetOpenMode(), MemoryMapFile::MODE_READ);
    EXPECT_EQ(static_cast<const char*>(file.GetView(0))[0], 'x');
    MemoryMapFile writer(name);
    EXPECT_THROW(writer.Open(MemoryMapFile::MODE_READ_WRITE), FileCannotOpenException);
    EXPECT_NO_THROW(file.Reopen(MemoryMapFile::MODE_READ_WRITE));
}

} // namespace
