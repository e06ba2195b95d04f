#pragma once
// A power-loss test double: what of a file would survive a power cut now.
//
// A power cut keeps what the file system had written to the device and
// nothing else. A tree writes its file only through shared mappings, and
// bytes written that way reach the device when they are flushed (msync of
// a range, fsync or fdatasync of the file) - or whenever the system chooses
// to write a dirty page back, which no program controls. So the images
// below are built from exactly those calls:
//   - every mmap, munmap, msync, fsync and fdatasync of the test program
//     goes through the wrappers of BTreeDurableImage.cpp (the program's own
//     definitions take precedence over the C library's for the shared
//     libraries it loads), which pass the call on and, for a tracked file,
//     copy the bytes the call made durable - whole pages of a synchronised
//     range, or the whole file for fsync - into a shadow of the file;
//   - the shadow is the file as the device would hold it if the system had
//     written back nothing on its own: the harshest cut;
//   - a torn image adds to the shadow a random choice of the 4 KiB pages
//     that differ in the live file (and possibly the file's new length):
//     a cut after the system wrote back some dirty pages early.
// A tree must open on any such image in its last stable state.
//
// Single-threaded: the tests that use it run the tree on one thread.

#include <random>
#include <string>

namespace VorskBTree::Testing {

class DurableImage {
public:
    // Starts tracking `path`: its content now counts as durable (the caller
    // makes sure it is: a closed file was synchronised).
    static void Track(const std::string& path);
    static void Untrack(const std::string& path);
    // The bytes a power cut now would leave of the tracked file; with
    // `torn`, some unflushed pages written back early, drawn from it.
    static std::string Image(const std::string& path, std::mt19937* torn = nullptr);
    // Flushing calls that reached the shadow since tracking began (to show
    // that the double sees the tree's flushes at all).
    static unsigned long FlushesSeen(const std::string& path);
    // Called after every flush that reached a tracked file's shadow, with
    // the file's path: the moment after a flush is a moment a power cut
    // can come. Null: none.
    using FlushObserver = void (*)(const std::string& path);
    static void SetFlushObserver(FlushObserver observer);
};

} // namespace VorskBTree::Testing
