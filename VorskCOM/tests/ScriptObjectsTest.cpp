// The binary data, file system, catalogue and mutex objects.

#include <VorskCOM/VorskCOMBinaryData.h>
#include <VorskCOM/VorskCOMFileSystem.h>
#include <VorskCOM/VorskCOMMessages.h>
#include <VorskCOM/VorskCOMModule.h>
#include <VorskCOM/VorskCOMMutex.h>

#include <VorskCOMHelper/VorskCOMErrorInfo.h>
#include <VorskCOMHelper/VorskSafeArray.h>

#include <VorskBase/VorskMessages.h>
#include <VorskFile/VorskMemoryBuffer.h>

#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <acl/libacl.h>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <thread>
#include <csignal>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace Platform;

// A BSTR for the length of one call.
class Text {
public:
    // The BSTR is allocated here and freed when the temporary dies at the end of the full
    // expression, so a Text written as an argument outlives the call it is passed to.
    Text(const char16_t* text) : m_Text(SysAllocString(text)) {}
    // Each byte becomes one UTF-16 unit with no decoding, which gives the right text for ASCII
    // paths; c_str() also ends the text at a first NUL.
    Text(const std::string& text) : m_Text(SysAllocString(std::u16string(text.begin(), text.end()).c_str())) {}
    ~Text() { SysFreeString(m_Text); }
    operator BSTR() const { return m_Text; }

private:
    BSTR m_Text;
};

// Takes over a BSTR that a call returned: copies it, then frees it, so the caller must not use the
// pointer again. A null BSTR has length 0 and gives an empty string; the length comes from
// SysStringLen and not from a terminator, so embedded NULs are kept.
std::u16string Take(BSTR text)
{
    std::u16string value(text != nullptr ? text : u"", SysStringLen(text));
    SysFreeString(text);
    return value;
}

// Turns the pending error object into its description text. Any result but S_OK gives the marker
// "(none)", which tests compare against to prove that a failure left error information.
std::u16string ErrorDescription()
{
    IErrorInfo* info = nullptr;
    if (VorskCOM::GetErrorInfo(0, &info) != S_OK)
        return u"(none)";
    BSTR text = nullptr;
    info->GetDescription(&text);
    info->Release();
    return Take(text);
}

struct BinaryDataFixture {
    // Declared first because data is built from memory and folder; members are destroyed in
    // reverse, so data lets go before the buffer pointer and the folder do.
    Vorsk::Testing::ScratchDirectory folder;
    Vorsk::SmartPtr<VorskFile::MemoryBuffer> memory{new VorskFile::MemoryBuffer};
    Vorsk::SmartPtr<VorskCOM::IVorskBinaryData> data = VorskCOM::CreateBinaryData(memory.Get(), folder.Path());
};

