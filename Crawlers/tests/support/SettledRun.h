#pragma once
// A refresh command's run on the calling thread, ended as the refresh
// manager ends one: the work, then the commit the work asked for, which the
// manager asks of the dispatcher only once it has settled the run (so that
// the commit holds the run's record as ended, paused or interrupted). The
// statuses, events and the source's last refresh stay the manager's: a
// test of them runs the command through a manager.

#include <Crawlers/RefreshCommand.h>

namespace Tolvan::Testing {

// The work from its start (Restart), then the settled run's commit.
inline void RunSettled(RefreshCommand& command)
{
    command.Restart();
    command.AskForSettledCommit();
}

// The work on after the last refreshed document (Execute), then the
// settled run's commit.
inline void ResumeSettled(RefreshCommand& command)
{
    command.Execute();
    command.AskForSettledCommit();
}

} // namespace Tolvan::Testing
