#pragma once
// What the link graph's tests share.

#include <LinksRankingEngine/LinksRankingEngine.h>

#include "VorskTestSupport.h"

#include <string>
#include <vector>

namespace LinksRankingEngineNS::Testing {

// A writable engine's configuration in `folder`, damping 0.85.
inline LinksRankingEngineConfig GraphConfig(const std::string& folder, bool readOnly = false)
{
    return LinksRankingEngineConfig(folder, 0.85f, readOnly);
}

inline void CommitGraph(LinksRankingEngine& engine)
{
    engine.PreCommit();
    engine.Commit();
}

} // namespace LinksRankingEngineNS::Testing
