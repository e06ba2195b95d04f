#include <VorskCore/VorskLogToStream.h>

namespace Vorsk {

LogToStream::LogToStream(Stream& stream, bool everyChange) : BaseLog(everyChange), m_Stream(stream) {}

LogToStream::~LogToStream() = default;

void LogToStream::vOutputLine(const std::u16string& line, const SmartPtr<LogEntryCallInterface>&)
{
    // The end of line is put as a character: the C++ library has no ctype
    // facet for char16_t to widen one (std::endl would throw bad_cast).
    m_Stream << line;
    m_Stream.put(u'\n');
    m_Stream.flush();
}

} // namespace Vorsk
