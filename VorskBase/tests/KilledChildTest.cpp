// A killed child's file locks: a child with busy threads and a file mapped
// (as the B-trees map theirs) can keep its lock on that file a while after
// it was waited for; WaitForReleasedFiles returns only once it is gone.

#include "VorskKilledChild.h"
#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t KILLED_CHILD_MAPPED_SIZE = 4 << 20;

// In the child: locks, maps and fills `path`, keeps eight threads busy
// with the heap and kills itself. (With only a few threads the kernel
// here releases the file before the wait returns.)
void LockMapAndDie(const std::string& path)
{
    const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0 || ::flock(descriptor, LOCK_EX | LOCK_NB) != 0 ||
        ::ftruncate(descriptor, KILLED_CHILD_MAPPED_SIZE) != 0)
        ::_exit(6);
    void* mapped = ::mmap(nullptr, KILLED_CHILD_MAPPED_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
    if (mapped == MAP_FAILED)
        ::_exit(6);
    // The descriptor stays open, as a tree keeps its file.
    std::memset(mapped, 1, KILLED_CHILD_MAPPED_SIZE);
    for (int thread = 0; thread < 8; ++thread)
        std::thread([] {
            for (;;)
                std::make_unique<std::vector<char>>(1 << 16, 'x')->at(1 << 15) = 'y';
        }).detach();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    Vorsk::Testing::KillSelf();
}

TEST(KilledChild, AMappedFileIsFreeOfTheChildsLockAfterTheWait)
{
    const Vorsk::Testing::ScratchDirectory folder;
    const std::string path = folder.File("mapped");
    for (int round = 0; round < 20; ++round) {
        const Vorsk::Testing::ChildOutcome child =
            Vorsk::Testing::RunChild({}, 0, [&](int) { LockMapAndDie(path); });
        ASSERT_TRUE(child.killed);
        Vorsk::Testing::WaitForReleasedFiles(folder.Path());
        const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(descriptor, 0);
        EXPECT_EQ(::flock(descriptor, LOCK_EX | LOCK_NB), 0) << "round " << round;
        ::close(descriptor);
    }
}

} // namespace
