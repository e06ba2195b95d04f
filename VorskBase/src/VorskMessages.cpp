/*
 * Holds the message catalogue of the process: texts keyed by module and message number, with one
 * slot per language. Registrar objects create it with the first and free it with the last, and
 * between those points messages come from images, files, streams or single calls. One shared mutex
 * guards the map and the set of loaded names: lookups, saving and iteration share it, changes take
 * it alone. Helpers named Unlocked, and Messages, expect the caller to hold it already, since the
 * mutex is not recursive.
 */
#include <VorskBase/VorskMessages.h>

#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskException.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <stdexcept>
#include <utility>
#include <vector>

namespace Vorsk {

namespace {

using Key = std::pair<std::string, std::int32_t>;
using Texts = std::array<std::u16string, VorskMessages::LANGUAGE_COUNT>;
using MessageMap = std::map<Key, Texts>;

// The catalogue proper exists between the first registrar's Init and the
// last registrar's Free.
MessageMap* g_Messages = nullptr;
// Atomic because it is read and set without the catalogue lock.
std::atomic<std::int32_t> g_CurrentLanguage{VorskMessages::ENGLISH};
std::atomic<std::int32_t> g_RegistrarCount{0};

// The lock and the loaded names live as long as the process: they are
// never destroyed, so registrars that go during exit can still use them.
std::shared_mutex& CatalogueLock()
{
    static auto* lock = new std::shared_mutex;
    return *lock;
}

std::set<std::string>& LoadedNames()
{
    static auto* names = new std::set<std::string>;
    return *names;
}

const char NOT_FOUND[] = "VorskMessages Error: Message not found in database.";

// The text is widened and thrown directly, so reporting a catalogue error needs no lookup in the
// catalogue.
[[noreturn]] void Fail(const char* text)
{
    std::u16string wide;
    for (const char* p = text; *p != '\0'; ++p)
        wide.push_back(static_cast<unsigned char>(*p));
    throw MessageException(wide);
}

// The caller must hold the catalogue lock for as long as it uses the reference, as Init and Free
// replace the map under that lock.
MessageMap& Messages()
{
    if (g_Messages == nullptr)
        Fail("VorskMessages Error: The message catalogue does not exist.");
    return *g_Messages;
}

// Turns -1 into the current language and rejects other values out of range, so the result can
// index Texts directly.
std::int32_t Resolve(std::int32_t language)
{
    if (language == -1)
        language = g_CurrentLanguage.load();
    if (language < 0 || language >= VorskMessages::LANGUAGE_COUNT)
        Fail("VorskMessages Error: Invalid language.");
    return language;
}

std::u16string WidenBytes(const std::string& text)
{
    std::u16string wide;
    wide.reserve(text.size());
    for (unsigned char c : text)
        wide.push_back(c);
    return wide;
}

// Reads `size` bytes in bounded steps, so a size that the data does not
// back fails with the EOF exception before a large allocation.
std::string ReadBytes(BinaryStream& stream, std::uint32_t size)
{
    constexpr std::uint32_t STEP = 64 * 1024;
    std::string bytes;
    while (bytes.size() < size) {
        // A size of 100000 is read as 65536 and then 34464 bytes.
        const std::uint32_t step = std::min<std::uint32_t>(size - static_cast<std::uint32_t>(bytes.size()), STEP);
        const std::size_t done = bytes.size();
        bytes.resize(done + step);
        stream.Read(bytes.data() + done, step);
    }
    return bytes;
}

// Needs the exclusive lock. An empty slot means that no text exists for that language, so adding
// an empty text stores nothing visible.
void AddUnlocked(const std::u16string& text, const std::string& module, std::int32_t messageId, std::int32_t language)
{
    // Resolving comes first so that an invalid language does not leave a new, empty entry in the
    // map.
    language = Resolve(language);
    Texts& texts = Messages()[Key(module, messageId)];
    if (!texts[language].empty())
        Fail("VorskMessages Error: The message already exists in the database.");
    texts[language] = text;
}

// Reads the layout that Save writes and needs the exclusive lock. Entries are added as they are
// read, so those before an error remain in the catalogue.
void LoadUnlocked(BinaryStream& stream)
{
    try {
        std::uint32_t entryCount;
        stream >> entryCount;
        for (std::uint32_t entry = 0; entry < entryCount; ++entry) {
            std::uint32_t nameLength;
            stream >> nameLength;
            std::string module = ReadBytes(stream, nameLength);
            // The stored name may include a terminating zero or padding. Cutting at the first zero
            // makes the key equal to the name that callers pass.
            module.resize(std::char_traits<char>::length(module.c_str()));
            std::int32_t messageId;
            std::uint32_t languageCount;
            stream >> messageId >> languageCount;
            // Checked before the loop because the language number becomes an array index.
            if (languageCount > static_cast<std::uint32_t>(VorskMessages::LANGUAGE_COUNT))
                Fail("VorskMessages Error: Invalid catalogue: an entry has more than 7 languages.");
            for (std::uint32_t language = 0; language < languageCount; ++language) {
                std::uint8_t present;
                stream >> present;
                // An absent text consists of this flag alone, with no length behind it.
                if (present == 0)
                    continue;
                std::uint32_t textLength;
                stream >> textLength;
                const std::string bytes = ReadBytes(stream, textLength);
                // The stored length is in bytes, so 6 bytes give 3 code units, and an odd last
                // byte is ignored. The units are copied in the machine's own byte order.
                std::u16string text(bytes.size() / 2, u'\0');
                std::memcpy(text.data(), bytes.data(), text.size() * 2);
                text.resize(std::char_traits<char16_t>::length(text.c_str()));
                AddUnlocked(text, module, messageId, static_cast<std::int32_t>(language));
            }
        }
    } catch (const BinaryStreamGetEOFException&) {
        // Callers see the same exception type as for other catalogue errors instead of a stream
        // exception.
        Fail("VorskMessages Error: Invalid catalogue: the data ends before its counts say.");
    }
}

} // namespace

std::u16string VorskMessages::ReadMessage(const std::string& module, std::int32_t messageId, std::int32_t language)
{
    std::shared_lock lock(CatalogueLock());
    language = Resolve(language);
    const MessageMap& messages = Messages();
    const auto found = messages.find(Key(module, messageId));
    if (found == messages.end())
        Fail(NOT_FOUND);
    const std::u16string& text = found->second[language];
    // Falls back to English when the language has no text; if that is empty too, the result is
    // empty. The copy is made before the lock is released.
    return text.empty() ? found->second[ENGLISH] : text;
}

void VorskMessages::AddMessage(const std::u16string& text, const std::string& module, std::int32_t messageId,
                               std::int32_t language)
{
    std::unique_lock lock(CatalogueLock());
    AddUnlocked(text, module, messageId, language);
}

void VorskMessages::AddMessage(const std::string& text, const std::string& module, std::int32_t messageId,
                               std::int32_t language)
{
    // Takes no lock here, because the overload it calls does and a second lock by the same thread
    // would not be allowed.
    AddMessage(WidenBytes(text), module, messageId, language);
}

void VorskMessages::DeleteMessage(const std::string& module, std::int32_t messageId, std::int32_t language)
{
    std::unique_lock lock(CatalogueLock());
    MessageMap& messages = Messages();
    // Here -1 removes the message in all languages, whereas ReadMessage takes it as the current
    // one. Deleting a message that does not exist does nothing.
    if (language == -1) {
        messages.erase(Key(module, messageId));
        return;
    }
    language = Resolve(language);
    const auto found = messages.find(Key(module, messageId));
    if (found != messages.end())
        found->second[language].clear();
}

void VorskMessages::Clear()
{
    std::unique_lock lock(CatalogueLock());
    Messages().clear();
}

void VorskMessages::Load(const std::string& fileName)
{
    if (fileName.empty())
        Fail("VorskMessages: Invalid file name!");
    {
        // The lock is released again before the file is read, so lookups do not wait for the disk.
        std::shared_lock lock(CatalogueLock());
        if (LoadedNames().count(fileName) != 0)
            Fail("VorskMessages: File already loaded!");
    }
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(fileName.c_str(), "rb"), &std::fclose);
    if (file == nullptr)
        Fail("VorskMessages: File open error!");
    std::string bytes;
    char block[16384];
    std::size_t got;
    while ((got = std::fread(block, 1, sizeof block, file.get())) > 0)
        bytes.append(block, got);
    // fread returns 0 both at the end and on an error, and only ferror tells them apart.
    if (std::ferror(file.get()))
        Fail("VorskMessages: File open error!");

