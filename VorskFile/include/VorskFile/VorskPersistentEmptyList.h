#pragma once
// A free-block list kept in a file of its own (the documents manager's
// ".pel" files, the link graph's list), in the stored form of
// EmptyListT: a u32 count, then size and offset of each block, each as
// wide as T, in allocation order. No header, version or checksum.
//
// Saving replaces the file in steps that survive a power cut at any point:
// the list is written and synchronised as <name>.tmp, renamed to
// <name>.new, then renamed over <name>, each rename made durable. Until the
// first rename the old file is untouched; from it on the new list wins:
// loading promotes a leftover <name>.new over <name>. A leftover <name>.tmp
// is an interrupted save and is ignored.

#include <VorskFile/VorskFileExport.h>
#include <VorskFile/VorskEmptyList.h>

#include <string>

namespace VorskFile {

template <class T>
class PersistentEmptyListT : public EmptyListT<T> {
public:
    // The list's constructor, then Load.
    PersistentEmptyListT(const std::string& fileName, T largestBlock, T initialSize);

    // Reloads the list from its file (see above). A missing file gives the
    // initial block; an invalid one throws as the stream reader does
    // (VorskEmptyList.h), keeping the blocks read before. File errors are
    // the file exceptions; a failed promotion of <name>.new is
    // FileCannotMoveException.
    void Load();
    // Writes the list to its file crash-safely (see above). An error while
    // writing <name>.tmp leaves the old list in place.
    void Save() const;
    // The list's Clear, then removes the list's file and any <name>.new, so
    // that no later Load brings old blocks back.
    void Clear() override;

    const std::string& GetFileName() const { return m_FileName; }

private:
    std::string m_FileName;
};

extern template class VORSKFILE_EXPORT PersistentEmptyListT<std::uint32_t>;
extern template class VORSKFILE_EXPORT PersistentEmptyListT<std::uint64_t>;

} // namespace VorskFile
