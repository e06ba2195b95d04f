#pragma once
// The window through which the instance reads its clients' requests: the
// pipe library's per-message byte budget (VorskWindows/VorskMessageReadingWindow.h),
// under the name the instance's code uses.

#include <VorskWindows/VorskMessageReadingWindow.h>

namespace Tolvan {

using MessageReadingWindow = VorskWindows::MessageReadingWindow;

} // namespace Tolvan
