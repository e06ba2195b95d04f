#pragma once
// A window through which a pipe's messages from an untrusted peer are
// read: the instance reads its clients' requests through one (any local
// user may open the request pipe, so a request may claim any length), the
// conversion proxy the results of the conversion module.
//
// The window lays a budget over each message read from the pipe:
// the bytes read, and what the stream readers charge for the objects they
// make of them (BinaryStreamBuf::Charge: the strings of a list of empty
// strings, the nodes of a map), so that the memory a request costs while
// it is read stays within a small multiple of the budget whatever its
// fields hold. Past the budget a get or a charge ends in
// BinaryStreamGetEOFException, however large the count the message
// claimed; EndMessage skips the rest of the message on the pipe and
// restores the budget for the next one.
//
// With a ledger (SetLedger) the window also reserves what it counts for
// its account, in steps of LEDGER_STEP bytes, before it reads them, and
// gives them back when the message ends: a reservation the ledger refuses
// ends the message in RequestBytesInFlight::LimitException. A request kept
// past its message (KeepReserved) and an answer being sent (ReserveBeside)
// count in the same ledger. A window over a pipe enrols with the ledger as
// a holder of its account's bytes: when all accounts together run short,
// the ledger may end the window's connection (NamedPipe::Disconnect).

#include <VorskWindows/VorskRequestBytesInFlight.h>
#include <VorskWindows/VorskWindowsExport.h>

#include <VorskBase/VorskBinaryStreamBuf.h>

#include <cstdint>
#include <string>

namespace VorskWindows {

class NamedPipe;

class VORSKWINDOWS_EXPORT MessageReadingWindow : public Vorsk::BinaryStreamBufWrapper,
                                                  private RequestBytesInFlight::Holder {
public:
    static constexpr std::uint32_t DEFAULT_MESSAGE_BUDGET = 16u * 1024u * 1024u;
    static constexpr std::uint32_t LEDGER_STEP = 64u * 1024u;

    // Reads `pipe`, which must outlive the window; writes pass through.
    explicit MessageReadingWindow(NamedPipe& pipe, std::uint32_t budget = DEFAULT_MESSAGE_BUDGET);
    // Reads any other source of one message (a file, bytes in memory).
    explicit MessageReadingWindow(Vorsk::BinaryStreamBuf& source, std::uint32_t budget = DEFAULT_MESSAGE_BUDGET);
    // Gives back what the current message holds of the ledger.
    ~MessageReadingWindow() override;
    MessageReadingWindow(const MessageReadingWindow&) = delete;
    MessageReadingWindow& operator=(const MessageReadingWindow&) = delete;

    // Counts what the window reads against `ledger` (which must outlive
    // the window) for `account`; none: nothing outside the window counts.
    void SetLedger(RequestBytesInFlight* ledger, std::uint32_t account);

    // Hands over what the current message holds of the ledger, so that it
    // stays reserved past EndMessage, as long as the request read from it
    // lives.
    RequestBytesInFlight::Reservation KeepReserved() noexcept;
    // Reserves `bytes` more for the window's account (an answer being
    // sent); none without a ledger. RequestBytesInFlight::LimitException
    // when the ledger refuses them.
    RequestBytesInFlight::Reservation ReserveBeside(std::uint64_t bytes);

    // Ends the pipe's current message (when reading a pipe) and restores
    // the budget.
    void EndMessage();

    std::uint32_t GetBudget() const noexcept { return m_Budget; }
    void SetBudget(std::uint32_t budget) noexcept { m_Budget = budget; }
    // Bytes read of the current message, and what readers charged for it.
    std::uint32_t GetConsumed() const noexcept { return m_Consumed; }
    std::uint32_t GetCharged() const noexcept { return m_Charged; }
    // What the budget still lets through: 0 once a get or a charge went
    // past it.
    std::uint32_t Left() const noexcept
    {
        const std::uint64_t counted = std::uint64_t{m_Consumed} + m_Charged;
        return counted < m_Budget ? static_cast<std::uint32_t>(m_Budget - counted) : 0;
    }

protected:
    std::uint32_t vGet(void* destination, std::uint32_t count) override;
    // Strings come through vGet, block by block, so they count too.
    std::uint32_t vCopy(std::u16string& target, std::uint32_t count) override;
    std::uint32_t vCopy(std::string& target, std::uint32_t count) override;
    std::uint32_t vCopy(Vorsk::BaseBinaryStreamBuf& target, std::uint32_t count) override;
    bool vCharge(std::uint64_t bytes) override;

private:
    // Reserves from the ledger what `consumed` bytes need.
    void Reserve(std::uint64_t consumed);
    void ReleaseReserved() noexcept;
    // Cuts the pipe's connection (the ledger ends the biggest holders).
    void End() noexcept override;
    [[noreturn]] void ThrowRefused() const;

    NamedPipe* m_Pipe;
    std::uint32_t m_Budget;
    std::uint32_t m_Consumed = 0;
    std::uint32_t m_Charged = 0;
    RequestBytesInFlight* m_Ledger = nullptr;
    std::uint32_t m_Account = 0;
    std::uint64_t m_Reserved = 0;
};

} // namespace VorskWindows
