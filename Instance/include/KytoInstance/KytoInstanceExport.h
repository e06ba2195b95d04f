#pragma once
// KYTOINSTANCE_EXPORT marks what the KytoInstance library exports: the classes, functions and
// variables its public headers declare. The library is built with hidden visibility, so
// whatever lacks the mark stays inside it (README, "Exported symbols").

#define KYTOINSTANCE_EXPORT __attribute__((visibility("default")))
