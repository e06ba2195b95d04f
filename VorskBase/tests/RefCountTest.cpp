/*
 * Tests the holders that share an object and free it with the last reference, and the atomic
 * counters beneath them. SmartPtr uses a count inside the object, while RefCount keeps one beside
 * an object that knows nothing of it. Two small types count their live instances, so each test can
 * see both the number of references and the moment an object is freed.
 */
#include <VorskBase/VorskInterlockedCounter.h>
#include <VorskBase/VorskMessageInfo.h>
#include <VorskBase/VorskRefCount.h>
#include <VorskBase/VorskSmartPtr.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using namespace Vorsk;

// Counts live instances so tests can see exactly when objects are freed.
struct Tracked : RefCounted {
    static inline int live = 0;
    Tracked() { ++live; }
    // Counts copies as well, or the destructor would take live below the true number.
    Tracked(const Tracked& other) : RefCounted(other) { ++live; }
    ~Tracked() override { --live; }
};

struct Plain {
    static inline int live = 0;
    Plain() { ++live; }
    ~Plain() { --live; }
};

TEST(SmartPtr, CountsHoldersAndFreesOnce)
{
    Tracked::live = 0;
    {
        SmartPtr<Tracked> first(new Tracked);
        EXPECT_EQ(first->NbRef(), 1);
        {
            SmartPtr<Tracked> second(first);
            EXPECT_EQ(first->NbRef(), 2);
            // A pointer to const shares the same count inside the object, so it is the third
            // holder.
            SmartPtrToConst<Tracked> third(second);
            EXPECT_EQ(third->NbRef(), 3);
        }
        EXPECT_EQ(first->NbRef(), 1);
        EXPECT_EQ(Tracked::live, 1);
    }
    EXPECT_EQ(Tracked::live, 0);
}

TEST(SmartPtr, AssignmentReleasesTheOldObjectAndIgnoresTheSameOne)
{
    Tracked::live = 0;
    SmartPtr<Tracked> a(new Tracked);
    SmartPtr<Tracked> b(new Tracked);
    SmartPtr<Tracked> sameAsA(a);
    // Both sides hold the same object, so the count must stay at 2.
    a = sameAsA;
    EXPECT_EQ(a->NbRef(), 2);
    // The object b held had no other holder and is freed, which leaves one alive with three
    // holders: a, sameAsA and b.
    b = a;
    EXPECT_EQ(Tracked::live, 1);
    EXPECT_EQ(a->NbRef(), 3);
    b = nullptr;
    EXPECT_TRUE(b.IsNull());
    EXPECT_EQ(a->NbRef(), 2);

    Tracked* raw = new Tracked;
    raw->AddRef();
    // Passing false takes over the reference added by hand above, so the count stays 1 and the
    // holder's destructor frees the object.
    SmartPtr<Tracked> adopted(raw, false);
    EXPECT_EQ(raw->NbRef(), 1);
}

TEST(SmartPtr, CopiedCountedObjectStartsAtZero)
{
    SmartPtr<MessageInfo> info(new MessageInfo("M", 1, "f", 2));
    SmartPtr<MessageInfo> again(info);
    // The count belongs to the object and not to its value: a copy that took over the 2 would wait
    // for holders it never had.
    const MessageInfo copy(*info);
    EXPECT_EQ(info->NbRef(), 2);
    EXPECT_EQ(copy.NbRef(), 0);
}

TEST(SmartPtr, OnTheStackIsNeverFreed)
{
    Tracked::live = 0;
    {
        // OnTheStack starts the count at 1, so holders that come and go bring it back to 1 and
        // never to 0. At 0 the holder would delete an object that was not made with new.
        OnTheStack<Tracked> object;
        EXPECT_EQ(object.NbRef(), 1);
        for (int i = 0; i < 3; ++i) {
            SmartPtr<Tracked> holder(&object);
            SmartPtr<Tracked> other(holder);
        }
        EXPECT_EQ(object.NbRef(), 1);
        EXPECT_EQ(Tracked::live, 1);
    }
    EXPECT_EQ(Tracked::live, 0);
}

