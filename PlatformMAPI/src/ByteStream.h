/*
 * Declares an IStream whose content is one immutable string and whose place in it is a 64-bit
 * position kept in the stream object. Reference counting and QueryInterface come from ComObject,
 * which asks Answers what to offer besides IUnknown.
 */
#pragma once
// A read-only stream over bytes the stream shares.

#include "ComObject.h"

#include <Platform/ComStream.h>

#include <memory>
#include <string>

namespace Platform::MailModel {

class ByteStream : public ComObject<IStream> {
public:
    explicit ByteStream(std::shared_ptr<const std::string> bytes);

    HRESULT Read(void* bytes, std::uint32_t count, std::uint32_t* read) override;
    HRESULT Write(const void* bytes, std::uint32_t count, std::uint32_t* written) override;
    HRESULT Seek(LARGE_INTEGER move, std::uint32_t origin, ULARGE_INTEGER* position) override;
    HRESULT SetSize(ULARGE_INTEGER size) override;
    HRESULT CopyTo(IStream* target, ULARGE_INTEGER count, ULARGE_INTEGER* read, ULARGE_INTEGER* written) override;
    HRESULT Commit(std::uint32_t flags) override;
    HRESULT Revert() override;
    HRESULT LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count, std::uint32_t lockType) override;
    HRESULT UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count, std::uint32_t lockType) override;
    HRESULT Stat(STATSTG* status, std::uint32_t flag) override;
    HRESULT Clone(IStream** copy) override;

private:
    bool Answers(REFIID iid) const override { return AnyOf(iid, {IID_IStream, IID_ISequentialStream}); }

    // Shared ownership keeps the string alive for as long as the stream lives, whoever else lets
    // go of it.
    std::shared_ptr<const std::string> m_Bytes;
    std::uint64_t m_Position = 0;
};

} // namespace Platform::MailModel