    ByteStreamBuf buffer(bytes);
    BinaryStream stream(buffer);
    std::unique_lock lock(CatalogueLock());
    LoadedNames().insert(fileName);
    LoadUnlocked(stream);
}

// `name` may be null, in which case the image is loaded without being recorded. A name already
// recorded makes the call return quietly, while a file loaded twice by name is an error.
void VorskMessages::Load(const void* image, std::uint32_t size, const char* name)
{
    ByteStreamBuf buffer(std::string_view(static_cast<const char*>(image), size));
    BinaryStream stream(buffer);
    std::unique_lock lock(CatalogueLock());
    if (name != nullptr && !LoadedNames().insert(name).second)
        return;
    LoadUnlocked(stream);
}

void VorskMessages::Load(BinaryStream& stream)
{
    std::unique_lock lock(CatalogueLock());
    LoadUnlocked(stream);
}

// The field order must match LoadUnlocked. All language slots are written for each entry, the
// empty ones as a zero flag.
void VorskMessages::Save(BinaryStream& stream)
{
    std::shared_lock lock(CatalogueLock());
    const MessageMap& messages = Messages();
    stream << static_cast<std::uint32_t>(messages.size());
    for (const auto& [key, texts] : messages) {
        stream << static_cast<std::uint32_t>(key.first.size());
        stream.Write(key.first.data(), static_cast<std::uint32_t>(key.first.size()));
        stream << key.second << static_cast<std::uint32_t>(LANGUAGE_COUNT);
        for (const std::u16string& text : texts) {
            stream << static_cast<std::uint8_t>(text.empty() ? 0 : 1);
            if (text.empty())
                continue;
            // The length is in bytes: "Hi" is stored as 4 followed by its two code units, without
            // a terminating zero.
            stream << static_cast<std::uint32_t>(text.size() * 2);
            stream.Write(text.data(), static_cast<std::uint32_t>(text.size() * 2));
        }
    }
}

