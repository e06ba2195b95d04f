#include <VorskFile/VorskConfigFile.h>

#include <VorskFile/VorskFileExceptions.h>
#include <VorskFile/VorskFileMessageIds.h>
#include <VorskFile/VorskPath.h>

#include <VorskBase/VorskBinaryStreamBuf.h>
#include <VorskCharset/VorskConvert.h>
#include <VorskCore/VorskRegularExpression.h>

#include <Platform/Utf8.h>

#include "VorskFileIO.h"
#include <VorskFile/VorskSafeReplace.h>


#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace VorskFile {

namespace {

// The three line patterns, whole-line matches in Perl syntax over the
// line's UTF-16 code units, compiled once and shared. [:blank:] is space and
// tab; '.' takes every unit (a line never holds a line break).
struct LinePatterns {
    static constexpr unsigned OPTIONS = Vorsk::RegularExpression::CODE_UNITS | Vorsk::RegularExpression::DOT_ALL;

    Vorsk::RegularExpression section{uR"([[:blank:]]*\[(.+)\][[:blank:]]*$)", OPTIONS};
    Vorsk::RegularExpression value{
        uR"([[:blank:]]*([A-Za-z0-9_.]+)[[:blank:]]*=[[:blank:]]*([^[:blank:]]+(?:[[:blank:]]+[^[:blank:]]+)*|$)[[:blank:]]*$)",
        OPTIONS};
    Vorsk::RegularExpression blankOrComment{uR"([[:blank:]]*$|[[:blank:]]*;.*$)", OPTIONS};
};

const LinePatterns& Patterns()
{
    static const LinePatterns patterns;
    return patterns;
}

// The text of group `index` of a line's match (empty when it took no part).
std::u16string GroupText(const std::u16string& line, const Vorsk::RegularExpression::Groups& groups,
                         std::size_t index)
{
    const Vorsk::RegularExpression::Group& group = groups[index];
    return group.IsSet() ? line.substr(group.offset, group.length) : std::u16string();
}

enum class LineKind { SECTION, VALUE, BLANK_OR_COMMENT, OTHER };

// Classifies a line; fills `match` for a header (group 1: name) or a value
// (group 1: name, group 2: text). Value lines count only under a section.
LineKind Classify(const std::u16string& line, bool sectionOpen, Vorsk::RegularExpression::Groups& match)
{
    const LinePatterns& patterns = Patterns();
    if (patterns.section.Matches(line, match))
        return LineKind::SECTION;
    if (sectionOpen && patterns.value.Matches(line, match))
        return LineKind::VALUE;
    if (patterns.blankOrComment.Matches(line))
        return LineKind::BLANK_OR_COMMENT;
    return LineKind::OTHER;
}

[[noreturn]] void ThrowInvalid()
{
    throw Vorsk::Config::InvalidConfigException(
        VORSK_MESSAGE(FileMessages::MODULE, FileMessages::INVALID_CONFIG_SOURCE));
}

[[noreturn]] void ThrowCannotOpen(const std::string& fileName, int error)
{
    throw Vorsk::Config::CannotOpenSourceException(
        VORSK_FILE_MESSAGE(FileMessages::CANNOT_OPEN_CONFIG_SOURCE, error, fileName));
}

bool IsLineBreak(char16_t c)
{
    return c == u'\r' || c == u'\n';
}

// The pieces of a value text written in place: cut at line breaks, empty
// pieces left out. CR cuts too: a piece holding a CR would read back as
// two lines, the second of them invalid.
std::vector<std::u16string> InPlacePieces(const std::u16string& text)
{
    std::vector<std::u16string> pieces;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || IsLineBreak(text[i])) {
            if (i > start)
                pieces.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return pieces;
}

// The pieces of a value text written as a new line: cut at line breaks,
// empty pieces between two breaks kept, an empty last piece dropped.
std::vector<std::u16string> NewLinePieces(const std::u16string& text)
{
    std::vector<std::u16string> pieces;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || IsLineBreak(text[i])) {
            pieces.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    if (pieces.back().empty())
        pieces.pop_back();
    return pieces;
}

bool FitsEightBits(const std::u16string& text)
{
    for (const char16_t c : text)
        if (c > 0xFF)
            return false;
    return true;
}

// Refuses a configuration that the file cannot hold, so that a save never
// writes a file that does not load again: characters above 255, a section
// name that is empty or holds a line break, a value name outside the
// value grammar.
void CheckStorable(const Vorsk::Config::SectionTable& sections)
{
    for (const auto& [name, values] : sections) {
        if (name.empty() || !FitsEightBits(name))
            ThrowInvalid();
        for (const char16_t c : name)
            if (IsLineBreak(c))
                ThrowInvalid();
        for (const auto& [valueName, entry] : values)
            if (!Vorsk::Config::ValidateName(valueName) || !FitsEightBits(entry.text))
                ThrowInvalid();
    }
}

// Reads the whole file behind `descriptor` into one text, each byte the
// character of the same code.
int ReadText(int descriptor, std::u16string& text)
{
    std::uint64_t offset = 0;
    char block[65536];
    for (;;) {
        const FileIO::Transfer read = FileIO::ReadAt(descriptor, block, sizeof block, offset);
        for (std::size_t i = 0; i < read.bytes; ++i)
            text.push_back(static_cast<char16_t>(static_cast<unsigned char>(block[i])));
        offset += read.bytes;
        if (read.error != 0)
            return read.error;
        if (read.bytes < sizeof block)
            return 0;
    }
}

} // namespace

