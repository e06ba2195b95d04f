#include <VorskFile/VorskPersistentEmptyList.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskFile/VorskCFile.h>
#include <VorskFile/VorskCFileBuffer.h>
#include <VorskFile/VorskDurableRename.h>
#include <VorskFile/VorskFileExceptions.h>
#include <VorskFile/VorskFileMessageIds.h>
#include <VorskFile/VorskMemoryBuffer.h>

#include "VorskFileIO.h"

#include <limits>

namespace VorskFile {

namespace {

constexpr std::uint32_t CHUNK_SIZE = 8192;
constexpr std::uint32_t EVERYTHING = std::numeric_limits<std::uint32_t>::max();

void RemoveIfFile(const std::string& path)
{
    if (!FileIO::IsFile(path))
        return;
    if (const int error = FileIO::Remove(path))
        FileIO::ThrowAs<FileCannotDeleteException>(VORSK_FILE_MESSAGE(FileMessages::CANNOT_DELETE, error, path));
}

} // namespace

template <class T>
PersistentEmptyListT<T>::PersistentEmptyListT(const std::string& fileName, T largestBlock, T initialSize)
    : EmptyListT<T>(largestBlock, initialSize), m_FileName(fileName)
{
    Load();
}

template <class T>
void PersistentEmptyListT<T>::Load()
{
    this->RemoveAll();
    // A save stopped after its first rename: the new list is complete and
    // durable, and replaces the old one.
    const std::string newName = m_FileName + ".new";
    if (FileIO::IsFile(newName))
        DurableRename(newName, m_FileName);

    if (FileIO::IsFile(m_FileName)) {
        MemoryBuffer content(CHUNK_SIZE);
        {
            CFileT<unsigned int> file(m_FileName, CFileBase::NORMAL, true);
            file.Open(CFileBase::MODE_READ);
            ICFileBufferT<unsigned int> input(&file, 0);
            input.Copy(content, EVERYTHING);
        }
        Vorsk::BinaryStream stream(content);
        stream >> static_cast<EmptyListT<T>&>(*this);
    }
    if (this->BySize().empty() && this->InitialSize() != 0)
        this->Free(this->InitialSize(), 0);
}

template <class T>
void PersistentEmptyListT<T>::Save() const
{
    MemoryBuffer content(CHUNK_SIZE);
    Vorsk::BinaryStream stream(content);
    stream << static_cast<const EmptyListT<T>&>(*this);

    // Step 1: the whole list, synchronised, under the temporary name. A
    // failure here leaves the list file and any new file as they were.
    const std::string temporaryName = m_FileName + ".tmp";
    {
        CFileT<unsigned int> file(temporaryName, CFileBase::NORMAL, true);
        file.Open(CFileBase::MODE_CREATE);
        OCFileBufferT<unsigned int> output(&file, 0);
        content.Copy(output, content.Size());
        output.Flush();
        file.Close();
    }
    // Step 2: from this rename on, the new list is the one that counts.
    DurableRename(temporaryName, m_FileName + ".new");
    // Step 3: in place; a crash before it is repaired by Load.
    DurableRename(m_FileName + ".new", m_FileName);
}

template <class T>
void PersistentEmptyListT<T>::Clear()
{
    EmptyListT<T>::Clear();
    RemoveIfFile(m_FileName + ".new");
    RemoveIfFile(m_FileName);
}

template class PersistentEmptyListT<std::uint32_t>;
template class PersistentEmptyListT<std::uint64_t>;

} // namespace VorskFile
