/*
 * Keeps what is known about a document, such as its title, named fields, detected language, key
 * phrases and warnings, and carries it through a binary stream. The text setters shown here
 * replace unwanted control characters with blanks before storing. The two stream operators must
 * agree item by item: each list is preceded by its count, and the language details are present
 * only when their flag is set. Reading replaces the earlier contents of the record, so one object
 * can be read into again.
 */
#include <ZorvoConverters/ZorvoDocumentInfo.h>

#include "ZorvoStreamItem.h"

#include <VorskBase/VorskBinaryStream.h>

#include <Platform/ControlCharacters.h>

#include <algorithm>
#include <utility>

namespace ZorvoConvertersNS {

namespace {

// A control character the record may not keep: all but TAB, LF and CR.
bool Unwanted(char32_t c)
{
    return Platform::IsControlCharacter(c) && c != u'\t' && c != u'\n' && c != u'\r';
}

std::u16string Blanked(std::u16string text)
{
    // Testing single 16-bit units is enough: control characters lie below U+0100, and the halves
    // of a surrogate pair lie far above.
    std::replace_if(text.begin(), text.end(), [](char16_t unit) { return Unwanted(unit); }, u' ');
    return text;
}

// UTF-8: a control character of ASCII, or C1's two bytes (C2 80 to C2 9F),
// becomes one blank.
std::string Blanked(const std::string& text)
{
    std::string blanked;
    blanked.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // The bytes 41 C2 85 42 become 41 20 42: the pair C2 85 gives one blank and the second
        // byte is skipped. C2 A0, the no-break space, is no control character and stays.
        if (byte == 0xC2 && i + 1 < text.size() && Unwanted(static_cast<unsigned char>(text[i + 1]))) {
            blanked += ' ';
            ++i;
        } else {
            // Bytes from 0x80 up are copied untested, because a continuation byte can have the
            // value of a C1 control: the 80 in C3 80 belongs to a letter, and blanking it would
            // break the UTF-8.
            blanked += byte < 0x80 && Unwanted(byte) ? ' ' : text[i];
        }
    }
    return blanked;
}

// Only text can hold control characters, so the other types are returned as they are. Text given
// through a pointer is rebuilt from a string, like text given as a string.
Vorsk::Variant Blanked(const Vorsk::Variant& value)
{
    switch (value.GetType()) {
    case Vorsk::DataType::WSTRING:
    case Vorsk::DataType::WCHAR_PTR:
        return Vorsk::Variant(Blanked(value.AsWString()));
    case Vorsk::DataType::STRING:
    case Vorsk::DataType::CHAR_PTR:
        return Vorsk::Variant(Blanked(value.AsString()));
    default:
        return value;
    }
}

} // namespace

// Field lookups return a reference to this for a missing name, so it has to outlive every caller;
// it is an empty string, not an untyped value.
const Vorsk::Variant DocumentInfo::EMPTY_FIELD{std::u16string()};

DocumentInfo::~DocumentInfo() = default;

void DocumentInfo::Title(const std::u16string& title)
{
    m_Title = Blanked(title);
}

void DocumentInfo::Author(const std::u16string& author)
{
    m_Author = Blanked(author);
}

void DocumentInfo::Summary(const std::u16string& summary)
{
    m_Summary = Blanked(summary);
}

void DocumentInfo::Field(const std::string& name, const Vorsk::Variant& given)
{
    const Vorsk::Variant value = Blanked(given);
    // Blanking comes before trimming, so control characters at the ends of a name go as well: a
    // name of 01, "Size", 02 turns into " Size " and is stored as "Size". A name with nothing left
    // is dropped together with its value.
    std::string trimmed = Blanked(name);
    Vorsk::StripLeadingBlanks(trimmed);
    Vorsk::StripTrailingBlanks(trimmed);
    if (trimmed.empty())
        return;
    // An existing field keeps the spelling it was first stored under.
    const auto found = m_Fields.find(trimmed);
    if (found != m_Fields.end())
        found->second = value;
    else
        m_Fields.emplace(std::move(trimmed), value);
}

