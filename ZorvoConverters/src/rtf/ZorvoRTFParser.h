#pragma once
// RTFParser: one conversion of an RTF document, read forward once.
//
// The reader follows brace groups by recursion (ParseGroup), each group
// with its own copy of the group state (formatting, fallback count, field
// flags, font), so a group's end restores its parent's state. Between
// control words it collects the text run in the run buffer, without
// carriage returns and line feeds, and sends it to the device as one string
// (or to the information field or field instruction being collected). The
// document's code page, the font table, the hyperlink target, the
// information field being collected and the last parameter belong to the
// whole document.
//
// Text is read in the code page of its font's character set, or in the
// document's code page for fonts that declare none (ANSI, default, symbol).
// In a double-byte code page a lead byte waits for its trail byte, which
// may come as a "\'" symbol or as the first byte of the next run.

#include <ZorvoConverters/ZorvoConverterString.h>
#include <ZorvoConverters/ZorvoRTFConverter.h>

#include "ZorvoRTFCodePages.h"
#include "ZorvoRTFControlWords.h"

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskBase/VorskRefCount.h>
#include <VorskBase/VorskSmartPtr.h>
#include <VorskCharset/VorskCharsetID.h>
#include <VorskFile/VorskBinaryStreamParser.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace VorskFile {
class MemoryBuffer;
}

namespace ZorvoConvertersNS {

class OutputDevice;

// What the text of the current information field becomes.
enum RTFInfoFieldType : std::int32_t {
    RTF_INFO_NONE = 0,
    RTF_INFO_TEXT = 1,
    RTF_INFO_NUMBER = 2,
    RTF_INFO_DATE = 3,
    RTF_INFO_PROPERTY_NAME = 4,
    RTF_INFO_INTEGER_PROPERTY = 5,
    RTF_INFO_REAL_PROPERTY = 6,
    RTF_INFO_DATE_PROPERTY = 7,
    RTF_INFO_BOOLEAN_PROPERTY = 8,
    RTF_INFO_TEXT_PROPERTY = 9,
};

// The state of one brace group; a nested group starts from a copy of its
// parent's.
struct RTFGroupState {
    std::uint32_t formatting = 0;
    std::uint32_t fallbackCount = 1;
    // The group is skipped when its next control word is unknown ("\*").
    bool ignoreUnknown = false;
    // Subgroups start with ignoreUnknown (`info`, `object`).
    bool subgroupsIgnoreUnknown = false;
    // The next subgroup is skipped whole (`upr`).
    bool skipNextGroup = false;
    bool inField = false;
    bool inFieldResult = false;
    // The group is (inside) a field's instruction: its text is the
    // instruction, never document text.
    bool inFieldInstruction = false;
    // The group is (inside) the font table: its text names fonts.
    bool inFontTable = false;
    // The font of the text (`\fN`); -1 for the document's default font.
    std::int32_t font = -1;
};

class RTFParser {
public:
    // Neither the input, the flag nor the device is owned; all outlive Run.
    RTFParser(Vorsk::BinaryStreamBuf& input, const std::atomic<bool>& stopFlag, OutputDevice& output);
    ~RTFParser();

    RTFParser(const RTFParser&) = delete;
    RTFParser& operator=(const RTFParser&) = delete;

    // The whole document: StartDocument, the document group, EndDocument.
    void Run();

private:
    class RunBuffer;

    // ---- Reading ----
    void ParseGroup(RTFGroupState state, std::uint32_t depth);
    // Collects the text up to the next "\", "{" or "}" into the run buffer
    // (CR and LF left out) for `state`, which a run too long for one string
    // is sent for piece by piece.
    void ReadText(const RTFGroupState& state);
    // Reads the control word or symbol after a "\" into m_Word, with its
    // parameter.
    void ReadControl();
    void HandleControl(RTFGroupState& state);
    // Skips to the brace that closes the current group, left unconsumed.
    void SkipGroup();
    // Skips the fallback characters of a `u` character.
    void SkipFallback(std::uint32_t count);
    // Skips the bytes of a `bin` word with the given parameter.
    void SkipBinary(std::int32_t count);
    void CheckStop() const;
    bool AtEnd();
    char Peek() { return m_Reader.GetCurrentChar(); }
    // Consumes one byte; the data ending first is a corrupted document.
    void Consume();