TEST(SmartPtr, HoldersOnManyThreads)
{
    Tracked::live = 0;
    SmartPtr<Tracked> shared(new Tracked);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Each thread captures its own reference and makes 10000 short copies of it. A lost update
        // would leave a count other than 1 after the joins or free the object early.
        threads.emplace_back([held = shared] {
            for (int i = 0; i < 10000; ++i)
                SmartPtr<Tracked> copy(held);
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(shared->NbRef(), 1);
    shared = nullptr;
    EXPECT_EQ(Tracked::live, 0);
}

TEST(RefCount, HoldsAnyObjectWithASeparateCounter)
{
    Plain::live = 0;
    // A null pointer gives a count of 0, and copying such a holder works.
    RefCount<Plain> empty(nullptr);
    RefCount<Plain> emptyCopy(empty);
    EXPECT_TRUE(emptyCopy.IsNull());
    EXPECT_EQ(emptyCopy.NbRef(), 0);
    {
        RefCount<Plain> first(new Plain);
        RefCount<Plain> second(first);
        EXPECT_EQ(second.NbRef(), 2);
        second = second;
        EXPECT_EQ(first.NbRef(), 2);
        RefCount<Plain> other(new Plain);
        // The Plain that other held is freed here, so one object remains, now with three holders.
        other = first;
        EXPECT_EQ(Plain::live, 1);
        RefCountToConst<Plain> constant(new Plain);
        EXPECT_EQ(Plain::live, 2);
    }
    EXPECT_EQ(Plain::live, 0);
}

TEST(RefCount, VectorHoldsOneReferencePerElement)
{
    Tracked::live = 0;
    {
        RefCountVector<Tracked> list;
        SmartPtr<Tracked> object(new Tracked);
        list.push_back(object);
        list.push_back(object);
        // The vector counts per element, even for the same object twice: object itself and two
        // elements make 3.
        EXPECT_EQ(object->NbRef(), 3);
        RefCountVector<Plain, RefCount<Plain>> plain;
        plain.emplace_back(new Plain);
    }
    EXPECT_EQ(Tracked::live, 0);
}

TEST(InterlockedCounter, Operations)
{
    InterlockedCounter counter(3);
    // CompareExchange returns the value found, whether or not it stored. Here 3 matches and 5 is
    // stored; below, 4 does not match 3 and stays.
    EXPECT_EQ(counter.CompareExchange(5, 3), 3);
    EXPECT_EQ(counter.GetValue(), 5);
    counter = 4;
    EXPECT_EQ(counter.CompareExchange(5, 3), 4);
    EXPECT_EQ(counter.GetValue(), 4);
    EXPECT_EQ(++counter, 5);
    // The postfix forms return the value before the change: 5 becomes 6, then 6 becomes 5, and the
    // prefix decrement gives 4.
    EXPECT_EQ(counter++, 5);
    EXPECT_EQ(counter--, 6);
    EXPECT_EQ(--counter, 4);
    EXPECT_EQ(counter += 10, 14);
    EXPECT_EQ(counter -= 4, 10);
    EXPECT_EQ(counter.Exchange(1), 10);
    EXPECT_TRUE(counter == 1);
    EXPECT_TRUE(counter != 2);
}

TEST(SPRefCounter, IsNeverCopied)
{
    SPRefCounter a;
    ++a;
    ++a;
    // A copied counter starts at 0 though a stands at 2, and assignment leaves b at its own 1,
    // since the references to one object say nothing about another.
    SPRefCounter b(a);
    EXPECT_EQ(static_cast<std::int32_t>(b), 0);
    ++b;
    b = a;
    EXPECT_EQ(static_cast<std::int32_t>(b), 1);
    SPRefCounterST single;
    EXPECT_EQ(++single, 1);
    EXPECT_EQ(--single, 0);
}

} // namespace
