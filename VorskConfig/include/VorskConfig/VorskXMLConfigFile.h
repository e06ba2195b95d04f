#pragma once
// A configuration bound to its files: a values file, read at construction
// and written back by Save, and a definitions file, only read.
//
// File names are UTF-8 paths. A definitions name without '/' is looked up
// in the folder of the values file. Documents never read external
// entities.
//
// A save never leaves the system without a readable configuration. The
// whole document is rendered in memory first (a text XML cannot hold fails
// the save with InvalidValueException before any file is touched); then the
// existing file becomes the recovery copy "<file>.rcv" (unless one is there
// already), the new file is written, flushed to the disk and closed, and
// the copy is deleted, the folder being flushed after the rename and after
// the delete. A crash at any moment leaves the old or the new file
// readable: a load that finds a recovery copy reads it, rebuilds the values
// file from it and removes it. The new file is created with mode 0600, the
// owner's alone, whatever the mode of the file it replaces: configurations
// hold passwords in a reversible form.
//
// Only an absent values file counts as missing (an empty values tree). A
// values file or recovery copy that exists but cannot be opened or parsed
// fails the load with its exception, and nothing is rebuilt, renamed or
// deleted.
//
// The saved text is UTF-16LE with the mark FF FE: the declaration line,
// then the root element with its name, "DefaultFile =" (when the creator
// named no definitions file), version and namespace attributes, then every
// values section with two blanks of indentation per level, values in name
// order (those equal to their definition's default left out), subsections
// in ID order separated by empty lines, lines ended by CR LF.

#include <VorskConfig/VorskConfigExport.h>
#include <VorskConfig/VorskXMLConfig.h>

#include <VorskBase/VorskBinaryStreamFwd.h>

#include <cstdint>
#include <string>

namespace VorskConfig {

class VORSKCONFIG_EXPORT XMLConfigFile : public XMLConfig {
public:
    // An empty configuration bound to no file.
    XMLConfigFile();
    // Reads the values file (when the name is not empty) and the
    // definitions file (when there is one: named here, or by the values
    // document's "DefaultFile" when this name is empty), attaches the
    // definitions and commits. Problems logged while reading raise
    // InvalidConfigException with "\r\n" and the log; a values document
    // whose version differs from the definitions' raises message
    // VERSION_MISMATCH (unless it holds nothing).
    XMLConfigFile(const std::string& valuesPath, const std::string& definitionsPath);
    XMLConfigFile(const std::u16string& valuesPath, const std::u16string& definitionsPath);
    // Reads a values document from a buffer; nothing else is read,
    // attached, committed or reported.
    explicit XMLConfigFile(Vorsk::BinaryStreamBuf& buffer);
    ~XMLConfigFile() override;

    // Writes the values tree to `path`, or to the values file when the path
    // is empty. Neither commits nor changes the tree.
    void Save(const std::string& path);
    void Save(const std::u16string& path);
    void Save();

    const std::string& FileName() const { return m_FileName; }
    const std::string& DefaultFile() const { return m_DefaultFile; }

    // The recovery copy of a file.
    static std::string RecoveryName(const std::string& path) { return path + ".rcv"; }

    // The steps of a save, in order; a step is reported once it is done.
    // Steps 2-3 happen only when the file exists and has no recovery copy,
    // steps 9-10 only when a recovery copy exists.
    enum SaveStep : std::int32_t {
        SAVE_RENDERED = 1,           // the whole text is in memory
        SAVE_RENAMED = 2,            // the file became its recovery copy
        SAVE_FOLDER_FLUSHED = 3,     // ... and the folder is on the disk
        SAVE_CREATED = 4,            // the file is created empty
        SAVE_HALF_WRITTEN = 5,       // half of the bytes are written
        SAVE_WRITTEN = 6,            // all of them
        SAVE_FLUSHED = 7,            // the file is on the disk
        SAVE_CLOSED = 8,
        SAVE_COPY_DELETED = 9,       // the recovery copy is gone
        SAVE_COPY_DELETE_FLUSHED = 10 // ... and the folder is on the disk
    };
    // Called after every step of every save of the process (null: none);
    // crash tests stop a process there.
    static void SetSaveStepObserver(void (*observer)(SaveStep step));

private:
    void Init();
    void LoadFromFile(const std::string& path);
    void LoadDefaultFile(const std::string& path);
    void LoadFromStream(Vorsk::BinaryStreamBuf& buffer, SectionType type);
    // The whole saved text, as UTF-16.
    std::u16string Render() const;
    void SaveDefaultFileAndNameSpace(std::u16string& text) const;

    std::string m_FileName;
    bool m_DefaultFileFromDocument = false;
};

using XMLConfigFilePtr = Vorsk::SmartPtr<XMLConfigFile>;

} // namespace VorskConfig
