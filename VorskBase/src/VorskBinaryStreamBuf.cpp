/*
 * Implements the buffer layer beneath the binary streams. Public calls such as Get, Copy and SeekG
 * deal with an optional look-ahead block of bytes first and then pass the rest to the virtual
 * v-methods, which do the real transfer. Put and Get may move fewer bytes than asked, while Write
 * and Read turn a short transfer into an exception. BinaryStreamBufWrapper forwards the v-methods
 * to another buffer, and BinaryStreamInterruptableBuf adds a stop check in front of transfers,
 * seeks and position queries.
 */
#include <VorskBase/VorskBinaryStreamBuf.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskException.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace Vorsk {

// Takes ownership of `block` and discards an earlier one. A null or empty block just removes the
// look-ahead, so a block that is present has at least one unread byte; the readers below keep that
// rule by dropping it once it is used up.
template <class SizeT>
void BinaryStreamBufT<SizeT>::SetLookAhead(std::unique_ptr<std::uint8_t[]> block, SizeT size)
{
    if (block == nullptr || size == 0) {
        DropLookAhead();
        return;
    }
    m_LookAhead = std::move(block);
    m_LookAheadSize = size;
    m_LookAheadPosition = 0;
}

template <class SizeT>
void BinaryStreamBufT<SizeT>::DropLookAhead()
{
    m_LookAhead.reset();
    m_LookAheadSize = 0;
    m_LookAheadPosition = 0;
}

template <class SizeT>
SizeT BinaryStreamBufT<SizeT>::TakeLookAhead(void* destination, SizeT count)
{
    if (m_LookAhead == nullptr)
        return 0;
    // Never takes more than the block still holds: with 3 bytes left and a count of 10 the result
    // is 3, and Get fetches the other 7 through vGet.
    const SizeT taken = std::min<SizeT>(count, m_LookAheadSize - m_LookAheadPosition);
    std::memcpy(destination, m_LookAhead.get() + m_LookAheadPosition, taken);
    m_LookAheadPosition += taken;
    if (m_LookAheadPosition == m_LookAheadSize)
        DropLookAhead();
    return taken;
}

template <class SizeT>
SizeT BinaryStreamBufT<SizeT>::Put(const void* source, SizeT count)
{
    return vPut(source, count);
}

// The result can be below `count` when the source runs short. Look-ahead bytes come first, and
// vGet fills the destination directly behind them.
template <class SizeT>
SizeT BinaryStreamBufT<SizeT>::Get(void* destination, SizeT count)
{
    if (count == 0)
        return 0;
    const SizeT taken = TakeLookAhead(destination, count);
    if (taken == count)
        return taken;
    return taken + vGet(static_cast<std::uint8_t*>(destination) + taken, count - taken);
}

template <class SizeT>
SizeT BinaryStreamBufT<SizeT>::Write(const void* source, SizeT count)
{
    // Part of the data may already be in the buffer when this throws.
    if (Put(source, count) < count)
        throw BinaryStreamPutEOFException();
    return count;
}

template <class SizeT>
SizeT BinaryStreamBufT<SizeT>::Read(void* destination, SizeT count)
{
    // The bytes that did arrive are consumed and lie in `destination` even when this throws.
    if (Get(destination, count) < count)
        throw BinaryStreamGetEOFException();
    return count;
}

