#pragma once
// Numbered points of the steps that make a link graph's changes durable:
// the journal's PreCommit and its replay at Commit.
//
// For tests only: a test installs a hook that is called at each point, to
// kill its process there. The hook must not throw nor use the engine.

#include <LinksRankingEngine/LinksRankingEngineExport.h>

#include <cstdint>

namespace LinksRankingEngineNS::Testing {

enum class CrashPoint : std::uint8_t {
    // PreCommit, after each step: header rewritten; free list appended;
    // journal closed; tree pre-committed; journal renamed ".trd".
    PRE_COMMIT_HEADER,
    PRE_COMMIT_FREE_LIST,
    PRE_COMMIT_CLOSED,
    PRE_COMMIT_TREE,
    PRE_COMMIT_RENAMED,
    // Commit, after each step: journal checked; each entry replayed; file
    // sizes set; files flushed and reopened; free list saved; tree
    // committed; ".trd" deleted.
    REPLAY_CHECKED,
    REPLAY_ENTRY,
    REPLAY_SIZES,
    REPLAY_FLUSHED,
    REPLAY_FREE_LIST,
    REPLAY_TREE,
    REPLAY_DELETED,

    COUNT
};

using CrashPointHook = void (*)(CrashPoint point);
LINKSRANKINGENGINE_EXPORT void SetCrashPointHook(CrashPointHook hook) noexcept;
LINKSRANKINGENGINE_EXPORT void ReachCrashPoint(CrashPoint point) noexcept;

} // namespace LinksRankingEngineNS::Testing
