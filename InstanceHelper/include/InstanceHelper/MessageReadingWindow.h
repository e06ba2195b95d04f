#pragma once
// The window through which the instance reads its clients' requests, and
// the ledger of what an account's requests hold while they are read: the
// pipe library's (VorskWindows/VorskMessageReadingWindow.h), under the
// names the instance's code uses.

#include <VorskWindows/VorskMessageReadingWindow.h>
#include <VorskWindows/VorskRequestBytesInFlight.h>

namespace Tolvan {

using MessageReadingWindow = VorskWindows::MessageReadingWindow;
using RequestBytesInFlight = VorskWindows::RequestBytesInFlight;

} // namespace Tolvan
