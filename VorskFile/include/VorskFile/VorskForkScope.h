#pragma once
// A forked child holds a copy of every descriptor its parent had at the
// fork until it execs, and a copy of an open file keeps that file's flock
// lock. A file this process closes and opens again while such a child
// lives (a tree switching modes, a reopened log) would find its own old
// lock still held, and its open would fail as if another program had the
// file.
//
// A thread that forks a program holds a ForkScope from just before the
// fork until the child has exec'd or failed; the files library takes its
// locks outside every such window, so that an open waits for the exec
// instead of failing. The scope covers no other work: it must not be held
// while the holder opens files itself.

#include <VorskFile/VorskFileExport.h>

namespace VorskFile {

class VORSKFILE_EXPORT ForkScope {
public:
    ForkScope();
    ~ForkScope();
    ForkScope(const ForkScope&) = delete;
    ForkScope& operator=(const ForkScope&) = delete;
};

} // namespace VorskFile
