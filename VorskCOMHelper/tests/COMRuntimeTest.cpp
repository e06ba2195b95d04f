/*
 * Exercises the per-thread error slot, the apartment count and the process-wide interface table.
 * Error information is built, stored in the calling thread's slot and taken out again, and the
 * apartment test enters and leaves on a thread of its own. The table tests register a counted
 * object and fetch it by cookie, also from other threads. Reference counts show throughout who
 * still holds an object.
 */
#include <VorskCOMHelper/VorskCOMApartment.h>
#include <VorskCOMHelper/VorskCOMErrorInfo.h>
#include <VorskCOMHelper/VorskGITPtr.h>

#include "COMTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace Platform;

// Takes over the string and frees it after copying; null gives an empty text.
std::u16string TakeText(BSTR text)
{
    std::u16string value(text != nullptr ? text : u"");
    SysFreeString(text);
    return value;
}

// Fills the object through its writing interface, then asks the same object for the reading one.
// Releasing the first leaves the caller with one reference.
IErrorInfo* NewErrorInfo(const char16_t* description)
{
    ICreateErrorInfo* create = nullptr;
    EXPECT_EQ(VorskCOM::CreateErrorInfo(&create), S_OK);
    create->SetDescription(description);
    create->SetSource(u"Runtime.Test");
    create->SetGUID(IID_IDispatch);
    IErrorInfo* info = nullptr;
    EXPECT_EQ(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)), S_OK);
    create->Release();
    return info;
}

TEST(COMErrorInfo, TheThreadSlotIsReadOnce)
{
    IErrorInfo* info = NewErrorInfo(u"it broke");
    EXPECT_EQ(VorskCOM::SetErrorInfo(0, info), S_OK);
    // The slot holds a reference of its own, so the object stays alive until it is taken out.
    info->Release();
    IErrorInfo* taken = nullptr;
    ASSERT_EQ(VorskCOM::GetErrorInfo(0, &taken), S_OK);
    ASSERT_EQ(taken, info);
    BSTR text = nullptr;
    taken->GetDescription(&text);
    EXPECT_EQ(TakeText(text), u"it broke");
    taken->GetSource(&text);
    EXPECT_EQ(TakeText(text), u"Runtime.Test");
    GUID guid;
    taken->GetGUID(&guid);
    EXPECT_TRUE(guid == IID_IDispatch);
    // Starts at 9 to show that the unset help context is really written as 0.
    std::uint32_t context = 9;
    taken->GetHelpContext(&context);
    EXPECT_EQ(context, 0u);
    // Zero means this was the last reference: reading the slot handed its reference over and left
    // none behind.
    EXPECT_EQ(taken->Release(), 0u);
    // The slot was emptied by the first read, and the pointer is set to null rather than left as
    // it was.
    EXPECT_EQ(VorskCOM::GetErrorInfo(0, &taken), S_FALSE);
    EXPECT_EQ(taken, nullptr);
    // The first argument is reserved and has to be 0.
    EXPECT_EQ(VorskCOM::SetErrorInfo(1, nullptr), E_INVALIDARG);
}