void VorskMessages::Save(const std::string& fileName)
{
    ByteStreamBuf buffer;
    BinaryStream stream(buffer);
    // Everything is gathered in memory before the file is opened, so a failure up to here leaves
    // an existing file untouched.
    Save(stream);
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(fileName.c_str(), "wb"), &std::fclose);
    if (file == nullptr)
        Fail("VorskMessages: Unable to open file to save the messages!");
    const std::string& bytes = buffer.Bytes();
    // Flushing brings out write errors that are still buffered; the result of the later fclose is
    // discarded.
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size() || std::fflush(file.get()) != 0)
        Fail("VorskMessages: Unable to write the messages file!");
}

bool VorskMessages::IsLoaded(const std::string& name)
{
    std::shared_lock lock(CatalogueLock());
    return LoadedNames().count(name) != 0;
}

std::int32_t VorskMessages::CurrentLanguage()
{
    return g_CurrentLanguage.load();
}

// Unlike the other calls that take a language, this does not accept -1.
void VorskMessages::CurrentLanguage(std::int32_t language)
{
    if (language < 0 || language >= LANGUAGE_COUNT)
        throw std::out_of_range("VorskMessages: invalid language");
    g_CurrentLanguage.store(language);
}

const std::string& VorskMessages::GetLanguageName(std::int32_t language)
{
    static const std::array<std::string, LANGUAGE_COUNT> names = {
        "English", "French", "Spanish", "German", "Italian", "Dutch", "Portugese",
    };
    if (language < 0 || language >= LANGUAGE_COUNT)
        throw std::out_of_range("VorskMessages: invalid language");
    return names[language];
}

