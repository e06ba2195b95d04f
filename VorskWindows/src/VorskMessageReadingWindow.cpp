#include <VorskWindows/VorskMessageReadingWindow.h>

#include <VorskWindows/VorskNamedPipe.h>

#include <VorskBase/VorskException.h>

namespace VorskWindows {

MessageReadingWindow::MessageReadingWindow(NamedPipe& pipe, std::uint32_t budget)
    : Vorsk::BinaryStreamBufWrapper(pipe), m_Pipe(&pipe), m_Budget(budget)
{
}

MessageReadingWindow::MessageReadingWindow(Vorsk::BinaryStreamBuf& source, std::uint32_t budget)
    : Vorsk::BinaryStreamBufWrapper(source), m_Pipe(nullptr), m_Budget(budget)
{
}

void MessageReadingWindow::EndMessage()
{
    m_Consumed = 0;
    if (m_Pipe != nullptr)
        m_Pipe->EndMessage();
}

std::uint32_t MessageReadingWindow::vGet(void* destination, std::uint32_t count)
{
    if (count == 0)
        return 0;
    const std::uint32_t left = m_Budget - m_Consumed;
    if (left == 0)
        throw Vorsk::BinaryStreamGetEOFException();
    const std::uint32_t got = Vorsk::BinaryStreamBufWrapper::vGet(destination, count < left ? count : left);
    m_Consumed += got;
    return got;
}

std::uint32_t MessageReadingWindow::vCopy(std::u16string& target, std::uint32_t count)
{
    return Vorsk::BinaryStreamBuf::vCopy(target, count);
}

std::uint32_t MessageReadingWindow::vCopy(std::string& target, std::uint32_t count)
{
    return Vorsk::BinaryStreamBuf::vCopy(target, count);
}

std::uint32_t MessageReadingWindow::vCopy(Vorsk::BaseBinaryStreamBuf& target, std::uint32_t count)
{
    return Vorsk::BinaryStreamBuf::vCopy(target, count);
}

} // namespace VorskWindows