    // ---- Text ----
    // Sends (or collects) the run buffer's bytes, read in the code page.
    void EmitRun(const RTFGroupState& state);
    // Sends one byte of the code page, or one UTF-16 unit.
    void EmitByte(const RTFGroupState& state, char byte);
    void EmitUnit(const RTFGroupState& state, char16_t unit);
    // m_String's text, emptied.
    std::u16string& FreshText();
    // Sends (or collects) m_String's text.
    void EmitText(const RTFGroupState& state);
    // Called by the run buffer when a run reaches RTFConverter::MAX_RUN_SIZE.
    void FlushLongRun();
    // The code page of the group's text.
    Vorsk::CHARSET CodePageOf(const RTFGroupState& state);
    // Takes the link target from the field instruction just collected.
    void FinishFieldInstruction();

    // ---- Document information ----
    void StartInfoField(std::uint32_t bit);
    void CloseInfoField();
    void StoreProperty();
    void AppendPropertyName(const std::u16string& text);

    const std::atomic<bool>& m_StopFlag;
    OutputDevice& m_Output;
    VorskFile::BinaryStreamParser m_Reader;
    RunBuffer* m_RunBuffer;
    Vorsk::RefCount<VorskFile::MemoryBuffer> m_Run;
    // The group whose text run is being collected (for a long run's pieces).
    const RTFGroupState* m_Collecting = nullptr;

    // The last control word (at most MAX_WORD_SIZE letters kept) and parameter.
    static constexpr std::size_t MAX_WORD_SIZE = 32;
    char m_Word[MAX_WORD_SIZE];
    std::size_t m_WordLength = 0;
    std::int32_t m_LastParameter = 0;
    bool m_HasParameter = false;

    // The depth of the group being read.
    std::uint32_t m_Depth = 0;

    Vorsk::CHARSET m_CodePage = Vorsk::CHARSET_CP1252;
    // The code pages the font table declares: from the character set, and
    // from `cpg`, which wins.
    struct FontCodePage {
        Vorsk::CHARSET charset = Vorsk::CHARSET_UNSURE;
        Vorsk::CHARSET codePage = Vorsk::CHARSET_UNSURE;
    };
    std::unordered_map<std::int32_t, FontCodePage> m_Fonts;
    // The font being declared in the font table, and the default font.
    std::int32_t m_FontEntry = -1;
    std::int32_t m_DefaultFont = -1;
    // The depth of the font table's group.
    std::uint32_t m_FontTableDepth = 0;
    // The last font looked up, its text's code page, and whether the charset
    // library converts that code page itself (a single-byte one it knows).
    // A font of -2 is none: the next look-up is made afresh.
    std::int32_t m_CachedFont = -2;
    Vorsk::CHARSET m_CachedCodePage = Vorsk::CHARSET_CP1252;
    bool m_CachedDirect = true;
    RTFCodePageDecoder m_Decoder;
    // A lead byte of a double-byte code page waiting for its trail; -1 for none.
    int m_PendingLead = -1;
    std::string m_Bytes;

    // The instruction of the current field, and the depth of its group.
    std::u16string m_Instruction;
    std::uint32_t m_InstructionDepth = 0;
    // The target of the current HYPERLINK field; empty for none.
    std::u16string m_Link;

    RTFInfoFieldType m_InfoFieldType = RTF_INFO_NONE;
    bool m_InInfoField = false;
    // The depth of the group that holds the field: nested groups add to it.
    std::uint32_t m_InfoFieldDepth = 0;
    std::uint32_t m_InfoFieldBit = 0;
    std::string m_PropertyName;
    std::u16string m_InfoValue;
    std::int32_t m_NumberValue = 0;
    std::int32_t m_Year = 0, m_Month = 0, m_Day = 0, m_Hour = 0, m_Minute = 0, m_Second = 0;

    // The string being sent (or collected).
    ConverterString m_String;
};

} // namespace ZorvoConvertersNS
