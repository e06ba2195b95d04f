/*
 * Checks that handles release a descriptor or directory stream once and hand it over correctly,
 * probing the raw descriptor where possible, and that a stack snapshot contains exceptions from
 * its callback.
 */
#include <VorskBase/VorskHandle.h>
#include <VorskBase/VorskStackSnapshot.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

namespace {

using Vorsk::Handle;

// F_GETFD changes nothing and fails on a closed descriptor. Numbers get reused, so probe before
// opening anything else.
bool IsOpen(int fd)
{
    return fcntl(fd, F_GETFD) != -1;
}

TEST(Handle, DefaultHoldsNothing)
{
    Handle handle;
    EXPECT_FALSE(handle.IsValid());
    EXPECT_FALSE(handle.Close());
    EXPECT_TRUE(handle == Handle::NONE);
}

TEST(Handle, ClosesExactlyOnce)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    {
        Handle reader(fds[0]);
        Handle writer(fds[1]);
        EXPECT_TRUE(writer.IsValid());
        EXPECT_TRUE(writer.Close());
        EXPECT_FALSE(IsOpen(fds[1]));
        EXPECT_FALSE(writer.IsValid());
        // Close reports whether it closed something, so a repeat returns false.
        EXPECT_FALSE(writer.Close());
        EXPECT_TRUE(IsOpen(fds[0]));
    }
    EXPECT_FALSE(IsOpen(fds[0]));
}

TEST(Handle, AssignmentClosesTheOldDescriptor)
{
    int a[2], b[2];
    ASSERT_EQ(pipe(a), 0);
    ASSERT_EQ(pipe(b), 0);
    close(a[1]);
    close(b[1]);
    Handle handle(a[0]);
    // Assigning the descriptor already held must not close it.
    handle = a[0];
    EXPECT_TRUE(IsOpen(a[0]));
    handle = b[0];
    EXPECT_FALSE(IsOpen(a[0]));
    EXPECT_EQ(handle.Ref(), b[0]);
    Handle moved(std::move(handle));
    EXPECT_FALSE(handle.IsValid());
    // Release gives up ownership without closing, so the test closes the descriptor itself.
    EXPECT_EQ(moved.Release(), b[0]);
    EXPECT_TRUE(IsOpen(b[0]));
    close(b[0]);
}

TEST(FindHandle, ClosesTheDirectoryStream)
{
    Vorsk::FindHandle handle(opendir("/"));
    EXPECT_TRUE(handle.IsValid());
    EXPECT_TRUE(handle.Close());
    EXPECT_FALSE(handle.Close());
    handle = opendir("/");
    EXPECT_TRUE(handle.IsValid());
}

TEST(StackSnapshot, CallsTheFunctionAndDropsWhatItThrows)
{
    const Vorsk::StackSnapshot snapshot;
    EXPECT_FALSE(snapshot.IsEmpty());
    int calls = 0;
    // A lambda without captures converts to a function pointer, so the counter travels through the
    // void pointer.
    snapshot.CallFromContext([](void* p) { ++*static_cast<int*>(p); }, &calls);
    EXPECT_EQ(calls, 1);
    snapshot.CallFromContext([](void*) { throw std::runtime_error("dropped"); }, nullptr);
    const Vorsk::StackSnapshot copy(snapshot);
    EXPECT_EQ(copy.Size(), snapshot.Size());
}

} // namespace
