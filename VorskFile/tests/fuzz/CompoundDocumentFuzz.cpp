// Feeds arbitrary bytes to the compound document reader: opening, listing
// every storage, reading every stream and collecting the summary properties
// must end (with the data read or an OLE exception), never loop, read out of
// bounds or allocate what the data merely claims.

#include <VorskFile/VorskOLEExceptions.h>
#include <VorskFile/VorskOLEStorage.h>

#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskException.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <unordered_set>

namespace {

using namespace VorskFile::OLE;

void Walk(const Storage& storage, std::unordered_set<std::uint32_t>& seen)
{
    for (const Storage::Item& item : storage.Streams()) {
        Vorsk::ByteStreamBuf destination;
        storage.ReadStream(item.m_Index, destination);
        // A stream never delivers more than its entry says.
        if (destination.Bytes().size() > item.m_Size)
            std::abort();
    }
    for (const Storage::Item& item : storage.Storages()) {
        // Storages shared by two parents are walked once, as a sound
        // document has none.
        if (seen.insert(item.m_Index).second)
            Walk(*storage.OpenStorage(item.m_Index), seen);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Vorsk::ByteStreamBuf source(std::string_view(reinterpret_cast<const char*>(data), size));
    try {
        const Vorsk::SmartPtr<Storage> root(new Storage(std::string(), source));
        try {
            std::unordered_set<std::uint32_t> seen{0};
            Walk(*root, seen);
        } catch (const OLEException&) {
        }
        PropertyStorage::PropertyMultiMap properties;
        root->Properties(properties);
        for (const auto& [name, value] : properties)
            value.AsWString();
    } catch (const OLEException&) {
    } catch (const Vorsk::BinaryStreamGetEOFException&) {
    }
    return 0;
}
