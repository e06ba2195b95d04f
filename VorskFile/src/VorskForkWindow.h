#pragma once
// The lock behind ForkScope: forks take it exclusively, lock takers of
// FileIO::Open share it.

#include <shared_mutex>

namespace VorskFile::FileIO {

std::shared_mutex& ForkWindow();

} // namespace VorskFile::FileIO
