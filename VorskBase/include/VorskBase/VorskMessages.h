#pragma once
// The process-wide message catalogue: one text per (module, message id,
// language), filled by every library as it loads.
//
// Each library with messages compiles its catalogue into its image and
// registers it with one static VorskMessagesInit object; the first
// registrar of the process creates the catalogue (English current), the
// last one to go frees it. A compiled image is read once while the
// catalogue lives, however many times its library loads.
//
// Catalogue format (image and file alike), all integers uint32 LE:
//   entry count
//   per entry: module name length n, n bytes of name (ends at a NUL),
//              message id (read as int32), language count k (at most 7),
//              per language slot: present byte (0: no text), and when
//              present the text length m in bytes and m bytes of UTF-16LE
//              (ends at a NUL code unit).
// The writer always writes 7 slots per entry, in map order.
//
// Reads take a shared lock and changes an exclusive one, so libraries
// opened at run time can register while other threads format messages.

#include <VorskBase/VorskBaseExport.h>
#include <VorskBase/VorskBinaryStream.h>

#include <cstdint>
#include <string>

namespace Vorsk {

class VORSKBASE_EXPORT VorskMessages {
public:
    enum Language : std::int32_t {
        ENGLISH = 0,
        FRENCH = 1,
        SPANISH = 2,
        GERMAN = 3,
        ITALIAN = 4,
        DUTCH = 5,
        PORTUGESE = 6,
    };

    // The text of (module, id) in `language` (-1: the current language),
    // falling back to English when that language has none. An unknown
    // entry throws MessageException.
    static std::u16string ReadMessage(const std::string& module, std::int32_t messageId, std::int32_t language = -1);

    // Adds one text, creating the entry when it is new. A text already
    // present throws MessageException. A narrow text is widened byte for byte.
    static void AddMessage(const std::u16string& text, const std::string& module, std::int32_t messageId,
                           std::int32_t language = -1);
    static void AddMessage(const std::string& text, const std::string& module, std::int32_t messageId,
                           std::int32_t language = -1);

    // Empties one language's text, or with -1 removes the whole entry.
    static void DeleteMessage(const std::string& module, std::int32_t messageId, std::int32_t language);
    static void Clear();

    // Loads a catalogue file; the name joins the loaded names. An empty
    // name, a name already loaded or a file that cannot be read throws
    // MessageException.
    static void Load(const std::string& fileName);
    // Registers a compiled image under `name` (may be null); a name already
    // loaded makes it a no-op.
    static void Load(const void* image, std::uint32_t size, const char* name);
    // Reads catalogue entries. A language count above 7 or data that ends
    // before its counts say throws MessageException.
    static void Load(BinaryStream& stream);

    static void Save(const std::string& fileName);
    static void Save(BinaryStream& stream);

    static bool IsLoaded(const std::string& name);

    static std::int32_t CurrentLanguage();
    static void CurrentLanguage(std::int32_t language);
    static std::int32_t GetMaxLanguage() { return LANGUAGE_COUNT; }
    // The language's name; outside 0..6 throws std::out_of_range.
    static const std::string& GetLanguageName(std::int32_t language);

    static constexpr std::int32_t LANGUAGE_COUNT = 7;

private:
    friend class VorskMessagesInit;
    friend class VorskMessagesIterator;

    static void Init();
    static void Free();
};

// One per library: counts the library in while it is loaded and registers
// its compiled catalogue image.
class VORSKBASE_EXPORT VorskMessagesInit {
public:
    VorskMessagesInit();
    VorskMessagesInit(const void* image, std::uint32_t size, const char* name);
    ~VorskMessagesInit();

    VorskMessagesInit(const VorskMessagesInit&) = delete;
    VorskMessagesInit& operator=(const VorskMessagesInit&) = delete;

    // Registrars alive in the process.
    static std::int32_t Count();
};

// Walks every non-empty (entry, language) text: languages 0..6 within an
// entry, entries in map order. The catalogue must not change meanwhile.
class VORSKBASE_EXPORT VorskMessagesIterator {
public:
    VorskMessagesIterator();

    // Advances to the next text; false at the end.
    bool NextMessage();

    // The current text's values; before the first NextMessage or after the
    // end they throw MessageException "Invalid iterator!".
    const std::string& GetModule() const;
    std::int32_t GetMessageId() const;
    std::int32_t GetLanguage() const;
    const std::u16string& GetMessageString() const;

private:
    void Check() const;

    std::string m_Module;
    std::int32_t m_MessageId = 0;
    std::int32_t m_Language = -1;
    std::u16string m_Text;
    bool m_Valid = false;
    bool m_Started = false;
};

} // namespace Vorsk
