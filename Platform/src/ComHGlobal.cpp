#include <Platform/ComHGlobal.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <vector>

namespace Platform {

struct GlobalBlock {
    std::vector<std::uint8_t> Bytes;
    std::uint32_t Locks = 0;
};

HGLOBAL GlobalAlloc(std::uint32_t, std::size_t size) noexcept
{
    try {
        auto* block = new GlobalBlock;
        block->Bytes.resize(size);
        return block;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

HGLOBAL GlobalFree(HGLOBAL block) noexcept
{
    delete block;
    return nullptr;
}

std::size_t GlobalSize(HGLOBAL block) noexcept
{
    return block != nullptr ? block->Bytes.size() : 0;
}

void* GlobalLock(HGLOBAL block) noexcept
{
    if (block == nullptr || block->Bytes.empty())
        return nullptr;
    ++block->Locks;
    return block->Bytes.data();
}

bool GlobalUnlock(HGLOBAL block) noexcept
{
    if (block == nullptr || block->Locks == 0)
        return false;
    return --block->Locks != 0;
}

namespace {

// {7E1A2F50-3B6C-4D2E-9F41-0C8B5A6D7E21}: asked by GetHGlobalFromStream to
// recognise its own streams.
constexpr IID IID_HGlobalStreamSelf = {0x7E1A2F50, 0x3B6C, 0x4D2E, {0x9F, 0x41, 0x0C, 0x8B, 0x5A, 0x6D, 0x7E, 0x21}};

class HGlobalStream final : public IStream {
public:
    HGlobalStream(HGLOBAL block, bool deleteOnRelease) : m_Block(block), m_DeleteOnRelease(deleteOnRelease) {}

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_ISequentialStream || iid == IID_IStream ||
            iid == IID_HGlobalStreamSelf) {
            *object = static_cast<IStream*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    std::uint32_t AddRef() override { return ++m_References; }
    std::uint32_t Release() override
    {
        const std::uint32_t count = --m_References;
        if (count == 0)
            delete this;
        return count;
    }

    HRESULT Read(void* bytes, std::uint32_t count, std::uint32_t* read) override
    {
        if (bytes == nullptr && count != 0)
            return E_POINTER;
        const std::vector<std::uint8_t>& data = m_Block->Bytes;
        const std::uint64_t available = m_Position < data.size() ? data.size() - m_Position : 0;
        const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, available));
        if (n != 0)
            std::memcpy(bytes, data.data() + m_Position, n);
        m_Position += n;
        if (read != nullptr)
            *read = n;
        return n < count ? S_FALSE : S_OK;
    }

    HRESULT Write(const void* bytes, std::uint32_t count, std::uint32_t* written) override
    {
        if (written != nullptr)
            *written = 0;
        if (bytes == nullptr && count != 0)
            return E_POINTER;
        try {
            std::vector<std::uint8_t>& data = m_Block->Bytes;
            if (m_Position + count > data.size())
                data.resize(m_Position + count);
            if (count != 0)
                std::memcpy(data.data() + m_Position, bytes, count);
        } catch (const std::exception&) {
            return E_OUTOFMEMORY;
        }
        m_Position += count;
        if (written != nullptr)
            *written = count;
        return S_OK;
    }

    HRESULT Seek(LARGE_INTEGER move, std::uint32_t origin, ULARGE_INTEGER* position) override
    {
        std::int64_t base = 0;
        switch (origin) {
        case STREAM_SEEK_SET: base = 0; break;
        case STREAM_SEEK_CUR: base = static_cast<std::int64_t>(m_Position); break;
        case STREAM_SEEK_END: base = static_cast<std::int64_t>(m_Block->Bytes.size()); break;
        default: return STG_E_INVALIDFUNCTION;
        }
        const std::int64_t target = base + move.QuadPart;
        if (target < 0)
            return STG_E_INVALIDFUNCTION;
        m_Position = static_cast<std::uint64_t>(target);
        if (position != nullptr)
            position->QuadPart = m_Position;
        return S_OK;
    }

    HRESULT SetSize(ULARGE_INTEGER size) override
    {
        try {
            m_Block->Bytes.resize(size.QuadPart);
        } catch (const std::exception&) {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }

    HRESULT CopyTo(IStream* target, ULARGE_INTEGER count, ULARGE_INTEGER* read, ULARGE_INTEGER* written) override
    {
        if (target == nullptr)
            return E_POINTER;
        const std::vector<std::uint8_t>& data = m_Block->Bytes;
        const std::uint64_t available = m_Position < data.size() ? data.size() - m_Position : 0;
        const std::uint64_t n = std::min(count.QuadPart, available);
        std::uint64_t done = 0;
        HRESULT result = S_OK;
        while (done < n) {
            const auto piece = static_cast<std::uint32_t>(std::min<std::uint64_t>(n - done, 1u << 30));
            std::uint32_t put = 0;
            result = target->Write(data.data() + m_Position + done, piece, &put);
            done += put;
            if (FAILED(result) || put == 0)
                break;
        }
        m_Position += n;
        if (read != nullptr)
            read->QuadPart = n;
        if (written != nullptr)
            written->QuadPart = done;
        return FAILED(result) ? result : S_OK;
    }

    HRESULT Commit(std::uint32_t) override { return S_OK; }
    HRESULT Revert() override { return S_OK; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, std::uint32_t) override { return STG_E_INVALIDFUNCTION; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, std::uint32_t) override { return STG_E_INVALIDFUNCTION; }

    HRESULT Stat(STATSTG* status, std::uint32_t) override
    {
        if (status == nullptr)
            return E_POINTER;
        *status = STATSTG{};
        status->type = STGTY_STREAM;
        status->cbSize.QuadPart = m_Block->Bytes.size();
        return S_OK;
    }

    HRESULT Clone(IStream** copy) override
    {
        if (copy != nullptr)
            *copy = nullptr;
        return E_NOTIMPL;
    }

    HGLOBAL Block() const { return m_Block; }

private:
    ~HGlobalStream()
    {
        if (m_DeleteOnRelease)
            GlobalFree(m_Block);
    }

    std::atomic<std::uint32_t> m_References{1};
    HGLOBAL m_Block;
    bool m_DeleteOnRelease;
    std::uint64_t m_Position = 0;
};

} // namespace

HRESULT CreateStreamOnHGlobal(HGLOBAL block, bool deleteOnRelease, IStream** stream) noexcept
{
    if (stream == nullptr)
        return E_INVALIDARG;
    *stream = nullptr;
    const bool ownBlock = block == nullptr;
    if (ownBlock) {
        block = GlobalAlloc(GMEM_MOVEABLE, 0);
        if (block == nullptr)
            return E_OUTOFMEMORY;
    }
    auto* made = new (std::nothrow) HGlobalStream(block, deleteOnRelease);
    if (made == nullptr) {
        if (ownBlock)
            GlobalFree(block);
        return E_OUTOFMEMORY;
    }
    *stream = made;
    return S_OK;
}

HRESULT GetHGlobalFromStream(IStream* stream, HGLOBAL* block) noexcept
{
    if (stream == nullptr || block == nullptr)
        return E_INVALIDARG;
    void* self = nullptr;
    if (FAILED(stream->QueryInterface(IID_HGlobalStreamSelf, &self)))
        return E_INVALIDARG;
    auto* own = static_cast<HGlobalStream*>(static_cast<IStream*>(self));
    *block = own->Block();
    own->Release();
    return S_OK;
}

} // namespace Platform
