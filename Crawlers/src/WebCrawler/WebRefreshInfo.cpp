#include <Crawlers/WebRefreshInfo.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskException.h>

namespace Tolvan {

void WebRefreshInfo::Write(Vorsk::BinaryStreamBuf& buffer) const
{
    buffer.Clear();
    Vorsk::BinaryStream stream(buffer);
    stream << LastURI << StartDate.UTCTime() << Phase;
}

bool WebRefreshInfo::Read(Vorsk::BinaryStreamBuf& buffer)
{
    WebRefreshInfo read;
    std::int32_t start = 0;
    try {
        buffer.SeekG(0);
        Vorsk::BinaryStream stream(buffer);
        stream >> read.LastURI >> start >> read.Phase;
    } catch (const Vorsk::BinaryStreamException&) {
        return false;
    }
    if (read.Phase > PHASE_DONE)
        return false;
    read.StartDate = Vorsk::DateTime(start);
    *this = std::move(read);
    return true;
}

} // namespace Tolvan