TEST(COMBinaryData, TextInThreeCharsets)
{
    BinaryDataFixture f;
    // PutText's second argument picks the charset: U+00E9 becomes the byte E9 under 0 and the
    // UTF-8 pair C3 A9 under 2, and the euro sign becomes 80 under 1, as in Windows-1252.
    EXPECT_EQ(f.data->PutText(Text(u"\u00E9"), 0), S_OK);
    EXPECT_EQ(f.data->PutText(Text(u"\u00E9"), 2), S_OK);
    EXPECT_EQ(f.data->PutText(Text(u"\u20AC"), 1), S_OK);
    EXPECT_EQ(f.data->PutText(Text(u"x"), 3), E_INVALIDARG);
    std::string bytes;
    f.memory->Copy(bytes, 10);
    EXPECT_EQ(bytes, "\xE9\xC3\xA9\x80");
    // Goes back to the first byte, so that the GetText calls walk over the same four bytes in the
    // order written. Their count is in bytes and not in characters: two bytes under UTF-8 give one
    // character.
    f.memory->SeekG(0);
    BSTR text = nullptr;
    ASSERT_EQ(f.data->GetText(1, 0, &text), S_OK);
    EXPECT_EQ(Take(text), u"\u00E9");
    ASSERT_EQ(f.data->GetText(2, 2, &text), S_OK);
    EXPECT_EQ(Take(text), u"\u00E9");
    ASSERT_EQ(f.data->GetText(1, 1, &text), S_OK);
    EXPECT_EQ(Take(text), u"\u20AC");
    EXPECT_EQ(f.data->GetText(1, 3, &text), E_INVALIDARG);
    EXPECT_EQ(f.data->GetText(0, 0, &text), E_INVALIDARG);

    f.memory->Clear();
    EXPECT_EQ(f.data->PutUnicodeText(Text(u"ab")), S_OK);
    std::int32_t size = 0;
    f.data->GetSize(&size);
    EXPECT_EQ(size, 4);
    // One stray byte makes the size odd; GetLength counts whole characters, 5 / 2 = 2.
    f.memory->Put("z", 1);
    std::int32_t length = 0;
    f.data->GetLength(&length);
    EXPECT_EQ(length, 2); // 5 bytes
    // The position counts characters, so 1 means byte 2. Three bytes remain there, and asking for
    // five characters returns what is left instead of failing.
    f.data->SetReadCharPosition(1);
    ASSERT_EQ(f.data->GetUnicodeText(5, &text), S_OK);
    EXPECT_EQ(Take(text), u"b"); // the odd last byte is dropped
    EXPECT_EQ(f.data->GetSize(nullptr), E_INVALIDARG);
}

TEST(COMBinaryData, BytesBothWays)
{
    BinaryDataFixture f;
    f.memory->Put("ABCD", 4);
    VARIANT bytes;
    VariantInit(&bytes);
    // Asking for more than the buffer holds is no error: 10 wanted, 4 there, 4 returned.
    ASSERT_EQ(f.data->GetBytes(10, &bytes), S_OK);
    ASSERT_EQ(bytes.vt, VT_ARRAY | VT_VARIANT);
    std::int32_t upper = -5;
    SafeArrayGetUBound(bytes.parray, 1, &upper);
    EXPECT_EQ(upper, 3);
    EXPECT_EQ(static_cast<VARIANT*>(bytes.parray->pvData)[0].vt, VT_UI1);
    EXPECT_EQ(f.data->PutBytes(bytes), S_OK); // the same bytes again
    // Writing appends and reading takes nothing off the size: 4 + 4 = 8.
    EXPECT_EQ(f.memory->Size(), 8u);
    VariantClear(&bytes);
    // Zero bytes give an empty array, whose upper bound is -1, where GetText refuses a count of 0.
    ASSERT_EQ(f.data->GetBytes(0, &bytes), S_OK);
    SafeArrayGetUBound(bytes.parray, 1, &upper);
    EXPECT_EQ(upper, -1);
    VariantClear(&bytes);
    EXPECT_EQ(f.data->GetBytes(-1, &bytes), E_INVALIDARG);

    // A script's array of numbers, a plain byte array, refusals.
    f.memory->Clear();
    // Builds the elements 65 (integer), 66.0 (double) and 67 (integer), which PutBytes must turn
    // into "ABC": a number in a script may arrive as either type.
    SAFEARRAY* numbers = SafeArrayCreateVector(VT_VARIANT, 0, 3);
    for (int i = 0; i < 3; ++i) {
        VARIANT& element = static_cast<VARIANT*>(numbers->pvData)[i];
        element.vt = i == 1 ? VT_R8 : VT_I4;
        if (i == 1)
            element.dblVal = 66.0;
        else
            element.lVal = 65 + i;
    }
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_ARRAY | VT_VARIANT;
    value.parray = numbers;
    EXPECT_EQ(f.data->PutBytes(value), S_OK);
    // The array now belongs to value, and numbers still points at it. 1.5 is not a whole number,
    // so the call is refused as a whole: the "A" in front of it is not written, as the final text
    // shows.
    static_cast<VARIANT*>(numbers->pvData)[1].dblVal = 1.5;
    EXPECT_EQ(f.data->PutBytes(value), E_INVALIDARG);
    // Destroys the array with its elements, so numbers is not to be used after this.
    VariantClear(&value);
    value.vt = VT_ARRAY | VT_UI1;
    value.parray = SafeArrayCreateVector(VT_UI1, 0, 2);
    std::memcpy(value.parray->pvData, "DE", 2);
    EXPECT_EQ(f.data->PutBytes(value), S_OK);
    VariantClear(&value);
    const SAFEARRAYBOUND bounds[2] = {{1, 0}, {1, 0}};
    value.vt = VT_ARRAY | VT_VARIANT;
    value.parray = SafeArrayCreate(VT_VARIANT, 2, bounds);
    EXPECT_EQ(f.data->PutBytes(value), E_INVALIDARG);
    VariantClear(&value);
    value.vt = VT_I4;
    value.lVal = 7;
    // A variant that is no array is accepted but writes nothing: no byte 7 follows in the text
    // below.
    EXPECT_EQ(f.data->PutBytes(value), S_OK);
    std::string written;
    f.memory->Copy(written, 100);
    EXPECT_EQ(written, "ABCDE");
}

