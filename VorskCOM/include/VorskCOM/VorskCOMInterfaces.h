/*
 * Declares purely abstract interfaces, each with its own uuid, through which objects are used
 * without their classes being known. Every method answers an HRESULT and hands results back
 * through pointers, so failures travel as codes. The interfaces on IUnknown carry bytes, log
 * entries, notifications and progress between components, and those on IDispatch can also be
 * called by name from scripts. IVorskBinaryStream is shared by the notification methods, which
 * pass their records as its bytes. Method order is part of the contract: both sides must be built
 * with the same order.
 */
#pragma once
// The library's custom COM interfaces (on IUnknown, called through their
// tables; in process only, no marshalling), in slot order.

#include <VorskCOM/VorskCOMExport.h>
#include <VorskCOM/VorskCOMIds.h>

#include <Platform/ComInterfaces.h>

#include <cstdint>

namespace VorskCOM {

// A binary stream of its creator. Origins and directions are the numbers of
// Vorsk::BinaryStreamBufT's Origin and Direction.
struct VORSKCOM_EXPORT IVorskBinaryStream : Platform::IUnknown {
    // The id stands for exactly this list of methods. A method added, moved or given other
    // parameters under the same id would send a caller built against the old list into the wrong
    // table entry.
    static constexpr Platform::IID uuid = IID_IVorskBinaryStream;
    // Test the answer against S_OK: CVorskBinaryStream answers S_FALSE when it has no stream, and
    // SUCCEEDED counts that as success although nothing was written.
    virtual Platform::HRESULT Put(std::uint32_t count, const void* bytes, std::uint32_t* written) = 0;
    virtual Platform::HRESULT TellP(std::uint32_t* position) = 0;
    // The offset is unsigned, so it cannot say which way to move; the direction does that. Both
    // enumerations cross as plain 32-bit integers, which fixes their width at the boundary.
    virtual Platform::HRESULT SeekP(std::uint32_t offset, std::int32_t origin, std::int32_t direction,
                                    std::uint32_t* position) = 0;
    // The count pointer comes before the data here, unlike in Put. Swapped arguments still compile
    // when the data buffer is an array of std::uint32_t, because void* accepts any object pointer.
    virtual Platform::HRESULT Get(std::uint32_t count, std::uint32_t* read, void* bytes) = 0;
    virtual Platform::HRESULT TellG(std::uint32_t* position) = 0;
    virtual Platform::HRESULT SeekG(std::uint32_t offset, std::int32_t origin, std::int32_t direction,
                                    std::uint32_t* position) = 0;
    virtual Platform::HRESULT Clear() = 0;
    // Acts on what has reached this object. A caller that collects writes on its own side, as
    // Buffer does, has to send them before this call and before ClearEnd.
    virtual Platform::HRESULT ClearMemory() = 0;
    virtual Platform::HRESULT ClearEnd() = 0;
    virtual Platform::HRESULT Size(std::uint32_t* size) = 0;
    // 1 at the end, 0 otherwise.
    virtual Platform::HRESULT EndOfFile(std::int32_t* end) = 0;

protected:
    // Protected, so that deleting through an interface pointer does not compile and Release stays
    // the way to give an object up. A virtual destructor would add entries to the method table.
    ~IVorskBinaryStream() = default;
};

// The two log interfaces name each other in their parameters; pointers need only this declaration.
struct IVorskLogCallInterface;

struct VORSKCOM_EXPORT IVorskLogEntryCallInterface : Platform::IUnknown {
    static constexpr Platform::IID uuid = IID_IVorskLogEntryCallInterface;
    virtual Platform::HRESULT Close() = 0;
    virtual Platform::HRESULT Cancel() = 0;
    // -1 closed, 0 open.
    virtual Platform::HRESULT IsClosed(std::int16_t* closed) = 0;
    virtual Platform::HRESULT SetLog(IVorskLogCallInterface* log) = 0;
    // By COM's rule the returned interface carries a reference that the caller releases. If an
    // entry and its log both hold counted references to each other, neither goes away until one of
    // them is dropped.
    virtual Platform::HRESULT GetLog(IVorskLogCallInterface** log) = 0;
    virtual Platform::HRESULT SetField(Platform::BSTR name, Platform::BSTR value) = 0;
    // By COM's rule the caller frees the returned string with SysFreeString, while strings passed
    // in stay the caller's.
    virtual Platform::HRESULT GetField(Platform::BSTR name, Platform::BSTR* value) = 0;
    virtual Platform::HRESULT SetSeverity(std::int32_t severity) = 0;
    virtual Platform::HRESULT GetSeverity(std::int32_t* severity) = 0;
    // Seconds since 1970-01-01 00:00 UTC.
    virtual Platform::HRESULT SetDateTime(std::int32_t dateTime) = 0;
    // The signed 32-bit count ends at 2147483647 seconds, a little over 68 years after its
    // starting point.
    virtual Platform::HRESULT GetDateTime(std::int32_t* dateTime) = 0;
    virtual Platform::HRESULT SetDuration(double duration) = 0;
    virtual Platform::HRESULT GetDuration(double* duration) = 0;
    virtual Platform::HRESULT SetProgress(double progress) = 0;
    virtual Platform::HRESULT GetProgress(double* progress) = 0;
    virtual Platform::HRESULT SetComment(Platform::BSTR comment) = 0;
    virtual Platform::HRESULT GetComment(Platform::BSTR* comment) = 0;
    // Every field name, each followed by "|", the last "|" removed.
    virtual Platform::HRESULT EnumFields(Platform::BSTR* names) = 0;

protected:
    ~IVorskLogEntryCallInterface() = default;
};

// The entry pointers are lent for the length of the call; a receiver that keeps one has to add its
// own reference.
struct VORSKCOM_EXPORT IVorskLogCallInterface : Platform::IUnknown {
    static constexpr Platform::IID uuid = IID_IVorskLogCallInterface;
    virtual Platform::HRESULT EntryAdded(IVorskLogEntryCallInterface* entry) = 0;
    virtual Platform::HRESULT EntryClosed(IVorskLogEntryCallInterface* entry) = 0;
    virtual Platform::HRESULT EntryCancelled(IVorskLogEntryCallInterface* entry) = 0;
    // No new value is passed, only the entry and a number, so a receiver reads the current state
    // through the entry's getters.
    virtual Platform::HRESULT EntryChanged(IVorskLogEntryCallInterface* entry, std::int32_t change) = 0;

protected:
    ~IVorskLogCallInterface() = default;
};

// Process notifications; contexts and the shutdown reason travel in the
// binary stream's bytes.
struct VORSKCOM_EXPORT IVorskGlobalNotifications : Platform::IUnknown {
    static constexpr Platform::IID uuid = IID_IVorskGlobalNotifications;
    // The methods taking a context share one signature so that GlobalNotifications can send them
    // through a single member pointer type, ContextMethod. Changing one of them breaks that.
    virtual Platform::HRESULT UnhandledException(IVorskBinaryStream* context) = 0;
    virtual Platform::HRESULT UnhandledExceptionInfo(IVorskBinaryStream* context) = 0;
    virtual Platform::HRESULT UnexpectedException() = 0;
    virtual Platform::HRESULT Terminate() = 0;
    virtual Platform::HRESULT AvailableDiskSpaceIsGettingLow(IVorskBinaryStream* context) = 0;
    virtual Platform::HRESULT NoMoreAvailableDiskSpace(IVorskBinaryStream* context) = 0;
    virtual Platform::HRESULT NoMoreAvailableMemory(IVorskBinaryStream* context) = 0;
    // Has the same signature as the context methods, but the stream holds a string. The compiler
    // cannot catch a mix-up, so sender and receiver must agree on the record.
    virtual Platform::HRESULT ForceShutdown(IVorskBinaryStream* reason) = 0;

protected:
    ~IVorskGlobalNotifications() = default;
};

struct VORSKCOM_EXPORT IVorskProgressCall : Platform::IUnknown {
    static constexpr Platform::IID uuid = IID_IVorskProgressCall;
    virtual Platform::HRESULT Start(std::int32_t value, Platform::BSTR text) = 0;
    // Only the first number is signed: a -1 passed as one of the last two arrives as 4294967295.
    virtual Platform::HRESULT Status(std::int32_t value, Platform::BSTR text, std::uint32_t first,
                                     std::uint32_t second) = 0;
    virtual Platform::HRESULT Finish(std::int32_t value, Platform::BSTR text) = 0;

protected:
    ~IVorskProgressCall() = default;
};

// The console's call back into the console log.
struct VORSKCOM_EXPORT IVorskConsoleLogCallback : Platform::IUnknown {
    // {19E53D12-B066-49E2-94F0-95725EFF822A}
    static constexpr Platform::IID uuid = {0x19E53D12, 0xB066, 0x49E2, {0x94, 0xF0, 0x95, 0x72, 0x5E, 0xFF, 0x82, 0x2A}};
    virtual Platform::HRESULT Notify(std::int16_t* flag) = 0;

protected:
    ~IVorskConsoleLogCallback() = default;
};

// The console component the console log shows entries in; it also
// answers IVorskLogCallInterface.
struct VORSKCOM_EXPORT IVorskConsole : Platform::IUnknown {
    // {568D7543-D98F-4A2E-9A08-2B430C98C0AC}
    static constexpr Platform::IID uuid = {0x568D7543, 0xD98F, 0x4A2E, {0x9A, 0x08, 0x2B, 0x43, 0x0C, 0x98, 0xC0, 0xAC}};
    virtual Platform::HRESULT Show() = 0;
    virtual Platform::HRESULT Hide() = 0;
    virtual Platform::HRESULT SetCallback(IVorskConsoleLogCallback* callback) = 0;

protected:
    ~IVorskConsole() = default;
};

// Dual interfaces of the script-facing classes ("long" is 32-bit).

struct VORSKCOM_EXPORT IVorskBinaryData : Platform::IDispatch {
    static constexpr Platform::IID uuid = IID_IVorskBinaryData;
    virtual Platform::HRESULT LoadFromFile(Platform::BSTR path) = 0;
    virtual Platform::HRESULT SaveToFile(Platform::BSTR path) = 0;
    virtual Platform::HRESULT GetTemporaryFileName(Platform::BSTR extension, Platform::BSTR* path) = 0;
    // Signed, while the streams count in unsigned 32 bits: a size above 2147483647 has no positive
    // form here.
    virtual Platform::HRESULT GetSize(std::int32_t* size) = 0;
    virtual Platform::HRESULT GetLength(std::int32_t* length) = 0;
    virtual Platform::HRESULT SetReadPosition(std::int32_t offset) = 0;
    virtual Platform::HRESULT SetReadCharPosition(std::int32_t offset) = 0;
    virtual Platform::HRESULT SetWritePosition(std::int32_t offset) = 0;
    virtual Platform::HRESULT SetWriteCharPosition(std::int32_t offset) = 0;
    virtual Platform::HRESULT PutUnicodeText(Platform::BSTR text) = 0;
    // The charset decides how many bytes a character takes: U+20AC is the single byte 0x80 in
    // charset 1 but the three bytes E2 82 AC in charset 2.
    virtual Platform::HRESULT PutText(Platform::BSTR text, std::int32_t charset) = 0;
    virtual Platform::HRESULT GetUnicodeText(std::int32_t count, Platform::BSTR* text) = 0;
    virtual Platform::HRESULT GetText(std::int32_t count, std::int32_t charset, Platform::BSTR* text) = 0;
    // Elements are cut to their low byte: 258 is stored as 2 and -1 as 255.
    virtual Platform::HRESULT PutBytes(Platform::VARIANT bytes) = 0;
    virtual Platform::HRESULT GetBytes(std::int32_t count, Platform::VARIANT* bytes) = 0;

protected:
    ~IVorskBinaryData() = default;
};

struct VORSKCOM_EXPORT IVorskFileSystem : Platform::IDispatch {
    static constexpr Platform::IID uuid = IID_IVorskFileSystem;
    // COM's 16-bit boolean uses -1 for true, so compare the result with 0, not with 1.
    virtual Platform::HRESULT FileExists(Platform::BSTR path, std::int16_t* exists) = 0;
    virtual Platform::HRESULT DateLastModified(Platform::BSTR path, double* date) = 0;
    virtual Platform::HRESULT ReadTextFile(Platform::BSTR path, Platform::BSTR* text) = 0;
    virtual Platform::HRESULT WriteTextFile(Platform::BSTR path, Platform::BSTR text, std::int16_t overwrite) = 0;
    virtual Platform::HRESULT GetFolderFiles(Platform::BSTR folder, Platform::VARIANT* files) = 0;
    virtual Platform::HRESULT SetEveryonePermissions(Platform::BSTR path) = 0;

protected:
    ~IVorskFileSystem() = default;
};

struct VORSKCOM_EXPORT IVorskMessages : Platform::IDispatch {
    static constexpr Platform::IID uuid = IID_IVorskMessages;
    virtual Platform::HRESULT Load(Platform::BSTR path) = 0;
    virtual Platform::HRESULT IsLoaded(Platform::BSTR path, std::int16_t* loaded) = 0;
    // The number needs its module beside it: the message compiler rejects duplicates only within
    // one source, so two modules can both have a message 0.
    virtual Platform::HRESULT ReadMessage(Platform::BSTR module, std::int32_t number, Platform::BSTR* text) = 0;
    // By COM's convention the get_ and put_ methods are the two halves of one property, which a
    // script reads and assigns as Language.
    virtual Platform::HRESULT get_Language(Platform::VARIANT* language) = 0;
    virtual Platform::HRESULT put_Language(Platform::VARIANT language) = 0;

protected:
    ~IVorskMessages() = default;
};

struct VORSKCOM_EXPORT IVorskMutex : Platform::IDispatch {
    static constexpr Platform::IID uuid = IID_IVorskMutex;
    virtual Platform::HRESULT Lock(Platform::BSTR name) = 0;
    // Takes no name, so the object has to remember what Lock took; call both on the same object.
    virtual Platform::HRESULT Unlock() = 0;

protected:
    ~IVorskMutex() = default;
};

struct VORSKCOM_EXPORT IVorskIFilterWrapper : Platform::IDispatch {
    static constexpr Platform::IID uuid = IID_IVorskIFilterWrapper;
    // Has to succeed before the getters answer. As a later load appends, use a new object for each
    // document whose text must stay separate.
    virtual Platform::HRESULT LoadDocument(Platform::BSTR path) = 0;
    virtual Platform::HRESULT GetPropertyNames(Platform::VARIANT* names) = 0;
    // Letter case does not matter, so "Title" and "TITLE" reach the same value, the first one
    // stored under that name.
    virtual Platform::HRESULT GetPropertyValue(Platform::BSTR name, Platform::VARIANT* value) = 0;
    virtual Platform::HRESULT GetDocumentText(Platform::BSTR* text) = 0;

protected:
    ~IVorskIFilterWrapper() = default;
};

} // namespace VorskCOM
