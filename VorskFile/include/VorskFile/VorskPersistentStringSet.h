#pragma once
// An ordered set of narrow strings kept in a text file, one string a line.
//
// The file holds the strings in ascending byte order, each followed by
// CR LF, with no header and no conversion of the bytes. Reading cuts the
// whole file at every CR and LF byte and keeps the non-empty pieces, so
// LF-only or CR-only files read alike and duplicates collapse. Strings are
// compared byte by byte: 'a' and 'A' are two strings.
//
// The set is bound to the file named at construction or last given to
// Load or Save; Load and Save with an empty name use it. A copy, and the
// results of + and -, are bound to no file; assignment and the compound
// operators change the strings only.
//
// Saving replaces the file crash-safely (a flushed temporary file renamed
// over it); an empty set leaves an empty file. A string holding a CR or LF
// byte would come back as several strings, so Save refuses it
// (WriteErrorException, EINVAL) before anything is written. Loading never
// reports an error: a missing or unreadable file leaves the set as it was.
//
// No lock: one object is used by one thread at a time.

#include <VorskFile/VorskFileExport.h>

#include <set>
#include <string>

namespace VorskFile {

class VORSKFILE_EXPORT PersistentStringSet {
public:
    using StringSet = std::set<std::string>;

    // Bound to `fileName` (UTF-8) and loaded from it when it is not empty.
    explicit PersistentStringSet(const std::string& fileName = std::string());
    PersistentStringSet(const PersistentStringSet& other);
    PersistentStringSet& operator=(const PersistentStringSet& other);
    ~PersistentStringSet();

    // The same strings; file names take no part.
    bool operator==(const PersistentStringSet& other) const { return m_Strings == other.m_Strings; }
    bool operator!=(const PersistentStringSet& other) const { return !(*this == other); }
    // Union and difference.
    PersistentStringSet operator+(const PersistentStringSet& other) const;
    PersistentStringSet& operator+=(const PersistentStringSet& other);
    PersistentStringSet operator-(const PersistentStringSet& other) const;
    PersistentStringSet& operator-=(const PersistentStringSet& other);

    StringSet& Set() { return m_Strings; }
    const StringSet& Set() const { return m_Strings; }
    const std::string& GetFileName() const { return m_FileName; }

    // Replaces the strings with the file's once the whole file is read; a
    // non-empty name becomes the bound file first. Never throws for the
    // file's sake.
    void Load(const std::string& fileName);
    // Writes the strings into the file; a non-empty name becomes the bound
    // file first. The file exceptions pass through: FileCannotOpenException
    // and its kin when the file cannot be replaced (SharingViolationException
    // while another writer saves it), WriteErrorException or
    // FileNotEnoughFreeSpace when writing fails, FileCannotMoveException when
    // the new content cannot be put in place.
    void Save(const std::string& fileName) const;

private:
    mutable std::string m_FileName;
    StringSet m_Strings;
};

} // namespace VorskFile
