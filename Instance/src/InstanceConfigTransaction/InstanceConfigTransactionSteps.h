#pragma once
// The steps of the instance's part in the index container's commit, in
// order, each reported once it is done (and durable), so that crash tests
// can stop a process there. The save of the current file inside PreCommit
// reports its own steps (XMLConfigFile::SetSaveStepObserver).

#include <KytoInstance/KytoInstanceExport.h>

#include <cstdint>

namespace Tolvan::InstanceConfigTransaction {

enum Step : std::int32_t {
    // PreCommit
    PRECOMMIT_LAST_KEPT = 1,      // the last file holds the previous configuration
    PRECOMMIT_MARKER_CREATED = 2, // "precommit.flg" is on the disk
    PRECOMMIT_SAVED = 3,          // the current file holds the configuration in memory
    PRECOMMIT_MARKER_DELETED = 4,
    // Commit
    COMMIT_COPIED = 5,            // the ".tmp" copy of the current file is on the disk
    COMMIT_LAST_REPLACED = 6,     // ... and has replaced the last file
    COMMIT_TRANSACTION_DELETED = 7,
    // Rollback
    ROLLBACK_RESTORED = 8,        // the current file is a copy of the last one again
    ROLLBACK_COPY_DELETED = 9,    // the save's recovery copy is gone
    ROLLBACK_MARKER_DELETED = 10,
};

// Called after every step of every instance of the process (null: none).
KYTOINSTANCE_EXPORT void SetStepObserver(void (*observer)(Step step));

} // namespace Tolvan::InstanceConfigTransaction