TEST(COMBinaryData, TemporaryNamesFilesAndRetries)
{
    BinaryDataFixture f;
    BSTR name = nullptr;
    ASSERT_EQ(f.data->GetTemporaryFileName(Text(u".txt"), &name), S_OK);
    const std::u16string first = Take(name);
    EXPECT_TRUE(first.starts_with(std::u16string(f.folder.Path().begin(), f.folder.Path().end()) + u"/VorskBinaryData-"));
    EXPECT_TRUE(first.ends_with(u".txt") && !first.ends_with(u"..txt"));
    // An existing candidate is skipped; other objects never repeat a number.
    const std::string firstPath(first.begin(), first.end());
    Vorsk::Testing::WriteFile(firstPath, "");
    // Works out the candidate after the first name: the digits behind the last '-' plus one, with
    // ".log". For ...-12.txt stoi reads 12 and stops at the dot, giving ...-13.log.
    const std::string next = firstPath.substr(0, firstPath.rfind('-') + 1) +
                             std::to_string(std::stoi(firstPath.substr(firstPath.rfind('-') + 1)) + 1) + ".log";
    Vorsk::Testing::WriteFile(next, "");
    Vorsk::SmartPtr<VorskCOM::IVorskBinaryData> other = VorskCOM::CreateBinaryData(nullptr, f.folder.Path());
    ASSERT_EQ(other->GetTemporaryFileName(Text(u"log"), &name), S_OK);
    const std::u16string second = Take(name);
    EXPECT_NE(std::string(second.begin(), second.end()), next);
    Vorsk::SmartPtr<VorskCOM::IVorskBinaryData> bare = VorskCOM::CreateBinaryData(nullptr, "");
    EXPECT_EQ(bare->GetTemporaryFileName(Text(u"x"), &name), E_FAIL);
    EXPECT_EQ(f.data->GetTemporaryFileName(nullptr, &name), E_INVALIDARG);

    // Save truncates; load reads exactly the file.
    const std::string path = f.folder.Create("long.bin", "0123456789");
    f.memory->Put("abc", 3);
    // Writes from the read position to the end, here 3 bytes over a file of 10; without truncation
    // the file would read "abc3456789".
    ASSERT_EQ(f.data->SaveToFile(Text(path)), S_OK);
    EXPECT_EQ(Vorsk::Testing::ReadFile(path), "abc");
    // The first save used up the buffer, so this one succeeds with nothing to write and empties
    // the file.
    ASSERT_EQ(f.data->SaveToFile(Text(path)), S_OK); // read position at the end
    EXPECT_EQ(Vorsk::Testing::ReadFile(path), "");
    Vorsk::Testing::WriteFile(path, "loaded");
    ASSERT_EQ(f.data->LoadFromFile(Text(path)), S_OK);
    std::string loaded;
    f.memory->Copy(loaded, 100);
    EXPECT_EQ(loaded, "loaded");
    EXPECT_EQ(f.data->LoadFromFile(Text(u"")), E_INVALIDARG);
    EXPECT_EQ(f.data->LoadFromFile(nullptr), E_POINTER);

    // Six attempts, a pause after each, then error information.
    VorskCOM::VorskCOMBinaryData::SetLoadRetryPause(30);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(f.data->LoadFromFile(Text(f.folder.File("missing"))), E_FAIL);
    // Six attempts with a pause of 30 ms after each make 180 ms, the last pause included; five
    // pauses would give about 150 and fail.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(180));
    EXPECT_NE(ErrorDescription(), u"(none)");
    // The pause is set on the class and not on this object, so it would stay at 30 for later tests
    // without this.
    VorskCOM::VorskCOMBinaryData::SetLoadRetryPause(200);

    // An object made by class id has no buffer.
    IClassFactory* factory = nullptr;
    ASSERT_EQ(DllGetClassObject(VorskCOM::VorskBinaryData::uuid, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
              S_OK);
    VorskCOM::IVorskBinaryData* created = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, VorskCOM::IVorskBinaryData::uuid, reinterpret_cast<void**>(&created)),
              S_OK);
    factory->Release();
    std::int32_t size = 0;
    EXPECT_EQ(created->GetSize(&size), E_UNEXPECTED);
    // With a null pointer and no buffer both, the argument is judged first.
    EXPECT_EQ(created->GetSize(nullptr), E_INVALIDARG);
    created->Release();
}

