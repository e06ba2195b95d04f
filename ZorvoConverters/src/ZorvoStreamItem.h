#pragma once
// Reading of the records that cross the conversion module's pipe.

#include <VorskBase/VorskBinaryStream.h>

#include <utility>

namespace ZorvoConvertersNS::Detail {

// Reads one item into a scratch value and stores it only once it is whole,
// so a stream that ends inside an item leaves the record's value as it was
// and the items read before it in place.
template <class T>
void ReadItem(Vorsk::BinaryStream& stream, T& target)
{
    T value{};
    stream >> value;
    target = std::move(value);
}

} // namespace ZorvoConvertersNS::Detail