// Starts with an empty catalogue and sets the language back to English, even if it was changed
// earlier.
void VorskMessages::Init()
{
    std::unique_lock lock(CatalogueLock());
    g_Messages = new MessageMap;
    g_CurrentLanguage.store(ENGLISH);
}

void VorskMessages::Free()
{
    std::unique_lock lock(CatalogueLock());
    delete g_Messages;
    g_Messages = nullptr;
    // The texts of every loaded name went with the catalogue: a library
    // that registers again later loads its image into the new one.
    LoadedNames().clear();
}

// ---- VorskMessagesInit ----------------------------------------------------

VorskMessagesInit::VorskMessagesInit()
{
    // fetch_add returns the count before the addition, so 0 identifies the first registrar.
    if (g_RegistrarCount.fetch_add(1) == 0)
        VorskMessages::Init();
}

// The delegated constructor runs first, so the catalogue exists before the load. Once it has
// finished the object counts as constructed, and if Load throws, the destructor still gives the
// count back.
VorskMessagesInit::VorskMessagesInit(const void* image, std::uint32_t size, const char* name) : VorskMessagesInit()
{
    VorskMessages::Load(image, size, name);
}

VorskMessagesInit::~VorskMessagesInit()
{
    // The old value 1 means that this was the last registrar.
    if (g_RegistrarCount.fetch_sub(1) == 1)
        VorskMessages::Free();
}

std::int32_t VorskMessagesInit::Count()
{
    return g_RegistrarCount.load();
}

// ---- VorskMessagesIterator -------------------------------------------------

VorskMessagesIterator::VorskMessagesIterator() = default;

// Between calls the iterator remembers a key and a language, not a position in the map, so the
// catalogue may change in the meantime. Messages come in key order, and within a key in language
// order.
bool VorskMessagesIterator::NextMessage()
{
    std::shared_lock lock(CatalogueLock());
    const MessageMap& messages = Messages();
    // Resume at the current entry (or the first one) and look for the next
    // non-empty text after the current language.
    auto entry = m_Started ? messages.lower_bound(Key(m_Module, m_MessageId)) : messages.begin();
    // After message 5 in language 2, the search resumes at message 5 with language 3.
    std::int32_t language = m_Started ? m_Language + 1 : 0;
    // If the current entry was deleted, lower_bound has landed on the next key, whose languages
    // must be searched from the first.
    if (m_Started && (entry == messages.end() || entry->first != Key(m_Module, m_MessageId)))
        language = 0;
    m_Started = true;
    for (; entry != messages.end(); ++entry, language = 0) {
        for (; language < VorskMessages::LANGUAGE_COUNT; ++language) {
            if (!entry->second[language].empty()) {
                m_Module = entry->first.first;
                m_MessageId = entry->first.second;
                m_Language = language;
                // A copy is kept so that the getters work without the lock, even after the message
                // is deleted.
                m_Text = entry->second[language];
                m_Valid = true;
                return true;
            }
        }
    }
    // The last key and language are kept, so a later call can find messages added behind them
    // since.
    m_Valid = false;
    return false;
}

// Guards the getters: after NextMessage has returned false they throw instead of giving the
// previous message again.
void VorskMessagesIterator::Check() const
{
    if (!m_Valid)
        Fail("Invalid iterator!");
}

const std::string& VorskMessagesIterator::GetModule() const
{
    Check();
    return m_Module;
}

std::int32_t VorskMessagesIterator::GetMessageId() const
{
    Check();
    return m_MessageId;
}

std::int32_t VorskMessagesIterator::GetLanguage() const
{
    Check();
    return m_Language;
}

// The reference is to the iterator's own copy, which the next successful NextMessage overwrites.
const std::u16string& VorskMessagesIterator::GetMessageString() const
{
    Check();
    return m_Text;
}

} // namespace Vorsk