Vorsk::SmartPtr<VorskCOM::IVorskFileSystem> NewFileSystem()
{
    VorskCOM::IVorskFileSystem* made = nullptr;
    IClassFactory* factory = nullptr;
    DllGetClassObject(VorskCOM::VorskFileSystem::uuid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    factory->CreateInstance(nullptr, VorskCOM::IVorskFileSystem::uuid, reinterpret_cast<void**>(&made));
    factory->Release();
    // false makes the pointer take over the reference from CreateInstance without adding one;
    // nothing else here releases made.
    return Vorsk::SmartPtr<VorskCOM::IVorskFileSystem>(made, false);
}

TEST(COMFileSystem, FilesTextsAndFolders)
{
    Vorsk::Testing::ScratchDirectory folder;
    auto fs = NewFileSystem();
    const std::string file = folder.Create("a.txt", "H\xE9");
    std::int16_t exists = 0;
    ASSERT_EQ(fs->FileExists(Text(file), &exists), S_OK);
    EXPECT_EQ(exists, -1);
    ASSERT_EQ(fs->FileExists(Text(folder.Path()), &exists), S_OK);
    EXPECT_EQ(exists, 0);
    EXPECT_EQ(fs->FileExists(Text(u""), &exists), E_INVALIDARG);
    EXPECT_EQ(fs->FileExists(nullptr, &exists), E_POINTER);
    BSTR text = nullptr;
    ASSERT_EQ(fs->ReadTextFile(Text(file), &text), S_OK);
    // The single byte E9 becomes U+00E9: the file is read one byte to a character, not as UTF-8.
    EXPECT_EQ(Take(text), u"H\u00E9");
    EXPECT_EQ(fs->ReadTextFile(Text(folder.File("none")), &text), E_INVALIDARG);
    double date = 0;
    ASSERT_EQ(fs->DateLastModified(Text(file), &date), S_OK);
    // A COM date counts days from 30 December 1899, so 40000 falls in July 2009; days since 1970
    // would be near 20000 and fail.
    EXPECT_GT(date, 40000.0);

    const std::string written = folder.File("b.txt");
    EXPECT_EQ(fs->WriteTextFile(Text(written), Text(u"one "), 0), S_OK);
    // 0 appends to a file that exists, and U+00E9 goes out as one byte; -1 below replaces the
    // content.
    EXPECT_EQ(fs->WriteTextFile(Text(written), Text(u"two\u00E9"), 0), S_OK);
    EXPECT_EQ(Vorsk::Testing::ReadFile(written), "one two\xE9");
    EXPECT_EQ(fs->WriteTextFile(Text(written), Text(u"last"), -1), S_OK);
    EXPECT_EQ(Vorsk::Testing::ReadFile(written), "last");
    EXPECT_EQ(fs->WriteTextFile(Text(written), Text(u""), -1), E_INVALIDARG);
    EXPECT_EQ(Vorsk::Testing::ReadFile(written), "last");

    mkdir(folder.File("sub").c_str(), 0700);
    VARIANT files;
    VariantInit(&files);
    ASSERT_EQ(fs->GetFolderFiles(Text(folder.Path()), &files), S_OK);
    ASSERT_EQ(files.vt, VT_ARRAY | VT_VARIANT);
    std::vector<std::u16string> names;
    VorskCOM::BSTRSafeArray::ConvertToVector(files.parray, names);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::u16string>{u"a.txt", u"b.txt"}));
    VariantClear(&files);
    EXPECT_EQ(fs->GetFolderFiles(Text(file), &files), E_INVALIDARG);

    // Late-bound, as scripts call it.
    DISPID id = 0;
    OLECHAR* member[] = {const_cast<OLECHAR*>(u"fileexists")};
    ASSERT_EQ(fs->GetIDsOfNames(IID_NULL, member, 1, 0, &id), S_OK);
    VARIANT argument;
    VariantInit(&argument);
    argument.vt = VT_BSTR;
    argument.bstrVal = SysAllocString(std::u16string(file.begin(), file.end()).c_str());
    // One positional argument and no named ones. Called this way, the out parameter of FileExists
    // comes back as the result variant, typed VT_BOOL.
    DISPPARAMS parameters = {&argument, nullptr, 1, 0};
    VARIANT result;
    VariantInit(&result);
    ASSERT_EQ(fs->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &parameters, &result, nullptr, nullptr), S_OK);
    EXPECT_EQ(result.vt, VT_BOOL);
    EXPECT_EQ(result.boolVal, VARIANT_TRUE);
    VariantClear(&argument);
}