// `count` and the result are in bytes, while `target` grows in code units of two bytes. Text is
// appended to what `target` already holds.
template <class SizeT>
SizeT BinaryStreamBufT<SizeT>::Copy(std::u16string& target, SizeT count)
{
    if (count == 0)
        return 0;
    SizeT consumed = 0;
    if (m_LookAhead != nullptr) {
        const SizeT fromBlock = std::min<SizeT>(count, m_LookAheadSize - m_LookAheadPosition);
        const std::uint8_t* bytes = m_LookAhead.get() + m_LookAheadPosition;
        const SizeT whole = fromBlock / 2;
        const std::size_t oldSize = target.size();
        target.resize(oldSize + whole);
        // The block position can be odd, so the bytes are copied rather than read through a
        // char16_t pointer.
        std::memcpy(target.data() + oldSize, bytes, std::size_t(whole) * 2);
        consumed = whole * 2;
        // With 5 bytes left in the block and a count of 8, four bytes give two units, the fifth
        // joins one byte from vGet as the third, and `consumed` is 6. The remaining 2 bytes go to
        // vCopy.
        if (fromBlock % 2 == 1) {
            // An odd byte left at the end of the block: complete the code
            // unit with the first byte of new data.
            std::uint8_t unit[2] = {bytes[consumed], 0};
            consumed += 1;
            if (consumed < count && vGet(unit + 1, 1) == 1) {
                char16_t c;
                std::memcpy(&c, unit, 2);
                target.push_back(c);
                consumed += 1;
            }
        }
        // The block may be freed here, so `bytes` must not be used from this point on.
        m_LookAheadPosition += fromBlock;
        if (m_LookAheadPosition == m_LookAheadSize)
            DropLookAhead();
        if (consumed >= count)
            return consumed;
    }
    return consumed + vCopy(target, count - consumed);
}

template <class SizeT>
SizeT BinaryStreamBufT<SizeT>::Copy(std::string& target, SizeT count)
{
    if (count == 0)
        return 0;
    SizeT consumed = 0;
    if (m_LookAhead != nullptr) {
        const SizeT fromBlock = std::min<SizeT>(count, m_LookAheadSize - m_LookAheadPosition);
        target.append(reinterpret_cast<const char*>(m_LookAhead.get() + m_LookAheadPosition), fromBlock);
        m_LookAheadPosition += fromBlock;
        consumed = fromBlock;
        if (m_LookAheadPosition == m_LookAheadSize)
            DropLookAhead();
        if (consumed == count)
            return consumed;
    }
    return consumed + vCopy(target, count - consumed);
}

template <class SizeT>
SizeT BinaryStreamBufT<SizeT>::Copy(BinaryStreamT<SizeT>& target, SizeT count)
{
    return Copy(target.GetBuffer(), count);
}

template <class SizeT>
SizeT BinaryStreamBufT<SizeT>::Copy(BaseBinaryStreamBufT<SizeT>& target, SizeT count)
{
    if (count == 0)
        return 0;
    SizeT consumed = 0;
    if (m_LookAhead != nullptr) {
        const SizeT fromBlock = std::min<SizeT>(count, m_LookAheadSize - m_LookAheadPosition);
        // Write throws if the target cannot take everything. The position moves only afterwards,
        // so the look-ahead bytes then still count as unread.
        target.Write(m_LookAhead.get() + m_LookAheadPosition, fromBlock);
        m_LookAheadPosition += fromBlock;
        consumed = fromBlock;
        if (m_LookAheadPosition == m_LookAheadSize)
            DropLookAhead();
        if (consumed == count)
            return consumed;
    }
    return consumed + vCopy(target, count - consumed);
}

template <class SizeT>
void BinaryStreamBufT<SizeT>::Flush()
{
    vFlush();
}

template <class SizeT>
void BinaryStreamBufT<SizeT>::Clear()
{
    // Look-ahead bytes belong to the old content and would otherwise be read after the clear.
    DropLookAhead();
    vClear();
}

template <class SizeT>
void BinaryStreamBufT<SizeT>::ClearMemory()
{
    Clear();
    vClearMemory();
}

template <class SizeT>
SizeT BinaryStreamBufT<SizeT>::SeekG(SizeT offset, Origin origin, Direction direction)
{
    // A return to the very start discards the look-ahead. After another seek its unread bytes are
    // still delivered before those from the new position.
    if (offset == 0 && origin == BEGIN)
        DropLookAhead();
    return vSeekG(offset, origin, direction);
}

