#pragma once
// A child process that dies inside a commit of the source-information
// database, for its tests.

#include <CrawlersEngine/SourceInfoDB.h>

#include "VorskKilledChild.h"
#include "../../VorskBTree/src/VorskBTreeCrashPoints.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace Tolvan::Testing {

// A child that makes `change` in the database at `path`, then commits it
// and dies at the first step `point` of that commit (the first tree to
// reach it).
inline void DieInFirstTreeCommit(const std::string& path, VorskBTree::Testing::CrashPoint point,
                                 const std::function<void(SourceInfoDB&)>& change)
{
    static VorskBTree::Testing::CrashPoint target;
    target = point;
    const auto arm = [] {
        VorskBTree::Testing::SetCrashPointHook([](VorskBTree::Testing::CrashPoint reached) {
            if (reached == target)
                Vorsk::Testing::KillSelf();
        });
    };
    const Vorsk::Testing::ChildOutcome outcome = Vorsk::Testing::RunChild(arm, 0, [&](int) {
        SourceInfoDB db(path);
        db.LockDB();
        change(db);
        db.PreCommit();
        db.Commit();
    });
    ASSERT_TRUE(outcome.killed);
    Vorsk::Testing::WaitForReleasedFiles(path);
}

} // namespace Tolvan::Testing