std::string AclText(const std::string& path, acl_type_t type)
{
    acl_t acl = acl_get_file(path.c_str(), type);
    if (acl == nullptr)
        return "(none)";
    char* text = acl_to_any_text(acl, nullptr, ',', 0);
    std::string value = text != nullptr ? text : "";
    acl_free(text);
    acl_free(acl);
    return value;
}

TEST(COMFileSystem, PermissionsForEveryLocalUser)
{
    Vorsk::Testing::ScratchDirectory scratch;
    auto fs = NewFileSystem();
    // The group is set on the class, not on fs; the entries below are looked up by this name.
    VorskCOM::VorskCOMFileSystem::SetAdministratorsGroup("root");
    const std::string folder = scratch.File("shared");
    mkdir(folder.c_str(), 0700);
    const std::string file = scratch.Create("doc.txt", "x");
    chmod(file.c_str(), 0600);
    EXPECT_EQ(fs->SetEveryonePermissions(Text(scratch.File("missing"))), E_INVALIDARG);
    const std::string link = scratch.File("link");
    symlink(file.c_str(), link.c_str());
    EXPECT_EQ(fs->SetEveryonePermissions(Text(link)), E_INVALIDARG);
    struct stat status;
    stat(file.c_str(), &status);
    EXPECT_EQ(status.st_mode & 0777, 0600u); // the link's target is untouched

    ASSERT_EQ(fs->SetEveryonePermissions(Text(file)), S_OK);
    ASSERT_EQ(fs->SetEveryonePermissions(Text(folder)), S_OK);
    stat(file.c_str(), &status);
    EXPECT_NE(status.st_mode & S_IROTH, 0u);
    EXPECT_EQ(status.st_mode & S_IWOTH, 0u);
    const std::string access = AclText(file, ACL_TYPE_ACCESS);
    // The mode bits above are checked with or without ACLs; the checks from here on need a file
    // system that keeps them, and a missing group entry is taken as the sign that it does not.
    if (access.find("group:root:rw-") == std::string::npos) {
        GTEST_SKIP() << "no POSIX ACLs here: " << access;
    }
    EXPECT_NE(access.find("other::r--"), std::string::npos) << access;
    const std::string defaults = AclText(folder, ACL_TYPE_DEFAULT);
    // A folder also gets default entries, with x so that folders can be entered: rwx and r-x where
    // the file has rw- and r--.
    EXPECT_NE(defaults.find("group:root:rwx"), std::string::npos) << defaults;
    EXPECT_NE(defaults.find("other::r-x"), std::string::npos) << defaults;
    // Made afterwards in the folder: inherited.
    const std::string inner = folder + "/new.txt";
    Vorsk::Testing::WriteFile(inner, "y");
    EXPECT_NE(AclText(inner, ACL_TYPE_ACCESS).find("group:root:"), std::string::npos) << AclText(inner, ACL_TYPE_ACCESS);
    VorskCOM::VorskCOMFileSystem::SetAdministratorsGroup("kyto-admin");
}