// The name is looked up as given, without the blanking and trimming done on storing, so " Size "
// does not find "Size". A missing field looks the same as one stored with an empty string.
const Vorsk::Variant& DocumentInfo::Field(const std::string& name) const
{
    const auto found = m_Fields.find(name);
    return found != m_Fields.end() ? found->second : EMPTY_FIELD;
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const DocumentInfo& info)
{
    // The count goes first because the reader has no other sign of where the fields end.
    stream << static_cast<std::uint32_t>(info.m_Fields.size());
    for (const auto& [name, value] : info.m_Fields) {
        stream << name;
        value.Stream(stream);
    }
    stream << info.URI() << info.Title() << info.Author() << info.FileType()
           << static_cast<std::int32_t>(info.OriginalCharset()) << info.Summary() << info.Date()
           << info.DocumentCopyProtected() << info.Collection() << info.Source() << info.LanguageHasBeenDetected();
    // The reader decides by the flag just written whether these five values follow; writing them
    // under another condition would shift everything after them.
    if (info.LanguageHasBeenDetected())
        stream << info.DetectedLanguage() << info.FirstDetectedLanguageIfUnsure() << info.FirstDetectedScore()
               << info.SecondDetectedLanguageIfUnsure() << info.SecondDetectedScore();
    stream << static_cast<std::uint32_t>(info.Concepts().size());
    for (const std::u16string& keyPhrase : info.Concepts())
        stream << keyPhrase;
    stream << static_cast<std::uint32_t>(info.SummarySentences().size());
    for (const auto& sentence : info.SummarySentences())
        stream << sentence->Sentence() << sentence->WordCount() << sentence->Score();
    stream << info.ShingleBag();
    const AttachmentAllowance& attachments = info.Attachments();
    stream << attachments.Depth << attachments.Count << attachments.Bytes
           << static_cast<std::uint8_t>(attachments.Reached);
    stream << static_cast<std::uint32_t>(info.Warnings().size());
    for (const std::u16string& warning : info.Warnings())
        stream << warning;
    return stream;
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, DocumentInfo& info)
{
    // Every list is emptied and grows by the entries actually read: the
    // counts come from another process and size nothing.
    std::uint32_t count = 0;
    stream >> count;
    // Emptied before the loop, since emplace keeps an existing entry and a field left from an
    // earlier read would win over the new one.
    info.m_Fields.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string name;
        Vorsk::Variant value;
        stream >> name;
        value.Unstream(stream);
        // A name equal to one already read (ASCII case ignored) is ignored.
        info.m_Fields.emplace(std::move(name), std::move(value));
    }

    Detail::ReadItem(stream, info.m_URI);
    Detail::ReadItem(stream, info.m_Title);
    Detail::ReadItem(stream, info.m_Author);
    Detail::ReadItem(stream, info.m_FileType);
    Detail::ReadItem(stream, info.m_OriginalCharset);
    Detail::ReadItem(stream, info.m_Summary);
    Detail::ReadItem(stream, info.m_Date);
    Detail::ReadItem(stream, info.m_DocumentCopyProtected);
    Detail::ReadItem(stream, info.m_Collection);
    Detail::ReadItem(stream, info.m_Source);
    Detail::ReadItem(stream, info.m_LanguageHasBeenDetected);
    if (info.m_LanguageHasBeenDetected) {
        Detail::ReadItem(stream, info.m_DetectedLanguage);
        Detail::ReadItem(stream, info.m_FirstDetectedLanguageIfUnsure);
        Detail::ReadItem(stream, info.m_FirstDetectedScore);
        Detail::ReadItem(stream, info.m_SecondDetectedLanguageIfUnsure);
        Detail::ReadItem(stream, info.m_SecondDetectedScore);
    } else {
        // Nothing was sent for these, so they are reset by hand; otherwise a record read into
        // again would show the language of the document before.
        info.m_DetectedLanguage = DocumentInfo::NO_LANGUAGE;
        info.m_FirstDetectedLanguageIfUnsure = DocumentInfo::NO_LANGUAGE;
        info.m_FirstDetectedScore = 0.0f;
        info.m_SecondDetectedLanguageIfUnsure = DocumentInfo::NO_LANGUAGE;
        info.m_SecondDetectedScore = 0.0f;
    }

    stream >> count;
    info.m_Concepts.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        std::u16string keyPhrase;
        stream >> keyPhrase;
        info.m_Concepts.push_back(std::move(keyPhrase));
    }

    stream >> count;
    info.m_SummarySentences.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        std::u16string sentence;
        std::uint16_t wordCount = 0;
        std::uint16_t score = 0;
        // The three values are read into locals first because the sentence entry is held as const
        // and takes them all in its constructor.
        stream >> sentence >> wordCount >> score;
        Vorsk::SmartPtrToConst<SummarySentence> entry(new SummarySentence(sentence, wordCount, score));
        info.m_SummarySentences.push_back(std::move(entry));
    }

    stream >> info.m_ShingleBag;
    AttachmentAllowance& attachments = info.m_Attachments;
    Detail::ReadItem(stream, attachments.Depth);
    Detail::ReadItem(stream, attachments.Count);
    Detail::ReadItem(stream, attachments.Bytes);
    std::uint8_t reached = 0;
    stream >> reached;
    // The byte is checked before the cast, so a number above the last known bound becomes NO_BOUND
    // instead of an enum value that no code expects.
    attachments.Reached = reached <= AttachmentAllowance::BYTES_BOUND ? static_cast<AttachmentAllowance::Bound>(reached)
                                                                      : AttachmentAllowance::NO_BOUND;

    stream >> count;
    info.m_Warnings.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        std::u16string warning;
        stream >> warning;
        info.m_Warnings.push_back(std::move(warning));
    }
    return stream;
}

} // namespace ZorvoConvertersNS
