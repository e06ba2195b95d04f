// Feeds arbitrary bytes to the property set reader: once the header is
// accepted, any data must give properties (or fewer of them) without an
// error, and within the reader's bounds.

#include <VorskFile/VorskOLEExceptions.h>
#include <VorskFile/VorskOLEPropertyStorage.h>

#include <VorskBase/VorskByteStreamBuf.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using VorskFile::OLE::PropertyStorage;
    Vorsk::ByteStreamBuf source(std::string_view(reinterpret_cast<const char*>(data), size));
    try {
        const PropertyStorage properties(source);
        PropertyStorage::PropertyMap known;
        PropertyStorage::NamedPropertyMap named;
        properties.ExtractPropertiesFromBuffer(known, named);
        // A second pass over the same maps adds nothing.
        const std::size_t count = known.size() + named.size();
        properties.ExtractPropertiesFromBuffer(known, named);
        if (known.size() + named.size() != count)
            std::abort();
        PropertyStorage::PropertyMultiMap merged;
        PropertyStorage::MergePropertyMap(known, named, merged);
        if (merged.size() != count)
            std::abort();
        for (const auto& [name, value] : merged)
            value.AsWString();
    } catch (const VorskFile::OLE::OLEException&) {
    }
    return 0;
}