// ---- Construction -------------------------------------------------------------

ConfigFile::ConfigFile() = default;

ConfigFile::ConfigFile(const std::string& fileName, const Vorsk::SmartPtrToConst<Vorsk::Config>& defaults)
    : m_FileName(fileName)
{
    std::vector<std::u16string> lines;
    LoadFileInVector(m_FileName, lines);
    LoadFromVector(lines, m_Sections);
    if (defaults) {
        // The copy gives access to the defaults' sections.
        const ConfigFile copy(*defaults);
        LoadDefault(copy.m_Sections);
    }
    m_OriginalSections = m_Sections;
}

ConfigFile::ConfigFile(Vorsk::BinaryStreamBuf& buffer, Vorsk::CHARSET charset)
{
    std::u16string text;
    if (charset == Vorsk::CHARSET_UCS2LE) {
        buffer.Copy(text, 0xFFFFFFFFu);
    } else {
        buffer.SeekG(0, Vorsk::BinaryStreamBuf::BEGIN, Vorsk::BinaryStreamBuf::FORWARD);
        VorskCharset::Conv::Convert(charset, Vorsk::CHARSET_UCS2LE, buffer, text);
    }
    std::vector<std::u16string> lines;
    LoadWStringInVector(text, lines);
    LoadFromVector(lines, m_Sections);
}

ConfigFile::ConfigFile(const Vorsk::Config& config) : Vorsk::Config(config) {}

// The base's copy takes the source's current sections as the merge base;
// a copy bound to the same file must measure changes against the same
// content as its source, so the base is copied as it stands.
ConfigFile::ConfigFile(const ConfigFile& other) : Vorsk::Config(other), m_FileName(other.m_FileName)
{
    m_OriginalSections = other.m_OriginalSections;
}

ConfigFile& ConfigFile::operator=(const ConfigFile& other)
{
    if (this == &other)
        return *this;
    Vorsk::Config::operator=(other);
    m_OriginalSections = other.m_OriginalSections;
    m_FileName = other.m_FileName;
    return *this;
}

ConfigFile::~ConfigFile() = default;

// ---- Loading ----------------------------------------------------------------------

void ConfigFile::LoadFileInVector(const std::string& fileName, std::vector<std::u16string>& lines,
                                  bool createWhenMissing)
{
    lines.clear();
    if (fileName.empty())
        ThrowCannotOpen(fileName, ENOENT);
    if (const int error = SafeReplace::Promote(fileName); error != 0)
        ThrowCannotOpen(fileName, error);

    FileIO::OpenRequest request;
    request.access = FileIO::Access::READ;
    request.disposition = FileIO::Disposition::OPEN_EXISTING;
    request.sharing = FileIO::Sharing::READ_WRITE;
    request.advice = FileIO::Advice::SEQUENTIAL;
    int descriptor;
    int error = FileIO::Open(fileName, request, descriptor);
    if (error == ENOENT) {
        if (!createWhenMissing)
            return;
        request.access = FileIO::Access::READ_WRITE;
        request.disposition = FileIO::Disposition::OPEN_ALWAYS;
        error = FileIO::Open(fileName, request, descriptor);
    }
    if (error != 0)
        ThrowCannotOpen(fileName, error);

    std::u16string text;
    error = ReadText(descriptor, text);
    ::close(descriptor);
    if (error != 0)
        ThrowCannotOpen(fileName, error);
    LoadWStringInVector(text, lines);
}

void ConfigFile::LoadWStringInVector(const std::u16string& text, std::vector<std::u16string>& lines)
{
    lines.clear();
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || IsLineBreak(text[i])) {
            if (i > start)
                lines.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
}

void ConfigFile::LoadFromVector(const std::vector<std::u16string>& lines, SectionTable& sections)
{
    sections.clear();
    ValueTable* open = nullptr;
    Vorsk::RegularExpression::Groups match;
    for (const std::u16string& line : lines) {
        switch (Classify(line, open != nullptr, match)) {
        case LineKind::SECTION: {
            const auto [section, inserted] = sections.emplace(GroupText(line, match, 1), ValueTable());
            if (!inserted)
                ThrowInvalid();
            open = &section->second;
            break;
        }
        case LineKind::VALUE: {
            const std::u16string valueText = GroupText(line, match, 2);
            const auto [value, inserted] = open->emplace(GroupText(line, match, 1), ValueEntry{valueText, false});
            if (!inserted) {
                value->second.text.push_back(u'\n');
                value->second.text += valueText;
            }
            break;
        }
        case LineKind::BLANK_OR_COMMENT: break;
        case LineKind::OTHER: ThrowInvalid();
        }
    }
}

