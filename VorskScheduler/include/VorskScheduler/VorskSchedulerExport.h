#pragma once
// VORSKSCHEDULER_EXPORT marks what the VorskScheduler library exports: the classes,
// functions and variables its public headers declare. The library is built with hidden
// visibility, so whatever lacks the mark stays inside it (README, "Exported symbols").

#define VORSKSCHEDULER_EXPORT __attribute__((visibility("default")))
