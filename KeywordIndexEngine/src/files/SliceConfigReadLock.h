#pragma once
// Holds a slice configuration's reader lock for one scope, while a store
// reads its folder and sizes.

#include <KeywordIndexEngine/KeywordIndexEngineConfig.h>

namespace Tolvan::Detail {

class SliceConfigReadLock {
public:
    explicit SliceConfigReadLock(const KeywordIndexEngineConfig& config) : m_Config(config) { m_Config.ReadLock(); }
    ~SliceConfigReadLock() { m_Config.ReadUnlock(); }

    SliceConfigReadLock(const SliceConfigReadLock&) = delete;
    SliceConfigReadLock& operator=(const SliceConfigReadLock&) = delete;

private:
    const KeywordIndexEngineConfig& m_Config;
};

} // namespace Tolvan::Detail