namespace {

// The default copy loop: pull blocks through `get` and hand each to `sink`
// until `count` bytes are moved or the source runs dry.
template <class SizeT, class GetFn, class SinkFn>
SizeT CopyInBlocks(SizeT count, SizeT blockSize, GetFn get, SinkFn sink)
{
    // The callers return early on a zero count. A small copy allocates just its own size instead
    // of a full block.
    std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[std::min(count, blockSize)]);
    SizeT total = 0;
    while (total < count) {
        // A short delivery does not end the loop, only an empty one does. A count of 10 with
        // blocks of 4 asks for 4, 4 and 2 bytes if each request is met in full.
        const SizeT delivered = get(block.get(), std::min(count - total, blockSize));
        if (delivered == 0)
            break;
        sink(block.get(), delivered);
        total += delivered;
    }
    return total;
}

} // namespace

// The three default vCopy versions fetch through the virtual vGet, so a derived class that
// overrides just vGet gets matching copies, including any checks it makes there.
template <class SizeT>
SizeT BinaryStreamBufT<SizeT>::vCopy(std::u16string& target, SizeT count)
{
    if (count == 0)
        return 0;
    return CopyInBlocks<SizeT>(
        count, COPY_BLOCK_SIZE, [this](std::uint8_t* block, SizeT n) { return vGet(block, n); },
        [&target](const std::uint8_t* block, SizeT n) {
            const std::size_t oldSize = target.size();
            target.resize(oldSize + n / 2);
            std::memcpy(target.data() + oldSize, block, (n / 2) * 2);
        });
}

template <class SizeT>
SizeT BinaryStreamBufT<SizeT>::vCopy(std::string& target, SizeT count)
{
    if (count == 0)
        return 0;
    return CopyInBlocks<SizeT>(
        count, COPY_BLOCK_SIZE, [this](std::uint8_t* block, SizeT n) { return vGet(block, n); },
        [&target](const std::uint8_t* block, SizeT n) { target.append(reinterpret_cast<const char*>(block), n); });
}

template <class SizeT>
SizeT BinaryStreamBufT<SizeT>::vCopy(BaseBinaryStreamBufT<SizeT>& target, SizeT count)
{
    if (count == 0)
        return 0;
    // Write raises an exception when the target is full, by which time the block has already been
    // taken from this source.
    return CopyInBlocks<SizeT>(
        count, COPY_BLOCK_SIZE, [this](std::uint8_t* block, SizeT n) { return vGet(block, n); },
        [&target](const std::uint8_t* block, SizeT n) { target.Write(block, n); });
}

// The member templates are defined in this source file, so other sources can link against these
// two size types only. Another width needs its own line here.
template class BinaryStreamBufT<unsigned int>;
template class BinaryStreamBufT<std::uint64_t>;

// ---- BinaryStreamBufWrapper ------------------------------------------------

BinaryStreamBufWrapper::BinaryStreamBufWrapper(BinaryStreamBuf& wrapped)
    : BinaryStreamBuf(wrapped.GetMode()), m_Wrapped(wrapped)
{
}

std::uint32_t BinaryStreamBufWrapper::vPut(const void* source, std::uint32_t count)
{
    return m_Wrapped.Put(source, count);
}

std::uint32_t BinaryStreamBufWrapper::vTellP() const
{
    return m_Wrapped.vTellP();
}

std::uint32_t BinaryStreamBufWrapper::vSeekP(std::uint32_t offset, Origin origin, Direction direction)
{
    return m_Wrapped.vSeekP(offset, origin, direction);
}

// Uses the public Get so that look-ahead bytes held by the wrapped buffer are delivered first.
std::uint32_t BinaryStreamBufWrapper::vGet(void* destination, std::uint32_t count)
{
    return m_Wrapped.Get(destination, count);
}

std::uint32_t BinaryStreamBufWrapper::vTellG() const
{
    return m_Wrapped.vTellG() - m_Wrapped.GetLookAheadPosition();
}

std::uint32_t BinaryStreamBufWrapper::vSeekG(std::uint32_t offset, Origin origin, Direction direction)
{
    // Calling vSeekG directly bypasses the look-ahead handling in SeekG, so the same rule is
    // repeated here.
    if (offset == 0 && origin == BEGIN)
        m_Wrapped.DropLookAhead();
    return m_Wrapped.vSeekG(offset, origin, direction);
}

