/*
 * A function-local static mutex, built on first use, is held exclusively from a ForkScope's
 * construction to its destruction.
 */
#include <VorskFile/VorskForkScope.h>

#include "VorskForkWindow.h"

namespace VorskFile {

namespace FileIO {

std::shared_mutex& ForkWindow()
{
    static std::shared_mutex window;
    return window;
}

} // namespace FileIO

ForkScope::ForkScope()
{
    FileIO::ForkWindow().lock();
}

ForkScope::~ForkScope()
{
    FileIO::ForkWindow().unlock();
}

} // namespace VorskFile