TEST(COMErrorInfo, EachThreadHasItsOwnSlot)
{
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value, because the loop changes it while the thread runs. The counter
        // is shared by reference and outlives the threads, which are joined below.
        threads.emplace_back([t, &mismatches] {
            // Each thread has its own text, "thread 2" for t = 2, so a slot shared between threads
            // would show up as a foreign text.
            const std::u16string mine = u"thread " + std::u16string(1, static_cast<char16_t>(u'0' + t));
            for (int i = 0; i < 200; ++i) {
                IErrorInfo* info = NewErrorInfo(mine.c_str());
                VorskCOM::SetErrorInfo(0, info);
                info->Release();
                IErrorInfo* taken = nullptr;
                VorskCOM::GetErrorInfo(0, &taken);
                BSTR text = nullptr;
                taken->GetDescription(&text);
                if (TakeText(text) != mine)
                    ++mismatches;
                taken->Release();
            }
            // Left in the slot: released when the thread ends.
            IErrorInfo* left = NewErrorInfo(u"left");
            VorskCOM::SetErrorInfo(0, left);
            left->Release();
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

TEST(COMApartments, CountedPerThread)
{
    // Runs on a new thread so that the count starts at none, whatever the test's main thread has
    // entered.
    std::thread([] {
        EXPECT_EQ(VorskCOM::CurrentApartment(), VorskCOM::Apartment::NONE);
        EXPECT_EQ(VorskCOM::CoInitializeEx(nullptr, VorskCOM::COINIT_MULTITHREADED), S_OK);
        // Entering the same kind again returns S_FALSE but still counts, so it needs its own
        // CoUninitialize.
        EXPECT_EQ(VorskCOM::CoInitializeEx(nullptr, VorskCOM::COINIT_MULTITHREADED), S_FALSE);
        // Asking for the other kind is refused and not counted, which is why the count below is 2
        // and not 3.
        EXPECT_EQ(VorskCOM::CoInitialize(nullptr), RPC_E_CHANGED_MODE);
        EXPECT_EQ(VorskCOM::ApartmentEntryCount(), 2u);
        EXPECT_EQ(VorskCOM::CurrentApartment(), VorskCOM::Apartment::MULTITHREADED);
        VorskCOM::CoUninitialize();
        VorskCOM::CoUninitialize();
        EXPECT_EQ(VorskCOM::CurrentApartment(), VorskCOM::Apartment::NONE);
        VorskCOM::CoUninitialize(); // one too many: ignored
        // After the last leave, the thread is free to choose the other kind.
        EXPECT_EQ(VorskCOM::CoInitialize(nullptr), S_OK);
        EXPECT_EQ(VorskCOM::CurrentApartment(), VorskCOM::Apartment::SINGLE_THREADED);
        VorskCOM::CoUninitialize();
    }).join();
}

using TableObject = VorskCOM::Testing::FakeDispatch;

using DispatchInTable = VorskCOM::GITPtr<IDispatch, IID_IDispatch>;

TEST(COMInterfaceTable, RegisterFetchRevoke)
{
    TableObject object;
    DispatchInTable pointer;
    EXPECT_TRUE(pointer.IsNull());
    EXPECT_TRUE(pointer.Get().IsNull());
    pointer = &object;
    EXPECT_FALSE(pointer.IsNull());
    // One reference for the test and one for the registration; a fetched pointer adds a third for
    // as long as it lives.
    EXPECT_EQ(object.references.load(), 2u);
    {
        Vorsk::SmartPtr<IDispatch> fetched = pointer.Get();
        EXPECT_EQ(fetched.Get(), &object);
        EXPECT_EQ(object.references.load(), 3u);
    }
    DispatchInTable copy(pointer); // names the same registration
    EXPECT_EQ(copy.Cookie(), pointer.Cookie());

    VorskCOM::IGlobalInterfaceTable* table = nullptr;
    ASSERT_EQ(VorskCOM::GetGlobalInterfaceTable(&table), S_OK);
    void* stream = nullptr;
    // The cookie is valid, but the object does not offer this interface. An unknown cookie fails
    // with a different code.
    EXPECT_EQ(table->GetInterfaceFromGlobal(pointer.Cookie(), IID_IErrorInfo, &stream), E_NOINTERFACE);
    EXPECT_EQ(table->GetInterfaceFromGlobal(0xFFFFFFF0u, IID_IDispatch, &stream), E_INVALIDARG);

    pointer.Unlink();
    // Revoking drops the table's reference and leaves only the test's own.
    EXPECT_EQ(object.references.load(), 1u);
    EXPECT_TRUE(copy.Get().IsNull()); // the copy's cookie is revoked too
    EXPECT_EQ(table->RevokeInterfaceFromGlobal(copy.Cookie()), E_INVALIDARG);
}

TEST(COMInterfaceTable, ThreadsShareOneTable)
{
    TableObject object;
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                DispatchInTable pointer(&object);
                // Only the number crosses to the other thread, which fetches its own pointer from
                // the table.
                std::uint32_t cookie = pointer.Cookie();
                std::thread reader([&] {
                    VorskCOM::IGlobalInterfaceTable* table = nullptr;
                    VorskCOM::GetGlobalInterfaceTable(&table);
                    IDispatch* fetched = nullptr;
                    if (FAILED(table->GetInterfaceFromGlobal(cookie, IID_IDispatch,
                                                             reinterpret_cast<void**>(&fetched))) ||
                        fetched != &object)
                        ++failures;
                    else
                        fetched->Release();
                });
                // Must finish before Unlink, or the cookie could be revoked before the reader has
                // used it.
                reader.join();
                pointer.Unlink();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    // After 4 times 200 rounds, each registration and each fetch has given its reference back.
    EXPECT_EQ(object.references.load(), 1u);
}

} // namespace
