#pragma once
// A window over a message text that keeps the text alive: the content of a
// parsed MIME section. It holds a counted reference to the text, so the
// section may outlive the message and the caller's own reference.

#include <VorskBase/VorskSmartPtr.h>
#include <VorskFile/VorskSubBinaryStreamBuf.h>

#include <cstdint>

namespace VorskNetwork::Detail {

// Holds the text; a base of its own so that the text is held before the
// window is built on it and released after the window is gone.
struct HeldText {
    Vorsk::SmartPtr<Vorsk::BinaryStreamBuf> m_Text;
};

class CountedWindow final : private HeldText, public VorskFile::SubBinaryStreamBuf {
public:
    CountedWindow(std::uint32_t start, std::uint32_t end, const Vorsk::SmartPtr<Vorsk::BinaryStreamBuf>& text)
        : HeldText{text}, SubBinaryStreamBuf(start, end, *m_Text)
    {
    }
};

} // namespace VorskNetwork::Detail
