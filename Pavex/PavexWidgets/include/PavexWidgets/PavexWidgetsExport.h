#pragma once
// PAVEXWIDGETS_EXPORT marks what the PavexWidgets library exports: the classes,
// functions and variables its public headers declare. The library is built with hidden
// visibility, so whatever lacks the mark stays inside it (README, "Exported symbols").

#define PAVEXWIDGETS_EXPORT __attribute__((visibility("default")))
