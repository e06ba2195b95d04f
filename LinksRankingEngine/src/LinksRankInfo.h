#pragma once
// What the rank computation keeps of one page: its initial value and its
// list of target ids (shared; none when the page links nowhere).

#include <cstdint>
#include <memory>
#include <vector>

namespace LinksRankingEngineNS {

struct LinkInfo {
    float InitialValue = 0;
    std::shared_ptr<const std::vector<std::uint32_t>> Targets;
};

} // namespace LinksRankingEngineNS
