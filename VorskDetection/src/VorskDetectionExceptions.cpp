/*
 * Defines DetectionException, raised when a built-in model did not load whole.
 */
#include <VorskDetection/VorskDetectionExceptions.h>

namespace VorskDetection {

VORSK_DEFINE_EXCEPTION(DetectionException)

} // namespace VorskDetection
