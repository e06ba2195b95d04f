#include <VorskScheduler/VorskData.h>

#include <VorskEncoding/VorskHexEncoding.h>
#include <VorskFile/VorskStaticMemoryBuffer.h>

namespace VorskSchedulerNS {

void Data::GetAsString(std::string& text) const
{
    VorskThread::CriticalSectionLock lock(m_Lock);
    text = m_Text;
}

void Data::PutAsString(const std::string& text)
{
    VorskThread::CriticalSectionLock lock(m_Lock);
    m_Text = text;
}

void Data::Put(const void* bytes, std::uint32_t size)
{
    std::string text;
    if (size != 0) {
        // Two digits a byte and a final zero, as the text is cut at the first zero.
        text.assign(std::size_t(size) * 2 + 1, '\0');
        VorskFile::StaticMemoryBuffer input(bytes, size);
        VorskFile::StaticMemoryBuffer output(text.data(), static_cast<std::uint32_t>(text.size()));
        VorskEncoding::HexEncoding().Encode(input, output);
        text.resize(text.find('\0'));
    }
    VorskThread::CriticalSectionLock lock(m_Lock);
    m_Text.swap(text);
}

void Data::Get(Vorsk::ArrayAutoPtr<char>& bytes, std::uint32_t& size) const
{
    std::string text;
    GetAsString(text);
    size = static_cast<std::uint32_t>(text.size() / 2);
    if (size == 0) {
        bytes.Reset();
        return;
    }
    Vorsk::ArrayAutoPtr<char> block(new char[size]);
    // Only whole pairs are read: a lone last digit is no byte.
    VorskFile::StaticMemoryBuffer input(static_cast<const void*>(text.data()), size * 2);
    VorskFile::StaticMemoryBuffer output(block.Get(), size);
    VorskEncoding::HexEncoding().Decode(input, output);
    bytes.Reset(block.Release());
}

} // namespace VorskSchedulerNS