TEST(COMMessagesObject, CatalogueAndLanguages)
{
    VorskCOM::IVorskMessages* made = nullptr;
    IClassFactory* factory = nullptr;
    ASSERT_EQ(DllGetClassObject(VorskCOM::VorskMessages::uuid, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
              S_OK);
    ASSERT_EQ(factory->CreateInstance(nullptr, VorskCOM::IVorskMessages::uuid, reinterpret_cast<void**>(&made)), S_OK);
    factory->Release();
    Vorsk::SmartPtr<VorskCOM::IVorskMessages> messages(made, false);

    BSTR text = nullptr;
    // ReadMessage takes the catalogue id plus one: 3 reads id 2, and 0 would be id -1, which has
    // no message.
    ASSERT_EQ(messages->ReadMessage(Text(u"VORSKCOMHELPER"), 3, &text), S_OK); // id 2
    EXPECT_EQ(Take(text), u"The scripting engine does not exist.");
    EXPECT_EQ(messages->ReadMessage(Text(u"VORSKCOMHELPER"), 0, &text), E_FAIL); // id -1
    EXPECT_NE(ErrorDescription(), u"(none)");
    EXPECT_EQ(messages->ReadMessage(Text(u""), 1, &text), E_INVALIDARG);
    EXPECT_EQ(messages->ReadMessage(nullptr, 1, &text), E_POINTER);

    VARIANT language;
    VariantInit(&language);
    language.vt = VT_BSTR;
    language.bstrVal = SysAllocString(u"german");
    EXPECT_EQ(messages->put_Language(language), S_OK);
    VariantClear(&language);
    ASSERT_EQ(messages->get_Language(&language), S_OK);
    EXPECT_EQ(std::u16string(language.bstrVal), u"German");
    VariantClear(&language);
    language.vt = VT_I4;
    // A language can be chosen by number too; 6 is accepted, while 7 and -1 below are not.
    language.lVal = 6;
    EXPECT_EQ(messages->put_Language(language), S_OK);
    messages->get_Language(&language);
    EXPECT_EQ(std::u16string(language.bstrVal), u"Portugese");
    VariantClear(&language);
    for (std::int32_t bad : {7, -1}) {
        language.vt = VT_I4;
        language.lVal = bad;
        EXPECT_EQ(messages->put_Language(language), E_INVALIDARG);
    }
    language.vt = VT_BSTR;
    language.bstrVal = SysAllocString(u"Klingon");
    EXPECT_EQ(messages->put_Language(language), E_INVALIDARG);
    VariantClear(&language);
    messages->get_Language(&language);
    EXPECT_EQ(std::u16string(language.bstrVal), u"Portugese");
    VariantClear(&language);

    Vorsk::Testing::ScratchDirectory folder;
    // A catalogue file of one entry: module "COMTESTMOD", id 4, English "Hi".
    const std::string catalogue = folder.Create(
        "extra.cat", Vorsk::Testing::Bytes({1, 0, 0, 0, 11, 0, 0, 0, 'C', 'O', 'M', 'T', 'E', 'S', 'T', 'M', 'O', 'D', 0,
                                            4, 0, 0, 0, 1, 0, 0, 0, 1, 6, 0, 0, 0, 'H', 0, 'i', 0, 0, 0}));
    std::int16_t loaded = 0;
    EXPECT_EQ(messages->IsLoaded(Text(catalogue), &loaded), S_OK);
    EXPECT_EQ(loaded, 0);
    EXPECT_EQ(messages->Load(Text(catalogue)), S_OK);
    EXPECT_EQ(messages->IsLoaded(Text(catalogue), &loaded), S_OK);
    EXPECT_EQ(loaded, 1);
    ASSERT_EQ(messages->ReadMessage(Text(u"COMTESTMOD"), 5, &text), S_OK);
    EXPECT_EQ(Take(text), u"Hi");
    EXPECT_EQ(messages->Load(Text(folder.File("missing.cat"))), E_FAIL);
    IErrorInfo* info = nullptr;
    ASSERT_EQ(VorskCOM::GetErrorInfo(0, &info), S_OK);
    BSTR source = nullptr;
    info->GetSource(&source);
    info->Release();
    // Registered or not, the source is the class's ProgID or "unknown class".
    const std::u16string sourceText = Take(source);
    EXPECT_TRUE(sourceText == u"VorskCOM.VorskMessages.1.00" || sourceText == u"unknown class");
}

TEST(COMMutexObject, LockUnlockAcrossProcesses)
{
    Vorsk::Testing::ScratchDirectory runtime;
    // Set before the first mutex object is made and before the forks, so both children inherit the
    // same folder.
    setenv("KYTO_RUNTIME_DIR", runtime.Path().c_str(), 1);
    auto mutex = VorskCOM::CreateCOMMutex();
    EXPECT_EQ(mutex->Lock(Text(u"")), E_INVALIDARG);
    EXPECT_EQ(mutex->Lock(nullptr), E_INVALIDARG);
    EXPECT_EQ(mutex->Unlock(), E_FAIL);
    ASSERT_EQ(mutex->Lock(Text(u"job")), S_OK);
    EXPECT_EQ(mutex->Lock(Text(u"")), E_INVALIDARG); // the held name stays held

    // Another process waits until the name is let go.
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t child = fork();
    if (child == 0) {
        auto other = VorskCOM::CreateCOMMutex();
        // Blocks until the parent's Unlock; the byte written after it tells the parent that the
        // wait is over.
        other->Lock(Text(u"job"));
        const char done = 'x';
        (void)!write(pipeEnds[1], &done, 1);
        // Leaves without the exit handlers and buffered output copied from the parent; falling
        // through would run the rest of the tests a second time.
        _exit(0);
    }
    usleep(200000);
    char flag = 0;
    // Without this the read would block with the mutex still held: the parent has the write end
    // open too, so no end of file can come.
    fcntl(pipeEnds[0], F_SETFL, O_NONBLOCK);
    EXPECT_EQ(read(pipeEnds[0], &flag, 1), -1); // still waiting
    // Unlock from another thread releases too: the lock is the object's.
    std::thread([&] { EXPECT_EQ(mutex->Unlock(), S_OK); }).join();
    int status = 0;
    // Waiting first makes sure the byte is in the pipe before the read, which does not block.
    waitpid(child, &status, 0);
    EXPECT_EQ(read(pipeEnds[0], &flag, 1), 1);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    EXPECT_EQ(mutex->Unlock(), E_FAIL);

    // A killed holder frees the name.
    const pid_t holder = fork();
    if (holder == 0) {
        auto held = VorskCOM::CreateCOMMutex();
        held->Lock(Text(u"job"));
        pause();
        _exit(0);
    }
    usleep(200000);
    // SIGKILL cannot be caught, so no code of the holder runs to unlock; the name must come free
    // with the end of the process.
    kill(holder, SIGKILL);
    waitpid(holder, &status, 0);
    ASSERT_EQ(mutex->Lock(Text(u"job")), S_OK);
    EXPECT_EQ(mutex->Unlock(), S_OK);
    unsetenv("KYTO_RUNTIME_DIR");
}

} // namespace
