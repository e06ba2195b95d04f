// The server's catalogue and how its classes report failures to callers:
// the error information's GUID, source and description, the method
// boundary, and the per-thread slot.

#include "AdminTestSupport.h"

#include <KytoAdmin/AdminErrors.h>
#include <KytoAdmin/AdminHelpers.h>
#include <KytoAdmin/KytoAdminIds.h>
#include <KytoAdmin/KytoAdminInterfaces.h>
#include <KytoAdmin/KytoAdminMessageIds.h>
#include <KytoAdmin/KytoAdminModule.h>

#include <VorskCOMHelper/VorskDispatchObject.h>

#include <VorskBase/VorskMessages.h>
#include <VorskCore/VorskUtilities.h>

#include <Platform/ComResultText.h>

#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace KytoAdmin::Testing {
namespace {

using namespace Platform;

// Checks the message catalogue, then follows a failure from a method's body to its caller: the
// body raises through ReportError or ThrowError, MethodBoundary turns the exception into an
// HRESULT, and TakeErrorInfo reads what was published on the calling thread. Raiser supplies the
// throwing objects, once with the root's class id and once with an unregistered one. The tests
// that read the thread's error slot clear it first, since it outlives a single test. The last test
// takes the real root from the module's class object and needs every other object of the module
// released by then.
TEST(KytoAdminCatalogue, TheTwentyTextsReadBack)
{
    struct Entry {
        std::int32_t id;
        const char16_t* text;
    };
    // Listed in the order of their ids, starting at 0, because the loop uses the index as the
    // expected id: PROPERTY_DOES_NOT_EXIST stands at index 17 and must be message 17. A new
    // message goes at the end, with the size check and the loop bound raised together.
    const Entry entries[] = {
        {Messages::INVALID_FILTER, u"The filter %1 is invalid."},
        {Messages::INVALID_FILTER_TYPE, u"The type of filter %1 is invalid."},
        {Messages::INVALID_STARTING_ADDRESS, u"The starting address %1 is invalid."},
        {Messages::INVALID_URI_TO_FILE_MAPPING, u"The URI-to-file mapping %1 is invalid."},
        {Messages::INVALID_XML_ELEMENT, u"The XML element %1 is invalid."},
        {Messages::INVALID_XML_META_NAME, u"The XML meta name %1 is invalid."},
        {Messages::INVALID_XML_META_VALUE, u"The XML meta value %1 is invalid."},
        {Messages::COM_CALL_FAILED, u"There was an error on a COM call (%1)."},
        {Messages::OBJECT_INVALID, u"The object is invalid."},
        {Messages::INVALID_VALUE, u"The value %1 is invalid."},
        {Messages::MAPI_ADDRESSES_NOT_SUPPORTED, u"MAPI addresses are not supported."},
        {Messages::EMPTY_METADATA_NAME, u"Metadata name for the %1 custom field cannot be empty."},
        {Messages::NAME_ALREADY_USED, u"The name %1 is already used by another object."},
        {Messages::NAME_DOES_NOT_EXIST, u"The name %1 does not exist."},
        {Messages::OBJECT_NOT_FOUND, u"Object %1 was not found."},
        {Messages::INVALID_ADDRESS, u"%1 is an invalid address."},
        {Messages::INVALID_ADDRESS_FOR_SOURCE, u"%1 is an invalid address for this source."},
        {Messages::PROPERTY_DOES_NOT_EXIST, u"The property %1 does not exist."},
        {Messages::USE_DEDICATED_PROPERTY, u"Use the property %1 on the object instead."},
        {Messages::NOT_WATCHED_LIVE,
         u"Sources of the kind %1 are not watched live: live indexing is for sources of files only."},
    };
    // Fatal on purpose of the loop below: its bound is a literal 20, so a shorter list would be
    // read past its end.
    ASSERT_EQ(std::size(entries), 20u);
    for (std::int32_t i = 0; i < 20; ++i) {
        const Entry& entry = entries[i];
        SCOPED_TRACE(entry.id);
        EXPECT_EQ(entry.id, i);
        EXPECT_EQ(Vorsk::VorskMessages::ReadMessage("KYTOADMIN", entry.id), entry.text);
        // %1 filled, and an empty parameter as its stand-in.
        std::u16string filled = entry.text;
        std::u16string empty = entry.text;
        // Texts without a placeholder, such as "The object is invalid.", leave both copies as they
        // are, so a parameter passed to such a message has to be ignored.
        if (const std::size_t mark = filled.find(u"%1"); mark != std::u16string::npos) {
            filled.replace(mark, 2, u"Pages");
            // For message 0 this gives: The filter "" is invalid. The pair of quotes keeps an
            // empty name visible in the sentence.
            empty.replace(mark, 2, Vorsk::MessageInfo::EMPTY_PARAM_VALUE);
        }
        EXPECT_EQ(KYTOADMIN_MESSAGE(entry.id, u"Pages")->GetMsg(false), filled);
        EXPECT_EQ(KYTOADMIN_MESSAGE(entry.id, u"")->GetMsg(false), empty);
        EXPECT_EQ(KYTOADMIN_MESSAGE(entry.id, std::u16string())->GetMsg(false), empty);
        // Passing no parameter differs from passing an empty one: here %1 stays in the text as it
        // is.
        EXPECT_EQ(KYTOADMIN_MESSAGE(entry.id)->GetMsg(false), entry.text);
    }
    EXPECT_EQ(Vorsk::MessageInfo::EMPTY_PARAM_VALUE, u"\"\"");
    EXPECT_TRUE(Vorsk::VorskMessages::IsLoaded("KytoAdminMsg-I"));
}

// A class of the server other than the root: its class id is registered
// nowhere.
struct SourceLike {
    static constexpr GUID uuid = {0x1F2E3D4C, 0x5B6A, 0x4978, {0x86, 0x95, 0xA4, 0xB3, 0xC2, 0xD1, 0xE0, 0xF1}};
};
struct ISourceLike : IDispatch {
    static constexpr IID uuid = {0x2A3B4C5D, 0x6E7F, 0x4081, {0x92, 0xA3, 0xB4, 0xC5, 0xD6, 0xE7, 0xF8, 0x09}};

protected:
    // Protected and not virtual, so nobody can delete an object through this interface pointer; a
    // COM object's lifetime goes through Release.
    ~ISourceLike() = default;
};

// The two parameters decide what a failure reports about its origin: the source text follows from
// CoClass and the GUID is that of Interface. Every method enters MethodBoundary with the object
// itself, which is how the object's lock comes to be held while a body runs.
template <class CoClass, class Interface>
class Raiser : public VorskCOM::_BaseObject<Raiser<CoClass, Interface>, CoClass, Interface> {
public:
    // A failure with message 17 naming `name`.
    HRESULT MissingProperty(const std::u16string& name) const
    {
        // ReportError throws by default, so the S_OK after it is reached only if it does not. A
        // caller expecting the error code would then see S_OK and fail.
        return MethodBoundary(*this, [&]() -> HRESULT {
            ReportError<Raiser>(KYTOADMIN_MESSAGE(Messages::PROPERTY_DOES_NOT_EXIST, name),
                                KYTOADMIN_E_PROPERTY_DOES_NOT_EXIST);
            return S_OK;
        });
    }
    HRESULT WithText(const std::u16string& text, HRESULT code) const
    {
        return MethodBoundary(*this, [&]() -> HRESULT {
            ReportError<Raiser>(text, code);
            return S_OK;
        });
    }
    template <class Body>
    HRESULT Run(Body&& body) const
    {
        // The body's own HRESULT is the answer when nothing is thrown, so a test can pass any
        // lambda that returns one or throws.
        return MethodBoundary(*this, std::forward<Body>(body));
    }
};

using RootRaiser = Raiser<Admin, IAdmin>;
using SourceRaiser = Raiser<SourceLike, ISourceLike>;

TEST(KytoAdminErrors, TheRootNamesItsProgIdAndOtherClassesAreUnknown)
{
    ClearErrorInfo();
    RootRaiser root;
    EXPECT_EQ(root.MissingProperty(u"LogFilesPath"), KYTOADMIN_E_PROPERTY_DOES_NOT_EXIST);
    ErrorRecord record = TakeErrorInfo();
    ASSERT_TRUE(record.present);
    EXPECT_EQ(record.source, u"KytoAdmin.Admin.3.0");
    EXPECT_TRUE(record.guid == IID_IAdmin);
    EXPECT_EQ(record.description, u"The property LogFilesPath does not exist.");
    // Read once.
    EXPECT_FALSE(TakeErrorInfo().present);

    SourceRaiser source;
    EXPECT_EQ(source.MissingProperty(u""), KYTOADMIN_E_PROPERTY_DOES_NOT_EXIST);
    record = TakeErrorInfo();
    ASSERT_TRUE(record.present);
    EXPECT_EQ(record.source, u"unknown class");
    EXPECT_TRUE(record.guid == ISourceLike::uuid);
    EXPECT_EQ(record.description, u"The property \"\" does not exist.");
}

TEST(KytoAdminErrors, TextsCodesAndTheBoundary)
{
    ClearErrorInfo();
    RootRaiser root;
    // An empty text carries the system's text of the code.
    EXPECT_EQ(root.WithText(u"", KYTOADMIN_E_PIPE_FAILED), KYTOADMIN_E_PIPE_FAILED);
    ErrorRecord record = TakeErrorInfo();
    // Compared with the helper's own result because the system's wording is not fixed here; the
    // next check rules out that both are merely empty.
    EXPECT_EQ(record.description, Vorsk::GetLastErrorMessage(KYTOADMIN_E_PIPE_FAILED));
    EXPECT_NE(record.description, u"");
    EXPECT_EQ(root.WithText(u"", E_FAIL), E_FAIL);
    EXPECT_EQ(TakeErrorInfo().description, Vorsk::GetLastErrorMessage(E_FAIL));
    // Code 0 is raised as E_UNEXPECTED, with the text published.
    EXPECT_EQ(root.WithText(u"instance text", 0), E_UNEXPECTED);
    EXPECT_EQ(TakeErrorInfo().description, u"instance text");

    // Without the throw flag the code is answered and nothing is thrown.
    EXPECT_EQ(root.Run([] { return ReportError<RootRaiser>(u"kept", E_INVALIDARG, 0, false) == E_INVALIDARG ? S_OK : E_FAIL; }),
              S_OK);
    EXPECT_EQ(TakeErrorInfo().description, u"kept");

    // A bare exception answers its code and leaves no error information.
    EXPECT_EQ(root.Run([]() -> HRESULT { ThrowError(KYTOADMIN_E_NOT_CONNECTED); }), KYTOADMIN_E_NOT_CONNECTED);
    // Holds because the read of "kept" above emptied the slot. Each check for absence here depends
    // on the previous message having been taken.
    EXPECT_FALSE(TakeErrorInfo().present);
    // Any other exception is E_UNEXPECTED, with no error information.
    EXPECT_EQ(root.Run([]() -> HRESULT { throw std::runtime_error("foreign"); }), E_UNEXPECTED);
    EXPECT_FALSE(TakeErrorInfo().present);
    EXPECT_EQ(root.Run([]() -> HRESULT { throw 42; }), E_UNEXPECTED);
    EXPECT_FALSE(TakeErrorInfo().present);
    // Built without a code, this exception ends like code 0 above: the caller must not receive a
    // success value for a failure.
    EXPECT_EQ(root.Run([]() -> HRESULT { throw VorskCOM::COMHelperException(); }), E_UNEXPECTED);
    EXPECT_FALSE(TakeErrorInfo().present);
    // A success code other than S_OK passes through unchanged.
    EXPECT_EQ(root.Run([] { return S_FALSE; }), S_FALSE);
}

TEST(KytoAdminErrors, TheBoundaryHoldsTheObjectsLock)
{
    RootRaiser root;
    // The two flags form a handshake: `inside` tells that the holder is within the boundary,
    // `release` lets it go. Without the first, the lock could be probed before it was taken.
    std::atomic<bool> inside{false};
    std::atomic<bool> release{false};
    std::thread holder([&] {
        root.Run([&] {
            inside = true;
            while (!release)
                std::this_thread::yield();
            return S_OK;
        });
    });
    while (!inside)
        std::this_thread::yield();
    // The other thread holds the lock: no one else gets it now.
    EXPECT_FALSE(root.ObjectLock().try_lock());
    // Must precede the join, since the holder spins until it sees this flag.
    release = true;
    holder.join();
    // The successful probe now owns the lock, so it is unlocked before the object is destroyed.
    EXPECT_TRUE(root.ObjectLock().try_lock());
    root.ObjectLock().unlock();
}

TEST(KytoAdminErrors, OneThreadsErrorIsNotSeenOnAnother)
{
    ClearErrorInfo();
    RootRaiser root;
    ErrorRecord other;
    // Joined at once, so `other` is written before this thread reads it and needs no lock.
    std::thread([&] {
        EXPECT_EQ(root.WithText(u"theirs", E_FAIL), E_FAIL);
        other = TakeErrorInfo();
    }).join();
    EXPECT_EQ(other.description, u"theirs");
    EXPECT_FALSE(TakeErrorInfo().present);

    EXPECT_EQ(root.WithText(u"mine", E_FAIL), E_FAIL);
    // The opposite direction: reading on a new thread finds nothing and does not consume this
    // thread's message, which is still there afterwards.
    std::thread([&] { other = TakeErrorInfo(); }).join();
    EXPECT_FALSE(other.present);
    EXPECT_EQ(TakeErrorInfo().description, u"mine");
}

TEST(KytoAdminErrors, TheSharedRange)
{
    // Both ends belong to the range, which spans 35 values from 0x201 to 0x223 in the low word.
    // The neighbours 0x200 and 0x224 are tested below as outside. The casts are needed because
    // HRESULT is signed.
    EXPECT_EQ(static_cast<std::uint32_t>(KYTOADMIN_E_FIRST), 0x80040201u);
    EXPECT_EQ(static_cast<std::uint32_t>(KYTOADMIN_E_LAST), 0x80040223u);
    EXPECT_TRUE(IsSharedCode(KYTOADMIN_E_OBJECT_INVALID));
    EXPECT_TRUE(IsSharedCode(KYTOADMIN_E_FIRST) && IsSharedCode(KYTOADMIN_E_LAST));
    EXPECT_FALSE(IsSharedCode(static_cast<HRESULT>(0x80040200)));
    EXPECT_FALSE(IsSharedCode(static_cast<HRESULT>(0x80040224)));
    EXPECT_FALSE(IsSharedCode(E_FAIL));
}

// The root made through the module's class object: its dispatch names
// and its error support.
TEST(KytoAdminRoot, TheShellAnswersThroughItsInterface)
{
    IClassFactory* factory = nullptr;
    ASSERT_EQ(DllGetClassObject(Admin::uuid, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    IAdmin* admin = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IAdmin::uuid, reinterpret_cast<void**>(&admin)), S_OK);
    factory->Release();
    ISupportErrorInfo* support = nullptr;
    ASSERT_EQ(admin->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support)), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IAdmin), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
    support->Release();
    // The last name is all lower case, so letter case must not matter to the lookup.
    for (const char16_t* name : {u"Connect", u"ApplyChanges", u"Configured", u"LogFilesPath", u"GetAdvancedProperty",
                                 u"GetQueryStatistics", u"RefreshPostConversion", u"servicerunningunderlsa"}) {
        OLECHAR* names[] = {const_cast<OLECHAR*>(name)};
        DISPID id = DISPID_UNKNOWN;
        EXPECT_EQ(admin->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK) << Utf8(name);
    }
    // The factory and the error-support pointer are already released, so the root alone keeps the
    // module loaded. Its release on the next line must turn the answer to S_OK; a forgotten
    // reference above would show up there.
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
    admin->Release();
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
    // An interface id is not a class id, even when it belongs to the root's own interface.
    EXPECT_EQ(DllGetClassObject(IID_IAdmin, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
              CLASS_E_CLASSNOTAVAILABLE);
}

} // namespace
} // namespace KytoAdmin::Testing
