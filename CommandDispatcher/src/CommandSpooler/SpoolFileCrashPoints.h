#pragma once
// Numbered points of the spool file's steps, for the kill tests: a test
// installs a hook that is called at each point, to kill its process there.
// The hook must not throw nor use the spool.

#include <cstdint>

namespace Tolvan::Testing {

enum class SpoolCrashPoint : std::uint8_t {
    // SaveToFile, after each step: ".new" created; each pending entry
    // written; the attachment section written; the file synced and closed;
    // its folder synced.
    SAVE_OPENED,
    SAVE_ENTRY,
    SAVE_ATTACHMENTS,
    SAVE_SYNCED,
    SAVE_FOLDER_SYNCED,
    // Commit: ".new" renamed over ".lst"; the file read back.
    COMMIT_RENAMED,
    COMMIT_LOADED,
    // Rollback: ".new" deleted; the file read back.
    ROLLBACK_DELETED,
    ROLLBACK_LOADED,
    // LoadFromFile: ".lst" opened; each entry read; the places taken.
    LOAD_OPENED,
    LOAD_ENTRY,
    LOAD_PLACES,

    COUNT
};

using SpoolCrashPointHook = void (*)(SpoolCrashPoint point);
void SetSpoolCrashPointHook(SpoolCrashPointHook hook) noexcept;
void ReachSpoolCrashPoint(SpoolCrashPoint point) noexcept;

} // namespace Tolvan::Testing