// ---- Saving -------------------------------------------------------------------------

void ConfigFile::Save(const std::u16string& fileName, bool overwrite)
{
    Save(Platform::NarrowFileName(fileName), overwrite);
}

void ConfigFile::Save(const std::string& fileName, bool overwrite)
{
    const std::string& target = fileName.empty() ? m_FileName : fileName;
    if (target.empty())
        ThrowCannotOpen(target, 0);

    SectionTable sections;
    if (!overwrite && !m_FileName.empty() && PathT<char>(target).IsFile()) {
        // Apply what changed in memory to the own file's current content.
        ConfigFile current(m_FileName, Vorsk::SmartPtrToConst<Vorsk::Config>());
        current.LoadDefault(m_Defaults);
        current.Merge(*this);
        sections = std::move(current.m_Sections);
    } else {
        sections = m_Sections;
    }

    // Values equal to their defaults stay out of the file.
    ValueTable defaults;
    for (auto& [name, values] : sections) {
        FindDefaults(name, defaults);
        for (const auto& [valueName, entry] : defaults) {
            const auto value = values.find(valueName);
            if (value != values.end() && value->second.text == entry.text)
                values.erase(value);
        }
    }

    CheckStorable(sections);
    SaveToFile(target, sections);

    if (fileName.empty() || PathT<char>(fileName) == PathT<char>(m_FileName))
        m_OriginalSections = m_Sections;
}

void ConfigFile::OutputValues(const SectionTable::const_iterator& section, std::vector<std::u16string>& lines)
{
    for (const auto& [name, entry] : section->second) {
        const std::vector<std::u16string> pieces = NewLinePieces(entry.text);
        if (pieces.empty())
            lines.push_back(name + u" = " + entry.text);
        for (const std::u16string& piece : pieces)
            lines.push_back(name + u" = " + piece);
    }
}

void ConfigFile::SaveToFile(const std::string& fileName, const SectionTable& sections)
{
    SectionTable remaining = sections;
    std::vector<std::u16string> present;
    LoadFileInVector(fileName, present, false);

    std::vector<std::u16string> output;
    auto current = remaining.end();
    const auto closeCurrent = [&] {
        if (current != remaining.end()) {
            OutputValues(current, output);
            remaining.erase(current);
            current = remaining.end();
        }
    };

    Vorsk::RegularExpression::Groups match;
    for (const std::u16string& line : present) {
        switch (Classify(line, current != remaining.end(), match)) {
        case LineKind::SECTION:
            closeCurrent();
            // A section removed since, or named a second time, loses its
            // header; its values then find no current section either.
            current = remaining.find(GroupText(line, match, 1));
            if (current != remaining.end()) {
                output.emplace_back();
                output.push_back(line);
            }
            break;
        case LineKind::VALUE: {
            ValueTable& values = current->second;
            const auto value = values.find(GroupText(line, match, 1));
            // A value removed since, or a further line of one written already.
            if (value == values.end())
                break;
            const std::vector<std::u16string> pieces = InPlacePieces(value->second.text);
            if (pieces.empty()) {
                output.push_back(value->first + u" = ");
            } else {
                // The name as the file writes it, blanks included.
                const std::u16string written = line.substr(0, line.find(u'='));
                for (const std::u16string& piece : pieces)
                    output.push_back(written + u"= " + piece);
            }
            values.erase(value);
            break;
        }
        case LineKind::BLANK_OR_COMMENT: output.push_back(line); break;
        case LineKind::OTHER: break;
        }
    }
    closeCurrent();
    for (auto section = remaining.cbegin(); section != remaining.cend(); ++section) {
        output.emplace_back();
        output.push_back(u"[" + section->first + u"]");
        OutputValues(section, output);
    }

    while (!output.empty() && output.back().empty())
        output.pop_back();
    if (!output.empty() && output.front().empty())
        output.erase(output.begin());
    SaveVectorInFile(fileName, output);
}

void ConfigFile::SaveVectorInFile(const std::string& fileName, const std::vector<std::u16string>& lines)
{
    std::string content;
    for (const std::u16string& line : lines) {
        for (const char16_t c : line) {
            if (c > 0xFF)
                ThrowInvalid();
            content.push_back(static_cast<char>(c));
        }
        content += "\r\n";
    }
    const SafeReplace::Result result = SafeReplace::Replace(fileName, content);
    switch (result.step) {
    case SafeReplace::Step::NONE: return;
    case SafeReplace::Step::OPEN: ThrowCannotOpen(fileName, result.error);
    case SafeReplace::Step::WRITE:
        FileIO::ThrowWriteError(VORSK_FILE_MESSAGE(FileMessages::CANNOT_WRITE, result.error, fileName),
                                result.error);
    case SafeReplace::Step::RENAME:
        FileIO::ThrowAs<FileCannotMoveException>(
            VORSK_FILE_MESSAGE(FileMessages::CANNOT_MOVE, result.error, fileName + ".new", fileName));
    }
}

} // namespace VorskFile
