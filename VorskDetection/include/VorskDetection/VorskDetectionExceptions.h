#pragma once
// Exception classes of the detection library. Its class members report by
// result code or returned type; this is raised only when a built-in model
// is unusable, which no input can cause.

#include <VorskBase/VorskException.h>

namespace VorskDetection {

// "The built-in %1 model of the detection library could not be loaded."
// with the model's name ("CHAR", "LANG").
VORSK_DECLARE_EXCEPTION(DetectionException, Vorsk::Exception);

} // namespace VorskDetection
