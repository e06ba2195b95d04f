/*
 * Builds a store configuration over a folder and turns the results of the store under test into
 * plain values the tests can compare. Document sets come back as ascending id vectors, whether
 * loaded through the opened-up loader or taken from a bit vector, and stored files come back as
 * raw bytes from which little-endian numbers are picked.
 */
#pragma once
// Shared helpers of the document-id list tests: a store over a scratch
// folder with its loader exposed, sets as sorted vectors, and file bytes.

#include <KeywordIndexEngine/FileDocIDList.h>
#include <KeywordIndexEngine/KeywordIndexEngineConfig.h>

#include <Platform/Utf8.h>

#include <VorskCore/VorskBitVector.h>
#include <VorskCore/VorskLogCallInterface.h>

#include <atomic>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace DocumentListsTest {

inline std::unique_ptr<Tolvan::KeywordIndexEngineInternalConfig> MakeConfig(const std::string& folder)
{
    auto config = std::make_unique<Tolvan::KeywordIndexEngineInternalConfig>();
    config->SetIndexFilesPath(Platform::WidenUtf8(folder));
    return config;
}

// FileDocIDList with its protected loader reachable.
class OpenDocIDList : public Tolvan::FileDocIDList {
public:
    using FileDocIDList::FileDocIDList;
    using FileDocIDList::LoadBitVector;

    std::vector<std::uint32_t> Ids(std::uint32_t list) const
    {
        SharedBits bits;
        LoadBitVector(list, bits);
        std::vector<std::uint32_t> ids;
        // A list without data loads as a null pointer, so it must be caught before the size is
        // read; the caller sees an empty vector.
        if (bits.IsNull())
            return ids;
        for (std::uint32_t i = 0; i < bits->size(); ++i)
            if (bits->at(i))
                ids.push_back(i);
        return ids;
    }
};

inline Tolvan::FileDocIDList::IDList List(std::initializer_list<std::uint32_t> ids)
{
    Tolvan::FileDocIDList::IDList list;
    for (std::uint32_t id : ids)
        list.push_back(id);
    return list;
}

inline std::vector<std::uint32_t> SetBits(const Vorsk::BitVector& bits)
{
    std::vector<std::uint32_t> ids;
    for (std::uint32_t i = 0; i < bits.size(); ++i)
        if (bits.at(i))
            ids.push_back(i);
    return ids;
}

inline std::string FileBytes(const std::string& path)
{
    // A file that cannot be opened yields an empty string, not an error.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::uint32_t U32At(const std::string& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    // The highest byte is taken first: bytes 00 04 00 00 give 1024. Reading past the end throws
    // through at().
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes.at(at + i));
    return value;
}

inline const std::atomic<bool> NO_STOP{false};

} // namespace DocumentListsTest
