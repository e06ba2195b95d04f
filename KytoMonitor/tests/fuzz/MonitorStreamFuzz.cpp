// The monitor's stream reader over any bytes, as an instance's pipe (or
// whatever listens on it) may send them after code 13: the reader reads
// notifications until the data ends or breaks the format or a cap, then
// cancels what is still open. Nothing it reads may crash it or make it
// allocate what the data merely claims. The first byte picks small caps, so
// that the cap checks run too.

#include "MonitorStreamReader.h"

#include <VorskCore/VorskLogToVoid.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    KytoMonitor::MonitorLimits limits;
    if ((data[0] & 1) != 0) {
        limits.maxEntryFields = 4;
        limits.maxTextLength = 16;
    }
    Vorsk::ByteStreamBuf buffer(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    Vorsk::BinaryStream stream(buffer);
    std::size_t messageEnds = 0;
    const Vorsk::SmartPtr<Vorsk::LogCallInterface> log(new Vorsk::LogToVoid());
    KytoMonitor::MonitorStreamReader reader(stream, [&messageEnds] { ++messageEnds; }, log, limits);
    std::size_t notifications = 0;
    KytoMonitor::ListenLoop([&reader] { return reader.Next(); },
                            [&notifications](const Vorsk::SmartPtr<Vorsk::LogNotification>& notification) {
                                ++notifications;
                                return notification->GetEntry() != nullptr;
                            },
                            100);
    reader.CancelOpenEntries();
    return 0;
}
