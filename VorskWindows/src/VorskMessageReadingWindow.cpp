/*
 * Limits how many bytes one message may take while it is read from a pipe or another stream. Bytes
 * read and bytes charged count against the same budget, and both are reserved with a shared ledger
 * before they are used. EndMessage resets the counts and gives the reservation back, unless
 * KeepReserved has moved it to the caller. Only a window over a pipe is enrolled with the ledger,
 * and only there does End cut the connection.
 */
#include <VorskWindows/VorskMessageReadingWindow.h>

#include <VorskWindows/VorskNamedPipe.h>

#include <VorskBase/VorskException.h>

#include <Platform/Utf8.h>

#include <string>

namespace VorskWindows {

MessageReadingWindow::MessageReadingWindow(NamedPipe& pipe, std::uint32_t budget)
    : Vorsk::BinaryStreamBufWrapper(pipe), m_Pipe(&pipe), m_Budget(budget)
{
}

MessageReadingWindow::MessageReadingWindow(Vorsk::BinaryStreamBuf& source, std::uint32_t budget)
    : Vorsk::BinaryStreamBufWrapper(source), m_Pipe(nullptr), m_Budget(budget)
{
}

namespace {

// A size in MB, or in bytes below one.
std::u16string SizeText(std::uint64_t bytes)
{
    // Whole megabytes, the rest cut off: 1572864 gives "1 MB", while 1048575 is still written in
    // bytes.
    constexpr std::uint64_t MB = 1024 * 1024;
    return bytes >= MB ? Platform::WidenUtf8(std::to_string(bytes / MB)) + u" MB"
                       : Platform::WidenUtf8(std::to_string(bytes)) + u" bytes";
}

} // namespace

MessageReadingWindow::~MessageReadingWindow()
{
    SetLedger(nullptr, 0);
}

void MessageReadingWindow::SetLedger(RequestBytesInFlight* ledger, std::uint32_t account)
{
    // The reservation belongs to the old ledger and account, so it is released before either
    // changes. The destructor passes null to release and withdraw in the same way.
    ReleaseReserved();
    if (m_Ledger != nullptr && m_Pipe != nullptr)
        m_Ledger->Withdraw(m_Account, *this);
    m_Ledger = ledger;
    m_Account = account;
    if (m_Ledger != nullptr && m_Pipe != nullptr)
        m_Ledger->Enrol(m_Account, *this);
}

void MessageReadingWindow::End() noexcept
{
    if (m_Pipe != nullptr)
        m_Pipe->Disconnect();
}

RequestBytesInFlight::Reservation MessageReadingWindow::KeepReserved() noexcept
{
    if (m_Ledger == nullptr)
        return {};
    RequestBytesInFlight::Reservation kept(m_Ledger, m_Account, m_Reserved);
    // The returned reservation now owns the bytes; without the zero, ReleaseReserved would give
    // them back a second time.
    m_Reserved = 0;
    return kept;
}

RequestBytesInFlight::Reservation MessageReadingWindow::ReserveBeside(std::uint64_t bytes)
{
    if (m_Ledger == nullptr || bytes == 0)
        return {};
    if (!m_Ledger->Reserve(m_Account, bytes))
        ThrowRefused();
    return RequestBytesInFlight::Reservation(m_Ledger, m_Account, bytes);
}

void MessageReadingWindow::ThrowRefused() const
{
    throw RequestBytesInFlight::LimitException(
        u"The requests and unread answers of this account would hold more than " + SizeText(m_Ledger->PerAccount()) +
        u" of the server, or all requests more than " + SizeText(m_Ledger->Total()) + u": the connection ends.");
}

void MessageReadingWindow::ReleaseReserved() noexcept
{
    if (m_Ledger != nullptr && m_Reserved != 0)
        m_Ledger->Release(m_Account, m_Reserved);
    m_Reserved = 0;
}

void MessageReadingWindow::Reserve(std::uint64_t consumed)
{
    if (m_Ledger == nullptr || consumed <= m_Reserved)
        return;
    // Rounding up to whole steps spares the ledger a call for each small read. Were LEDGER_STEP
    // 1000, 2500 consumed bytes would reserve 3000, and nothing more would be asked for until 3000
    // is passed.
    const std::uint64_t wanted = (consumed + LEDGER_STEP - 1) / LEDGER_STEP * LEDGER_STEP;
    if (!m_Ledger->Reserve(m_Account, wanted - m_Reserved))
        ThrowRefused();
    m_Reserved = wanted;
}

void MessageReadingWindow::EndMessage()
{
    m_Consumed = 0;
    m_Charged = 0;
    // The message's bytes are let go once it is skipped to its end.
    try {
        if (m_Pipe != nullptr)
            m_Pipe->EndMessage();
    } catch (...) {
        ReleaseReserved();
        throw;
    }
    ReleaseReserved();
}

std::uint32_t MessageReadingWindow::vGet(void* destination, std::uint32_t count)
{
    if (count == 0)
        return 0;
    const std::uint32_t left = Left();
    if (left == 0)
        throw Vorsk::BinaryStreamGetEOFException();
    const std::uint32_t asked = count < left ? count : left;
    // Widened to 64 bits before the sum, which therefore cannot wrap. The reservation covers what
    // is asked for, but only what arrives is counted as consumed.
    Reserve(std::uint64_t{m_Consumed} + m_Charged + asked);
    const std::uint32_t got = Vorsk::BinaryStreamBufWrapper::vGet(destination, asked);
    m_Consumed += got;
    return got;
}

bool MessageReadingWindow::vCharge(std::uint64_t bytes)
{
    if (bytes > Left()) {
        // Uses up the rest of the budget, so consumed and charged bytes together equal it after
        // the refusal.
        m_Charged = m_Budget - m_Consumed;
        throw Vorsk::BinaryStreamGetEOFException();
    }
    Reserve(std::uint64_t{m_Consumed} + m_Charged + bytes);
    m_Charged += static_cast<std::uint32_t>(bytes);
    return true;
}

std::uint32_t MessageReadingWindow::vCopy(std::u16string& target, std::uint32_t count)
{
    // Calls BinaryStreamBuf's version and passes over the one of the direct base,
    // BinaryStreamBufWrapper; the other two overloads do the same.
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
