#pragma once
// A configuration kept in a sectioned text file.
//
// The file is 8-bit text, one byte per character (codes 0 to 255), lines
// ended by CR, LF or CR LF when read and by CR LF when written; empty
// lines are skipped. Every other line, matched whole, is one of:
//   - a section header "[name]", blanks allowed around the brackets; the
//     name is everything between the first '[' and the last ']';
//   - a value "name = text": the name is ASCII letters, digits, '_' and
//     '.'; the text runs from its first to its last non-blank character and
//     may hold '=', ';' and brackets (there are no trailing comments,
//     quotes or escapes);
//   - a blank line, or a comment: a line whose first non-blank character
//     is ';'.
// Blanks are spaces and tabs. Anything else, a value before the first
// header, or a section named twice (names ignore case) makes the file
// invalid. A value whose name appears on several lines of one section is
// one text, the lines' texts joined with LF.
//
// Saving rewrites the file with its present lines as the template:
// comments, blank-only lines, the order of sections and values and the
// written form of each value's name survive; values are rewritten in
// place, new values go after the last line of their section, new sections
// at the end, and values equal to their defaults are left out. Unless told
// to overwrite, a save first merges: the file is read afresh and only what
// changed in memory since the configuration was loaded or last saved into
// its own file is applied to it, so that values another writer changed in
// the file meanwhile are kept.
//
// The file is replaced crash-safely (a flushed temporary file renamed over
// it; a replacement that a crash interrupted is finished when the file is
// next read). A configuration the file cannot hold (a character above 255,
// a line break in a name, a value name outside the value grammar) is
// refused before anything is written.
//
// Errors: Vorsk::Config::CannotOpenSourceException naming the file when it
// cannot be read, created or replaced; Vorsk::Config::InvalidConfigException
// for an invalid file or a configuration the file cannot hold; the file
// exceptions (VorskFileExceptions.h) when writing the new content fails
// (FileNotEnoughFreeSpace for a full disk). A failed load leaves no object;
// a failed save changes nothing in memory.
//
// A ConfigFile has no lock: one object is used by one thread at a time.

#include <VorskFile/VorskFileExport.h>

#include <VorskCharset/VorskCharsetID.h>
#include <VorskCore/VorskConfig.h>

#include <string>
#include <vector>

namespace Vorsk {
template <class SizeT>
class BinaryStreamBufT;
using BinaryStreamBuf = BinaryStreamBufT<unsigned int>;
} // namespace Vorsk

namespace VorskFile {

class VORSKFILE_EXPORT ConfigFile : public Vorsk::Config {
public:
    // An empty configuration bound to no file.
    ConfigFile();
    // Loads `fileName` (UTF-8), creating it empty when it is missing. With
    // `defaults`, the sections of that configuration become the defaults
    // (keys are regular expressions over section names) and fill in the
    // values each section lacks. The loaded content is the base of later
    // merges.
    ConfigFile(const std::string& fileName, const Vorsk::SmartPtrToConst<Vorsk::Config>& defaults);
    // Parses the text of `buffer`: for 1201 (UTF-16) the buffer's content
    // from its read position; for any other charset its whole content,
    // from the start, converted to UTF-16. No byte-order mark is skipped.
    // Bound to no file; no defaults.
    ConfigFile(Vorsk::BinaryStreamBuf& buffer, Vorsk::CHARSET charset);
    // A copy of `config` as Config's copy constructor makes it, bound to no
    // file.
    explicit ConfigFile(const Vorsk::Config& config);
    ConfigFile(const ConfigFile& other);
    ConfigFile& operator=(const ConfigFile& other);
    ~ConfigFile() override;

    // Writes the configuration into `fileName`, or into its own file when
    // the name is empty (CannotOpenSourceException with an empty name when
    // it has none). Without `overwrite`, an existing target receives the
    // merge of the configuration's changes into its own file's current
    // content; with it, exactly the configuration (less default-equal
    // values). Saving into the own file makes the saved sections the base
    // of later merges; saving elsewhere leaves that base alone.
    void Save(const std::string& fileName, bool overwrite) override;
    // The same with a UTF-16 file name.
    void Save(const std::u16string& fileName, bool overwrite) override;

    // The file the configuration was loaded from; empty for none.
    const std::string& GetFileName() const { return m_FileName; }

protected:
    // The steps of loading and saving.

    // Reads the lines of a file (see LoadWStringInVector); a missing file
    // is created empty when `createWhenMissing`, else reads as no lines.
    static void LoadFileInVector(const std::string& fileName, std::vector<std::u16string>& lines,
                                 bool createWhenMissing = true);
    // Cuts `text` at every CR and LF; the non-empty pieces, in order.
    static void LoadWStringInVector(const std::u16string& text, std::vector<std::u16string>& lines);
    // Parses lines into `sections` (emptied first); InvalidConfigException.
    static void LoadFromVector(const std::vector<std::u16string>& lines, SectionTable& sections);
    // Appends the value lines of one section, in name order.
    static void OutputValues(const SectionTable::const_iterator& section, std::vector<std::u16string>& lines);
    // Rewrites `fileName` from `sections`, its present lines as template.
    static void SaveToFile(const std::string& fileName, const SectionTable& sections);
    // Replaces the content of `fileName` with `lines`, each ended by CR LF.
    static void SaveVectorInFile(const std::string& fileName, const std::vector<std::u16string>& lines);

private:
    std::string m_FileName;
};

} // namespace VorskFile
