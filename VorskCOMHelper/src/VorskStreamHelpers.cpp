#include <VorskCOMHelper/VorskStreamHelpers.h>

#include <VorskFile/VorskFileExceptions.h>
#include <VorskFile/VorskMemoryBuffer.h>

#include <Platform/ComMemory.h>

#include <algorithm>
#include <cstring>

namespace VorskCOM {

namespace StreamDetail {

using Buffer = Vorsk::BinaryStreamBuf;

// Runs a COM method's body: no exception leaves it.
template <class Body>
Platform::HRESULT Guarded(Body&& body) noexcept
{
    try {
        return body();
    } catch (const VorskFile::SeekOutOfRangeException&) {
        return Platform::STG_E_INVALIDFUNCTION;
    } catch (...) {
        return Platform::E_FAIL;
    }
}

// QueryInterface of an object offering IUnknown and the interfaces `iids`.
template <class Object, class Face>
Platform::HRESULT QueryFace(Object* object, Face* face, Platform::REFIID iid, void** out,
                            std::initializer_list<const Platform::IID*> iids)
{
    if (out == nullptr)
        return Platform::STG_E_INVALIDPOINTER;
    *out = nullptr;
    bool offered = iid == Platform::IID_IUnknown;
    for (const Platform::IID* offeredIid : iids)
        offered = offered || iid == *offeredIid;
    if (!offered)
        return Platform::E_NOINTERFACE;
    *out = face;
    object->AddRef();
    return Platform::S_OK;
}

template <class Object>
std::uint32_t ReleaseObject(Object* object, std::atomic<std::uint32_t>& references)
{
    const std::uint32_t count = --references;
    if (count == 0)
        delete object;
    return count;
}

// The buffer's origin for a stream origin; false for any other value.
bool BufferOrigin(std::uint32_t origin, Buffer::Origin& mapped)
{
    switch (origin) {
    case Platform::STREAM_SEEK_SET: mapped = Buffer::BEGIN; return true;
    case Platform::STREAM_SEEK_CUR: mapped = Buffer::CURRENT; return true;
    case Platform::STREAM_SEEK_END: mapped = Buffer::END; return true;
    default: return false;
    }
}

void ClearStatus(Platform::STATSTG& status, std::uint32_t size)
{
    std::memset(&status, 0, sizeof status);
    status.type = Platform::STGTY_STREAM;
    status.cbSize.QuadPart = size;
}

constexpr std::uint32_t STREAM_GROWTH_PIECE = 4096;
constexpr std::uint32_t OWNED_BUFFER_CHUNK = 4096;

} // namespace StreamDetail

// ISSHelper

ISSHelper::ISSHelper() noexcept = default;

ISSHelper::ISSHelper(Vorsk::BinaryStreamBuf* buffer, unsigned mode, bool owner)
    : m_Buffer(buffer), m_Owner(owner && buffer != nullptr), m_Mode(mode)
{
    if (m_Owner)
        m_Buffer->AddRef();
}

ISSHelper::~ISSHelper()
{
    DropOwned();
}

void ISSHelper::DropOwned() noexcept
{
    if (m_Owner && m_Buffer != nullptr)
        m_Buffer->Release();
    m_Owner = false;
}

void ISSHelper::Clear()
{
    if (m_Buffer != nullptr)
        m_Buffer->Clear();
    DropOwned();
    m_Buffer = nullptr;
}

std::uint32_t ISSHelper::Size() const
{
    return m_Buffer != nullptr ? m_Buffer->Size() : 0;
}

void ISSHelper::SetStream(Vorsk::BinaryStreamBuf* buffer, unsigned mode)
{
    DropOwned();
    m_Buffer = buffer;
    m_Mode = mode;
}

Platform::HRESULT ISSHelper::QueryInterface(Platform::REFIID iid, void** object)
{
    return StreamDetail::QueryFace(this, static_cast<Platform::IStream*>(this), iid, object,
                     {&Platform::IID_ISequentialStream, &Platform::IID_IStream});
}

std::uint32_t ISSHelper::AddRef()
{
    return ++m_References;
}

std::uint32_t ISSHelper::Release()
{
    return StreamDetail::ReleaseObject(this, m_References);
}

Platform::HRESULT ISSHelper::Read(void* bytes, std::uint32_t count, std::uint32_t* read)
{
    if ((m_Mode & READABLE) == 0)
        return Platform::E_NOINTERFACE;
    if (bytes == nullptr || read == nullptr)
        return Platform::STG_E_INVALIDPOINTER;
    if (count == 0)
        return Platform::S_OK;
    return StreamDetail::Guarded([&] {
        const std::uint32_t got = m_Buffer != nullptr ? m_Buffer->Get(bytes, count) : 0;
        *read = got;
        if ((m_Mode & WRITABLE) != 0 && m_Buffer != nullptr)
            m_Buffer->SeekP(m_Buffer->TellG());
        return got > 0 ? Platform::S_OK : Platform::S_FALSE;
    });
}

Platform::HRESULT ISSHelper::Write(const void* bytes, std::uint32_t count, std::uint32_t* written)
{
    if ((m_Mode & WRITABLE) == 0)
        return Platform::E_NOINTERFACE;
    if (bytes == nullptr)
        return Platform::STG_E_INVALIDPOINTER;
    if (count == 0)
        return Platform::S_OK;
    return StreamDetail::Guarded([&] {
        if (m_Buffer == nullptr) {
            m_Buffer = new VorskFile::MemoryBuffer(StreamDetail::OWNED_BUFFER_CHUNK);
            m_Buffer->AddRef();
            m_Owner = true;
        }
        const std::uint32_t put = m_Buffer->Put(bytes, count);
        if (written != nullptr)
            *written = put;
        if ((m_Mode & READABLE) != 0) {
            const std::uint32_t position = m_Buffer->TellP();
            if (position == 0)
                m_Buffer->DropLookAhead();
            m_Buffer->SeekG(position);
        }
        return Platform::S_OK;
    });
}

Platform::HRESULT ISSHelper::Seek(Platform::LARGE_INTEGER move, std::uint32_t origin,
                                  Platform::ULARGE_INTEGER* position)
{
    Vorsk::BinaryStreamBuf::Origin mapped;
    if (m_Buffer == nullptr || !StreamDetail::BufferOrigin(origin, mapped))
        return Platform::STG_E_INVALIDFUNCTION;
    const bool backward = move.HighPart < 0;
    const std::uint32_t offset = backward ? 0u - move.LowPart : move.LowPart;
    const Vorsk::BinaryStreamBuf::Direction direction = backward ? Vorsk::BinaryStreamBuf::BACKWARD : Vorsk::BinaryStreamBuf::FORWARD;
    return StreamDetail::Guarded([&] {
        std::uint32_t reached = 0;
        if ((m_Mode & READABLE) != 0) {
            if (offset == 0 && mapped == Vorsk::BinaryStreamBuf::BEGIN)
                m_Buffer->DropLookAhead();
            reached = m_Buffer->SeekG(offset, mapped, direction);
        }
        if ((m_Mode & WRITABLE) != 0)
            reached = m_Buffer->SeekP(offset, mapped, direction);
        if (position != nullptr)
            position->QuadPart = reached;
        return Platform::S_OK;
    });
}

Platform::HRESULT ISSHelper::SetSize(Platform::ULARGE_INTEGER size)
{
    const std::uint32_t target = size.LowPart;
    return StreamDetail::Guarded([&] {
        const std::uint32_t current = Size();
        if (target == current)
            return Platform::S_OK;
        if (target < current)
            return Platform::STG_E_UNIMPLEMENTEDFUNCTION;
        if ((m_Mode & WRITABLE) == 0)
            return Platform::E_NOINTERFACE;
        if (m_Buffer == nullptr) {
            m_Buffer = new VorskFile::MemoryBuffer(StreamDetail::OWNED_BUFFER_CHUNK);
            m_Buffer->AddRef();
            m_Owner = true;
        }
        const std::uint32_t kept = m_Buffer->TellP();
        m_Buffer->SeekP(0, Vorsk::BinaryStreamBuf::END);
        static const std::uint8_t zeros[StreamDetail::STREAM_GROWTH_PIECE] = {};
        while (m_Buffer->TellP() < target) {
            const std::uint32_t piece = std::min(StreamDetail::STREAM_GROWTH_PIECE, target - m_Buffer->TellP());
            if (m_Buffer->Put(zeros, piece) == 0)
                return Platform::E_FAIL;
        }
        m_Buffer->SeekP(kept);
        return Platform::S_OK;
    });
}

Platform::HRESULT ISSHelper::CopyTo(Platform::IStream*, Platform::ULARGE_INTEGER, Platform::ULARGE_INTEGER*,
                                    Platform::ULARGE_INTEGER*)
{
    return Platform::STG_E_UNIMPLEMENTEDFUNCTION;
}

Platform::HRESULT ISSHelper::Commit(std::uint32_t)
{
    return Platform::STG_E_UNIMPLEMENTEDFUNCTION;
}

Platform::HRESULT ISSHelper::Revert()
{
    return Platform::STG_E_UNIMPLEMENTEDFUNCTION;
}

Platform::HRESULT ISSHelper::LockRegion(Platform::ULARGE_INTEGER, Platform::ULARGE_INTEGER, std::uint32_t)
{
    return Platform::STG_E_UNIMPLEMENTEDFUNCTION;
}

Platform::HRESULT ISSHelper::UnlockRegion(Platform::ULARGE_INTEGER, Platform::ULARGE_INTEGER, std::uint32_t)
{
    return Platform::STG_E_UNIMPLEMENTEDFUNCTION;
}

Platform::HRESULT ISSHelper::Stat(Platform::STATSTG* status, std::uint32_t flag)
{
    if (status == nullptr)
        return Platform::STG_E_INVALIDPOINTER;
    return StreamDetail::Guarded([&] {
        StreamDetail::ClearStatus(*status, Size());
        if (flag == Platform::STATFLAG_NONAME)
            return Platform::S_OK;
        static constexpr char16_t NAME[] = u"Vorsk::IStream";
        auto* name = static_cast<char16_t*>(Platform::CoTaskMemAlloc(sizeof NAME));
        if (name == nullptr)
            return Platform::E_OUTOFMEMORY;
        std::memcpy(name, NAME, sizeof NAME);
        status->pwcsName = name;
        return Platform::S_OK;
    });
}

Platform::HRESULT ISSHelper::Clone(Platform::IStream**)
{
    return Platform::STG_E_UNIMPLEMENTEDFUNCTION;
}

// ISSStringHelper

ISSStringHelper::~ISSStringHelper()
{
    if (m_String != nullptr) {
        m_String->clear();
        if (m_Owner)
            delete m_String;
    }
}

void ISSStringHelper::Clear()
{
    if (m_String != nullptr)
        m_String->clear();
    m_ReadPosition = 0;
}

std::uint32_t ISSStringHelper::Size() const
{
    return m_String != nullptr ? static_cast<std::uint32_t>(m_String->size()) : 0;
}

void ISSStringHelper::SetString(std::string* text)
{
    if (m_Owner)
        delete m_String;
    m_Owner = false;
    m_String = text;
    m_ReadPosition = 0;
}

Platform::HRESULT ISSStringHelper::QueryInterface(Platform::REFIID iid, void** object)
{
    return StreamDetail::QueryFace(this, static_cast<Platform::ISequentialStream*>(this), iid, object,
                     {&Platform::IID_ISequentialStream});
}

std::uint32_t ISSStringHelper::AddRef()
{
    return ++m_References;
}

std::uint32_t ISSStringHelper::Release()
{
    return StreamDetail::ReleaseObject(this, m_References);
}

Platform::HRESULT ISSStringHelper::Read(void* bytes, std::uint32_t count, std::uint32_t* read)
{
    if (bytes == nullptr || read == nullptr)
        return Platform::STG_E_INVALIDPOINTER;
    if (count == 0)
        return Platform::S_OK;
    std::size_t available = 0;
    if (m_String != nullptr && m_ReadPosition < m_String->size())
        available = m_String->size() - m_ReadPosition;
    const std::uint32_t taken = static_cast<std::uint32_t>(std::min<std::size_t>(count, available));
    if (taken > 0)
        std::memcpy(bytes, m_String->data() + m_ReadPosition, taken);
    m_ReadPosition += taken;
    *read = taken;
    return taken > 0 ? Platform::S_OK : Platform::E_FAIL;
}

Platform::HRESULT ISSStringHelper::Write(const void* bytes, std::uint32_t count, std::uint32_t* written)
{
    if (bytes == nullptr)
        return Platform::STG_E_INVALIDPOINTER;
    if (count == 0)
        return Platform::S_OK;
    return StreamDetail::Guarded([&] {
        if (m_String == nullptr) {
            m_String = new std::string;
            m_Owner = true;
        }
        m_String->append(static_cast<const char*>(bytes), count);
        if (written != nullptr)
            *written = count;
        return Platform::S_OK;
    });
}

// ILockBytesHelper

Platform::HRESULT ILockBytesHelper::QueryInterface(Platform::REFIID iid, void** object)
{
    return StreamDetail::QueryFace(this, static_cast<Platform::ILockBytes*>(this), iid, object, {&Platform::IID_ILockBytes});
}

std::uint32_t ILockBytesHelper::AddRef()
{
    return ++m_References;
}

std::uint32_t ILockBytesHelper::Release()
{
    return StreamDetail::ReleaseObject(this, m_References);
}

Platform::HRESULT ILockBytesHelper::ReadAt(Platform::ULARGE_INTEGER offset, void* bytes, std::uint32_t count,
                                           std::uint32_t* read)
{
    if (bytes == nullptr)
        return Platform::STG_E_INVALIDPOINTER;
    if (m_Buffer == nullptr)
        return Platform::E_FAIL;
    return StreamDetail::Guarded([&] {
        if (offset.LowPart == 0)
            m_Buffer->DropLookAhead();
        m_Buffer->SeekG(offset.LowPart, Vorsk::BinaryStreamBuf::BEGIN);
        const std::uint32_t got = m_Buffer->Get(bytes, count);
        if (read != nullptr)
            *read = got;
        return got == count ? Platform::S_OK : Platform::STG_E_READFAULT;
    });
}

Platform::HRESULT ILockBytesHelper::WriteAt(Platform::ULARGE_INTEGER, const void*, std::uint32_t, std::uint32_t*)
{
    return Platform::STG_E_UNIMPLEMENTEDFUNCTION;
}

Platform::HRESULT ILockBytesHelper::Flush()
{
    return Platform::STG_E_UNIMPLEMENTEDFUNCTION;
}

Platform::HRESULT ILockBytesHelper::SetSize(Platform::ULARGE_INTEGER)
{
    return Platform::STG_E_UNIMPLEMENTEDFUNCTION;
}

Platform::HRESULT ILockBytesHelper::LockRegion(Platform::ULARGE_INTEGER, Platform::ULARGE_INTEGER, std::uint32_t)
{
    return Platform::STG_E_INVALIDFUNCTION;
}

Platform::HRESULT ILockBytesHelper::UnlockRegion(Platform::ULARGE_INTEGER, Platform::ULARGE_INTEGER, std::uint32_t)
{
    return Platform::STG_E_INVALIDFUNCTION;
}

Platform::HRESULT ILockBytesHelper::Stat(Platform::STATSTG* status, std::uint32_t flag)
{
    if (status == nullptr)
        return Platform::STG_E_INVALIDPOINTER;
    return StreamDetail::Guarded([&] {
        StreamDetail::ClearStatus(*status, m_Buffer != nullptr ? m_Buffer->Size() : 0);
        return flag == Platform::STATFLAG_NONAME ? Platform::S_OK : Platform::STG_E_INVALIDFLAG;
    });
}

} // namespace VorskCOM
