/*
 * Keeps a set of strings in a text file, one string to a line. Load lets SafeReplace finish an
 * interrupted replacement, then reads the whole file and swaps the parsed strings in; Save joins
 * the strings and hands them to SafeReplace, whose failing step decides the exception. Both share
 * the remembered file name: a non-empty argument replaces it, an empty one reuses it. The set
 * operators work in memory and touch neither the file nor its name.
 */
#include <VorskFile/VorskPersistentStringSet.h>

#include <VorskFile/VorskCFile.h>
#include <VorskFile/VorskCFileBuffer.h>
#include <VorskFile/VorskFileExceptions.h>
#include <VorskFile/VorskFileMessageIds.h>

#include "VorskFileIO.h"
#include <VorskFile/VorskSafeReplace.h>

#include <cerrno>

namespace VorskFile {

namespace {

const std::string LINE_SEPARATOR = "\r\n";

// Read ahead of the file in blocks of this many bytes.
constexpr std::uint32_t READ_BUFFER_SIZE = 65536;

} // namespace

PersistentStringSet::PersistentStringSet(const std::string& fileName) : m_FileName(fileName)
{
    if (!m_FileName.empty())
        Load(m_FileName);
}

// Copies the strings but not m_FileName, so a copy needs a name of its own before it can load or
// save.
PersistentStringSet::PersistentStringSet(const PersistentStringSet& other) : m_Strings(other.m_Strings) {}

PersistentStringSet& PersistentStringSet::operator=(const PersistentStringSet& other)
{
    m_Strings = other.m_Strings;
    return *this;
}

PersistentStringSet::~PersistentStringSet() = default;

PersistentStringSet PersistentStringSet::operator+(const PersistentStringSet& other) const
{
    PersistentStringSet result(*this);
    result += other;
    return result;
}

PersistentStringSet& PersistentStringSet::operator+=(const PersistentStringSet& other)
{
    m_Strings.insert(other.m_Strings.begin(), other.m_Strings.end());
    return *this;
}

PersistentStringSet PersistentStringSet::operator-(const PersistentStringSet& other) const
{
    PersistentStringSet result(*this);
    result -= other;
    return result;
}

PersistentStringSet& PersistentStringSet::operator-=(const PersistentStringSet& other)
{
    // Erasing from the set being looped over would invalidate the loop's iterator, and a set minus
    // itself is empty anyway.
    if (&other == this) {
        m_Strings.clear();
        return *this;
    }
    for (const std::string& text : other.m_Strings)
        m_Strings.erase(text);
    return *this;
}

void PersistentStringSet::Load(const std::string& fileName)
{
    if (!fileName.empty())
        m_FileName = fileName;
    // Promoting comes before reading, so that a finished ".new" file left by an interrupted Save
    // is what gets read. An error here keeps the strings held so far.
    if (m_FileName.empty() || SafeReplace::Promote(m_FileName) != 0)
        return;

    std::string content;
    try {
        CFileT<unsigned int> file(m_FileName, CFileBase::SEQUENTIAL);
        file.Open(CFileBase::MODE_READ);
        ICFileBufferT<unsigned int> input(&file, READ_BUFFER_SIZE);
        input.Copy(content, 0xFFFFFFFFu);
    } catch (const FileException&) {
        // A file that cannot be opened or read is no error for the caller: the current strings
        // stay.
        return;
    }

    StringSet strings;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= content.size(); ++i) {
        // The end of the content closes a last line that has no line break, and is tested first so
        // that content[i] stays in range. In "a\r\nb" the '\r' stores "a", the '\n' finds an empty
        // piece and skips it, and the end stores "b".
        if (i == content.size() || content[i] == '\r' || content[i] == '\n') {
            if (i > start)
                strings.insert(content.substr(start, i - start));
            start = i + 1;
        }
    }
    m_Strings.swap(strings);
}

void PersistentStringSet::Save(const std::string& fileName) const
{
    if (!fileName.empty())
        m_FileName = fileName;

    // Messages name the file by its full path, as the file classes do.
    const std::string fullPath = m_FileName.empty() ? m_FileName : FileIO::AbsolutePath(m_FileName);
    std::string content;
    for (const std::string& text : m_Strings) {
        // Matches a lone '\r' or '\n' too, since Load would split such a string in two. Throwing
        // before Replace leaves the old file as it was.
        if (text.find_first_of(LINE_SEPARATOR) != std::string::npos)
            FileIO::ThrowWriteError(VORSK_FILE_MESSAGE(FileMessages::CANNOT_WRITE, EINVAL, fullPath), EINVAL);
        content += text;
        content += LINE_SEPARATOR;
    }

    const SafeReplace::Result result = SafeReplace::Replace(m_FileName, content);
    switch (result.step) {
    case SafeReplace::Step::NONE: return;
    case SafeReplace::Step::OPEN:
        FileIO::ThrowOpenError(VORSK_FILE_MESSAGE(FileMessages::CANNOT_OPEN_WRITE, result.error, fullPath),
                               result.error);
    case SafeReplace::Step::WRITE:
        FileIO::ThrowWriteError(VORSK_FILE_MESSAGE(FileMessages::CANNOT_WRITE, result.error, fullPath),
                                result.error);
    case SafeReplace::Step::RENAME:
        FileIO::ThrowAs<FileCannotMoveException>(
            VORSK_FILE_MESSAGE(FileMessages::CANNOT_MOVE, result.error, fullPath + ".new", fullPath));
    }
}

} // namespace VorskFile
