#pragma once
// BufferFactory: the source of the buffers of a device rebuilt from its
// pre-conversion data (CreateOutputDeviceFromStream). The factory keeps
// owning every buffer it hands out; they must outlive the devices built
// over them.

#include <VorskBase/VorskBinaryStreamFwd.h>

namespace ZorvoConvertersNS {

class BufferFactory {
public:
    virtual ~BufferFactory() = default;

    // A buffer for the caller to write into, owned by the factory.
    virtual Vorsk::BinaryStreamBuf* CreateBuffer() const = 0;
};

} // namespace ZorvoConvertersNS
