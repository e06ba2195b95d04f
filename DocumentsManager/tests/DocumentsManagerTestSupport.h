#pragma once
// What the documents manager's tests share: a store folder, data buffers
// from text and back, and the configurations the tests open.

#include <DocumentsManager/DocumentsManagerConfig.h>
#include <VorskFile/VorskMemoryBuffer.h>

#include "VorskTestSupport.h"

#include <string>

namespace DocumentsManagerNS::Testing {

// A memory buffer holding `bytes`.
class Data : public VorskFile::MemoryBuffer {
public:
    explicit Data(const std::string& bytes = std::string()) { Write(bytes.data(), static_cast<std::uint32_t>(bytes.size())); }
    // Everything in the buffer, whatever its read position.
    std::string Bytes();
};

// The store's configuration in `folder`: prefix "Repository", the
// container's cache and grow chunk.
DocumentsManagerConfig StoreConfig(const std::string& folder, bool readOnly = false, bool accessTime = false);

// Deterministic filler of `size` bytes that compresses somewhat.
std::string Filler(std::uint32_t size, std::uint32_t seed);

} // namespace DocumentsManagerNS::Testing