void BinaryStreamBufWrapper::vFlush()
{
    m_Wrapped.Flush();
}

void BinaryStreamBufWrapper::vClear()
{
    m_Wrapped.Clear();
}

void BinaryStreamBufWrapper::vClearMemory()
{
    m_Wrapped.ClearMemory();
}

void BinaryStreamBufWrapper::vClearEnd()
{
    m_Wrapped.vClearEnd();
}

std::uint32_t BinaryStreamBufWrapper::vSize() const
{
    return m_Wrapped.vSize();
}

bool BinaryStreamBufWrapper::vEndOfFile() const
{
    // The wrapped source may be at its end while look-ahead bytes still wait to be read.
    return !m_Wrapped.HasLookAhead() && m_Wrapped.vEndOfFile();
}

std::uint32_t BinaryStreamBufWrapper::vCopy(std::u16string& target, std::uint32_t count)
{
    // The base version loops over this object's virtual vGet. The other path hands the whole copy
    // to the wrapped buffer, which is direct but skips a vGet overridden in a derived class.
    if (m_CopyThroughGet)
        return BinaryStreamBuf::vCopy(target, count);
    return m_Wrapped.Copy(target, count);
}

std::uint32_t BinaryStreamBufWrapper::vCopy(std::string& target, std::uint32_t count)
{
    if (m_CopyThroughGet)
        return BinaryStreamBuf::vCopy(target, count);
    return m_Wrapped.Copy(target, count);
}

std::uint32_t BinaryStreamBufWrapper::vCopy(BaseBinaryStreamBuf& target, std::uint32_t count)
{
    if (m_CopyThroughGet)
        return BinaryStreamBuf::vCopy(target, count);
    return m_Wrapped.Copy(target, count);
}

// ---- BinaryStreamInterruptableBuf ------------------------------------------

BinaryStreamInterruptableBuf::BinaryStreamInterruptableBuf(BinaryStreamBuf& wrapped,
                                                           const std::atomic<bool>& stopFlag)
    : BinaryStreamBufWrapper(wrapped), m_StopFlag(stopFlag)
{
    // Without this a long copy would run inside the wrapped buffer and not look at the stop flag
    // until it was over. Now the flag is tested before each block.
    CopyThroughGet();
}

void BinaryStreamInterruptableBuf::CheckStop() const
{
    // The acquire load makes writes visible that another thread did before a release store to the
    // flag. An atomic cannot be copied, so the caller's flag itself is consulted and must outlive
    // this buffer.
    if (m_StopFlag.load(std::memory_order_acquire))
        throw BinaryStreamOperationStopped();
}

std::uint32_t BinaryStreamInterruptableBuf::vPut(const void* source, std::uint32_t count)
{
    CheckStop();
    return BinaryStreamBufWrapper::vPut(source, count);
}

std::uint32_t BinaryStreamInterruptableBuf::vTellP() const
{
    CheckStop();
    return BinaryStreamBufWrapper::vTellP();
}

std::uint32_t BinaryStreamInterruptableBuf::vSeekP(std::uint32_t offset, Origin origin, Direction direction)
{
    CheckStop();
    return BinaryStreamBufWrapper::vSeekP(offset, origin, direction);
}

std::uint32_t BinaryStreamInterruptableBuf::vGet(void* destination, std::uint32_t count)
{
    // The check precedes the transfer, so a stop raises its exception before any byte of this call
    // moves. A transfer already under way is not cut short.
    CheckStop();
    return BinaryStreamBufWrapper::vGet(destination, count);
}

std::uint32_t BinaryStreamInterruptableBuf::vTellG() const
{
    CheckStop();
    return BinaryStreamBufWrapper::vTellG();
}

std::uint32_t BinaryStreamInterruptableBuf::vSeekG(std::uint32_t offset, Origin origin, Direction direction)
{
    CheckStop();
    return BinaryStreamBufWrapper::vSeekG(offset, origin, direction);
}

} // namespace Vorsk
