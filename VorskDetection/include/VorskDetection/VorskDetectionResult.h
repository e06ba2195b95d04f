#pragma once
// The result of every charset and language detection call.

#include <cstdint>

namespace VorskDetection {

enum DetectionResult : std::int32_t {
    DETECTION_DONE = 0,
    // A required argument is missing (the C entry points).
    DETECTION_MISSING_ARGUMENT = 101,
    // The object handed in is not a stream, or its size cannot be read
    // (the C entry points).
    DETECTION_NOT_A_STREAM = 102,
    DETECTION_EMPTY_INPUT = 103,
    // An exception was caught (the C entry points).
    DETECTION_EXCEPTION = 1000,
};

} // namespace VorskDetection
