#pragma once
// The compaction copies of a document store and their swap.
//
// Shrink writes "Info.Shrink", ".dat.Shrink" and ".pel.Shrink" (after the
// prefix) beside the live files; the swap renames each over its live file.
// The swap marker (prefix + ".ShrinkApplying") exists, durably, from before
// the first rename until after the last: a store that finds it was stopped
// half-way through a swap, with live files that may not belong together,
// and must finish the swap (rerun it) before it changes anything.

#include <DocumentsManager/DocumentsManagerConfig.h>

#include <string>
#include <vector>

namespace DocumentsManagerNS::ShrinkFiles {

// The copy of the live file with `suffix`.
std::string CopyName(const DocumentsManagerConfig& config, const std::string& suffix);
// The store's compaction copies present now: prefix + "*" + ".Shrink".
std::vector<std::string> List(const DocumentsManagerConfig& config);
// Whether a swap was interrupted.
bool SwapPending(const DocumentsManagerConfig& config);
// Renames each of `copies` over its live file (its name without
// ".Shrink"), each in one step and durably, between setting and removing
// the swap marker. Run again after an interruption, it finishes the swap.
void Swap(const DocumentsManagerConfig& config, const std::vector<std::string>& copies);
// Deletes each of `copies`.
void Delete(const std::vector<std::string>& copies);

} // namespace DocumentsManagerNS::ShrinkFiles
