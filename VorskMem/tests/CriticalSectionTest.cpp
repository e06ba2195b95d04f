#include <VorskMem/VorskCriticalSection.h>

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(CriticalSection, IsRecursiveForItsOwnerAndExcludesOthers)
{
    VorskThread::CriticalSection section;
    section.Enter();
    EXPECT_TRUE(section.TryEnter());

    bool otherEntered = true;
    std::thread([&] { otherEntered = section.TryEnter(); }).join();
    EXPECT_FALSE(otherEntered);

    section.Leave();
    section.Leave();
    std::thread([&] {
        otherEntered = section.TryEnter();
        if (otherEntered)
            section.Leave();
    }).join();
    EXPECT_TRUE(otherEntered);
}

TEST(CriticalSection, LockHoldsForOneScope)
{
    VorskThread::CriticalSection section;
    {
        VorskThread::CriticalSectionLock lock(section);
        bool otherEntered = true;
        std::thread([&] { otherEntered = section.TryEnter(); }).join();
        EXPECT_FALSE(otherEntered);
    }
    EXPECT_TRUE(section.TryEnter());
    section.Leave();
}

} // namespace
