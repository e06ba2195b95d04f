#pragma once
// The command dispatcher as the crawlers engine and the crawlers hold it.
//
// Header-only, so that the crawlers engine, which does not link the
// dispatcher's library, can take part in the index's commit with it. The
// first five operations are the dispatcher's part of the two-phase commit,
// in this order; the dispatcher's other operations follow them.
//
// Held through Vorsk::RefCount (a counter beside the object): the
// interface carries no count and no data.

#include <CommandDispatcher/CommandDispatcherExport.h>

namespace Tolvan {

class COMMANDDISPATCHER_EXPORT CommandDispatcherCallInterface {
public:
    virtual ~CommandDispatcherCallInterface() = default;

    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    // Writes the pending commands to the new spool file.
    virtual void Precommit() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;

protected:
    CommandDispatcherCallInterface() = default;
    CommandDispatcherCallInterface(const CommandDispatcherCallInterface&) = default;
    CommandDispatcherCallInterface& operator=(const CommandDispatcherCallInterface&) { return *this; }
};

} // namespace Tolvan
