#pragma once
// ZORVOSEARCHINSTALLER_EXPORT marks what the ZorvoSearchInstaller library
// exports: the classes, functions and variables its public headers declare
// (and the few of its private headers that its tests reach). The library is
// built with hidden visibility, so whatever lacks the mark stays inside it
// (README, "Exported symbols").

#define ZORVOSEARCHINSTALLER_EXPORT __attribute__((visibility("default")))
