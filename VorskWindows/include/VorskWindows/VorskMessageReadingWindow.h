#pragma once
// A window through which a pipe's messages from an untrusted peer are
// read: the instance reads its clients' requests through one (any local
// user may open the request pipe, so a request may claim any length), the
// conversion proxy the results of the conversion module.
//
// The window lays a byte budget over each message read from the pipe: past
// the budget a get ends in BinaryStreamGetEOFException, however large the
// count the message claimed (GetConsumed then equals GetBudget); EndMessage
// skips the rest of the message on the pipe and restores the budget for the
// next one. Since the
// stream readers grow strings and lists as bytes arrive, memory stays
// within the budget too.

#include <VorskWindows/VorskWindowsExport.h>

#include <VorskBase/VorskBinaryStreamBuf.h>

#include <cstdint>
#include <string>

namespace VorskWindows {

class NamedPipe;

class VORSKWINDOWS_EXPORT MessageReadingWindow : public Vorsk::BinaryStreamBufWrapper {
public:
    static constexpr std::uint32_t DEFAULT_MESSAGE_BUDGET = 16u * 1024u * 1024u;

    // Reads `pipe`, which must outlive the window; writes pass through.
    explicit MessageReadingWindow(NamedPipe& pipe, std::uint32_t budget = DEFAULT_MESSAGE_BUDGET);
    // Reads any other source of one message (a file, bytes in memory).
    explicit MessageReadingWindow(Vorsk::BinaryStreamBuf& source, std::uint32_t budget = DEFAULT_MESSAGE_BUDGET);

    // Ends the pipe's current message (when reading a pipe) and restores
    // the budget.
    void EndMessage();

    std::uint32_t GetBudget() const noexcept { return m_Budget; }
    void SetBudget(std::uint32_t budget) noexcept { m_Budget = budget; }
    // Bytes read of the current message.
    std::uint32_t GetConsumed() const noexcept { return m_Consumed; }

protected:
    std::uint32_t vGet(void* destination, std::uint32_t count) override;
    // Strings come through vGet, block by block, so they count too.
    std::uint32_t vCopy(std::u16string& target, std::uint32_t count) override;
    std::uint32_t vCopy(std::string& target, std::uint32_t count) override;
    std::uint32_t vCopy(Vorsk::BaseBinaryStreamBuf& target, std::uint32_t count) override;

private:
    NamedPipe* m_Pipe;
    std::uint32_t m_Budget;
    std::uint32_t m_Consumed = 0;
};

} // namespace VorskWindows
