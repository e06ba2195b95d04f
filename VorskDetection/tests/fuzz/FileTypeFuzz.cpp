// Feeds arbitrary bytes to GetType, through a seekable memory buffer and
// through a buffer that cannot seek; both must give the same type and leave
// the bytes to be read again.

#include <VorskDetection/VorskFileDetection.h>

#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskFile/VorskMemoryBuffer.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using VorskDetection::FileDetection;
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    VorskFile::MemoryBuffer seekable(data, static_cast<std::uint32_t>(size), 4096);
    const FileDetection::FileInfo info = FileDetection::GetType(seekable);
    Check(info.type != VorskDetection::DOC_TEXT_WITH_MARK);
    Check(FileDetection::GetFileInfo(info.type).type == info.type);
    std::string again;
    seekable.Copy(again, static_cast<std::uint32_t>(size));
    Check(again == bytes);

    Vorsk::ByteStreamBuf plain(bytes);
    const FileDetection::FileInfo plainInfo = FileDetection::GetType(plain);
    // A compound document is read only through a seekable buffer.
    Check(plainInfo.type == info.type || plainInfo.type == VorskDetection::DOC_OLE_UNKNOWN);
    std::string back;
    plain.Copy(back, static_cast<std::uint32_t>(size));
    Check(back == bytes);
    return 0;
}
