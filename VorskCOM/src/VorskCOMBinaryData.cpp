/*
 * Gives scripts a byte buffer that they can fill and read as text, as byte arrays or as whole
 * files, through a dispatch table of named methods. Initialize must run first, since it attaches
 * the buffer that every transfer goes through; until then Buffer() throws E_UNEXPECTED. Reading
 * and writing have separate positions, counted in bytes or in two-byte characters. Text is cut at
 * its first zero unit on the way in and on the way out, and several text charsets are converted at
 * this boundary.
 */
#include <VorskCOM/VorskCOMBinaryData.h>

#include <VorskCOMHelper/VorskSafeArray.h>

#include <VorskCharset/VorskCharsetID.h>
#include <VorskCharset/VorskConvert.h>
#include <VorskFile/VorskCFile.h>
#include <VorskFile/VorskFileExceptions.h>
#include <VorskFile/VorskMemoryBuffer.h>
#include <VorskFile/VorskPath.h>

#include <Platform/Utf8.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace VorskCOM {

namespace BinaryDataDetail {

// Shared by all objects in the process, so two of them do not get the same number; atomic because
// they may run on different threads.
std::atomic<std::int32_t> g_TemporaryNameCounter{0};
// Milliseconds to wait after a failed attempt to open a file; SetLoadRetryPause changes it for all
// objects.
std::atomic<unsigned> g_LoadRetryPause{200};
constexpr int LOAD_ATTEMPTS = 6;
constexpr std::uint32_t FILE_PIECE = 32768;

// Takes the length from the BSTR itself, so zero units inside the text are kept; TextToZero cuts
// them off afterwards.
std::u16string Text(Platform::BSTR text)
{
    return std::u16string(text, Platform::SysStringLen(text));
}

// The text up to its first zero unit.
std::u16string TextToZero(Platform::BSTR text)
{
    std::u16string value = Text(text);
    const std::size_t zero = value.find(u'\0');
    if (zero != std::u16string::npos)
        value.resize(zero);
    return value;
}

// A path argument: null E_POINTER, empty E_INVALIDARG; UTF-8.
std::string PathArgument(Platform::BSTR path)
{
    CheckPointer(path);
    // The first unit is tested too, because a BSTR can have a length and still begin with a zero,
    // which would leave an empty path after the cut.
    CheckArgument(Platform::SysStringLen(path) > 0 && path[0] != 0);
    return Platform::NarrowToUtf8(TextToZero(path));
}

// The new string passes to the caller, who has to free it. An empty text still gives an allocated
// BSTR, not null.
Platform::BSTR NewText(const std::u16string& text)
{
    Platform::BSTR copy = Platform::SysAllocStringLen(text.data(), static_cast<std::uint32_t>(text.size()));
    if (copy == nullptr)
        throw Exception(Platform::E_OUTOFMEMORY, nullptr);
    return copy;
}

// Maps the script's charset argument to the converter's id. PutText and GetText accept 0 to 2 and
// handle 0 themselves, so from them only 1 and 2 arrive here.
Vorsk::CHARSET CharsetOf(std::int32_t charset)
{
    switch (charset) {
    case 1: return 1252;
    case 2: return 65001;
    default: return 0;
    }
}

} // namespace BinaryDataDetail

// The table is built once, on first use, and shared by all objects. The numbers are the dispatch
// ids that callers may have stored, so an existing method should keep its number and a new one
// take the next.
const DispatchTable& VorskCOMBinaryData::Table()
{
    static const DispatchTable table{
        DispatchMethod<&IVorskBinaryData::LoadFromFile>(u"LoadFromFile", 1),
        DispatchMethod<&IVorskBinaryData::SaveToFile>(u"SaveToFile", 2),
        DispatchMethod<&IVorskBinaryData::GetTemporaryFileName>(u"GetTemporaryFileName", 3),
        DispatchMethod<&IVorskBinaryData::GetSize>(u"GetSize", 4),
        DispatchMethod<&IVorskBinaryData::GetLength>(u"GetLength", 5),
        DispatchMethod<&IVorskBinaryData::SetReadPosition>(u"SetReadPosition", 6),
        DispatchMethod<&IVorskBinaryData::SetReadCharPosition>(u"SetReadCharPosition", 7),
        DispatchMethod<&IVorskBinaryData::SetWritePosition>(u"SetWritePosition", 8),
        DispatchMethod<&IVorskBinaryData::SetWriteCharPosition>(u"SetWriteCharPosition", 9),
        DispatchMethod<&IVorskBinaryData::PutUnicodeText>(u"PutUnicodeText", 10),
        DispatchMethod<&IVorskBinaryData::PutText>(u"PutText", 11),
        DispatchMethod<&IVorskBinaryData::GetUnicodeText>(u"GetUnicodeText", 12),
        DispatchMethod<&IVorskBinaryData::GetText>(u"GetText", 13),
        DispatchMethod<&IVorskBinaryData::PutBytes>(u"PutBytes", 14),
        DispatchMethod<&IVorskBinaryData::GetBytes>(u"GetBytes", 15),
    };
    return table;
}

void VorskCOMBinaryData::SetLoadRetryPause(unsigned milliseconds) noexcept
{
    BinaryDataDetail::g_LoadRetryPause = milliseconds;
}

// Without a buffer the object makes its own in memory and keeps it in m_OwnBuffer. The folder gets
// a closing slash, so that "/tmp" becomes "/tmp/" and a file name can simply be appended; an empty
// folder stays empty, which GetTemporaryFileName takes as not set.
void VorskCOMBinaryData::Initialize(Vorsk::BinaryStreamBuf* buffer, const std::string& temporaryFolder)
{
    std::lock_guard<std::recursive_mutex> lock(ObjectLock());
    if (buffer == nullptr) {
        m_OwnBuffer = new VorskFile::MemoryBuffer(1024);
        buffer = m_OwnBuffer.Get();
    }
    m_Buffer = buffer;
    m_TemporaryFolder = temporaryFolder;
    if (!m_TemporaryFolder.empty() && m_TemporaryFolder.back() != '/' && m_TemporaryFolder.back() != '\\')
        m_TemporaryFolder.push_back('/');
}

Vorsk::BinaryStreamBuf& VorskCOMBinaryData::Buffer() const
{
    if (m_Buffer == nullptr)
        throw Exception(Platform::E_UNEXPECTED, nullptr);
    return *m_Buffer;
}

// Replaces the buffer's content with the file's. The buffer is cleared before the file is opened,
// so a failed load leaves it empty and not with its old content.
Platform::HRESULT VorskCOMBinaryData::LoadFromFile(Platform::BSTR path)
{
    return Guard([&] {
        const std::string name = BinaryDataDetail::PathArgument(path);
        Vorsk::BinaryStreamBuf& buffer = Buffer();
        buffer.Clear();
        VorskFile::CFileT<unsigned int> file(name);
        // Only opening is retried, for example while another process still holds the file. The
        // pause follows each failed attempt, the last one included: with the default of 200 ms,
        // six failures take about 1200 ms before the error is reported.
        for (int attempt = 1;; ++attempt) {
            try {
                file.Open(VorskFile::CFileBase::MODE_READ);
                break;
            } catch (const VorskFile::FileException& error) {
                std::this_thread::sleep_for(std::chrono::milliseconds(BinaryDataDetail::g_LoadRetryPause.load()));
                if (attempt == BinaryDataDetail::LOAD_ATTEMPTS)
                    return ReportError(error.What(), Platform::E_FAIL);
            }
        }
        std::string piece(BinaryDataDetail::FILE_PIECE, '\0');
        // Copies until a read gives nothing. If each read fills the piece, a file of 70000 bytes
        // goes over as 32768, 32768 and 4464.
        for (;;) {
            const std::uint32_t read = file.Read(piece.data(), 1, BinaryDataDetail::FILE_PIECE, false);
            if (read == 0)
                break;
            buffer.Put(piece.data(), read);
        }
        file.Close();
        return Platform::S_OK;
    });
}

// Writes from the current read position to the end and moves that position along. To save the
// whole content, or to save twice, set the read position to 0 first.
Platform::HRESULT VorskCOMBinaryData::SaveToFile(Platform::BSTR path)
{
    return Guard([&] {
        const std::string name = BinaryDataDetail::PathArgument(path);
        Vorsk::BinaryStreamBuf& buffer = Buffer();
        try {
            VorskFile::CFileT<unsigned int> file(name);
            file.Open(VorskFile::CFileBase::MODE_CREATE);
            std::string piece(BinaryDataDetail::FILE_PIECE, '\0');
            for (;;) {
                const std::uint32_t taken = buffer.Get(piece.data(), BinaryDataDetail::FILE_PIECE);
                if (taken == 0)
                    break;
                file.Write(piece.data(), 1, taken);
            }
            file.Close();
        } catch (const Vorsk::BaseException& error) {
            return ReportError(error.What(), Platform::E_FAIL);
        }
        return Platform::S_OK;
    });
}

// Finds a name that does not exist yet; the file itself is not created here. With the folder
// "/tmp/", the extension "txt" and a counter at 0, the result is "/tmp/VorskBinaryData-1.txt".
Platform::HRESULT VorskCOMBinaryData::GetTemporaryFileName(Platform::BSTR extension, Platform::BSTR* path)
{
    return Guard([&] {
        CheckArgument(extension != nullptr && path != nullptr);
        if (m_TemporaryFolder.empty())
            return Platform::E_FAIL;
        std::string suffix = Platform::NarrowToUtf8(BinaryDataDetail::TextToZero(extension));
        // Both "txt" and ".txt" are accepted; an empty extension adds no dot.
        if (!suffix.empty() && suffix[0] != '.')
            suffix.insert(suffix.begin(), '.');
        std::string candidate;
        // The counter starts anew with each process, so names left over from an earlier run are
        // skipped by testing the disk.
        do {
            const std::int32_t number = ++BinaryDataDetail::g_TemporaryNameCounter;
            candidate = m_TemporaryFolder + "VorskBinaryData-" + std::to_string(number) + suffix;
        } while (VorskFile::PathT<char>(candidate).Exists());
        *path = BinaryDataDetail::NewText(Platform::WidenUtf8(candidate));
        return Platform::S_OK;
    });
}

Platform::HRESULT VorskCOMBinaryData::GetSize(std::int32_t* size)
{
    return Guard([&] {
        CheckArgument(size != nullptr);
        *size = static_cast<std::int32_t>(Buffer().Size());
        return Platform::S_OK;
    });
}

// Counts two-byte units, not bytes; an odd last byte is not counted, so 7 bytes give 3.
Platform::HRESULT VorskCOMBinaryData::GetLength(std::int32_t* length)
{
    return Guard([&] {
        CheckArgument(length != nullptr);
        *length = static_cast<std::int32_t>(Buffer().Size() / 2);
        return Platform::S_OK;
    });
}

Platform::HRESULT VorskCOMBinaryData::SetReadPosition(std::int32_t offset)
{
    return Guard([&] {
        Buffer().SeekG(static_cast<std::uint32_t>(offset));
        return Platform::S_OK;
    });
}

// A unit takes two bytes, so character 5 is byte 10. Use this for content written by
// PutUnicodeText.
Platform::HRESULT VorskCOMBinaryData::SetReadCharPosition(std::int32_t offset)
{
    return SetReadPosition(offset * 2);
}

Platform::HRESULT VorskCOMBinaryData::SetWritePosition(std::int32_t offset)
{
    return Guard([&] {
        Buffer().SeekP(static_cast<std::uint32_t>(offset));
        return Platform::S_OK;
    });
}

Platform::HRESULT VorskCOMBinaryData::SetWriteCharPosition(std::int32_t offset)
{
    return SetWritePosition(offset * 2);
}

Platform::HRESULT VorskCOMBinaryData::PutUnicodeText(Platform::BSTR text)
{
    return Guard([&] {
        CheckArgument(text != nullptr);
        const std::u16string value = BinaryDataDetail::TextToZero(text);
        std::string bytes;
        bytes.reserve(value.size() * 2);
        // The low byte is stored first whatever the byte order of the machine: U+20AC becomes AC
        // 20. No closing zero is written.
        for (char16_t unit : value) {
            bytes.push_back(static_cast<char>(unit & 0xFF));
            bytes.push_back(static_cast<char>(unit >> 8));
        }
        if (!bytes.empty())
            Buffer().Put(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        return Platform::S_OK;
    });
}

// Charset 0 copies without conversion, 1 and 2 go through the converter. An empty text succeeds
// before the buffer is even looked up.
Platform::HRESULT VorskCOMBinaryData::PutText(Platform::BSTR text, std::int32_t charset)
{
    return Guard([&] {
        CheckArgument(text != nullptr && charset >= 0 && charset <= 2);
        const std::u16string value = BinaryDataDetail::TextToZero(text);
        if (value.empty())
            return Platform::S_OK;
        std::string bytes;
        if (charset == 0) {
            // Only the low byte survives: U+0041 becomes 41, but U+20AC becomes AC and cannot be
            // restored by GetText.
            for (char16_t unit : value)
                bytes.push_back(static_cast<char>(unit & 0xFF));
        } else {
            VorskCharset::Conv::Convert(1201, BinaryDataDetail::CharsetOf(charset), value, bytes);
        }
        Vorsk::BinaryStreamBuf& buffer = Buffer();
        if (!bytes.empty())
            buffer.Put(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        return Platform::S_OK;
    });
}

// The count is in characters, so twice as many bytes are requested. The result can be shorter, as
// it ends before the first zero unit.
Platform::HRESULT VorskCOMBinaryData::GetUnicodeText(std::int32_t count, Platform::BSTR* text)
{
    return Guard([&] {
        CheckArgument(count >= 1 && text != nullptr);
        std::u16string value;
        Buffer().Copy(value, static_cast<std::uint32_t>(count) * 2);
        const std::size_t zero = value.find(u'\0');
        if (zero != std::u16string::npos)
            value.resize(zero);
        *text = BinaryDataDetail::NewText(value);
        return Platform::S_OK;
    });
}

// Here the count is in stored bytes, not characters, so a charset with several bytes per character
// can give fewer characters than the count.
Platform::HRESULT VorskCOMBinaryData::GetText(std::int32_t count, std::int32_t charset, Platform::BSTR* text)
{
    return Guard([&] {
        CheckArgument(count >= 1 && text != nullptr);
        std::string bytes;
        Buffer().Copy(bytes, static_cast<std::uint32_t>(count));
        CheckArgument(charset >= 0 && charset <= 2);
        std::u16string value;
        if (charset == 0) {
            // The step through unsigned char prevents sign extension: byte E9 has to become 00E9,
            // not FFE9.
            for (char byte : bytes)
                value.push_back(static_cast<char16_t>(static_cast<unsigned char>(byte)));
        } else {
            VorskCharset::Conv::Convert(BinaryDataDetail::CharsetOf(charset), 1201, bytes, value);
        }
        const std::size_t zero = value.find(u'\0');
        if (zero != std::u16string::npos)
            value.resize(zero);
        *text = BinaryDataDetail::NewText(value);
        return Platform::S_OK;
    });
}

// A value that is not an array is ignored with S_OK, and an array that cannot be converted to
// bytes gives E_INVALIDARG. An empty array writes nothing.
Platform::HRESULT VorskCOMBinaryData::PutBytes(Platform::VARIANT bytes)
{
    return Guard([&] {
        const Platform::VARIANT* value = &bytes;
        // A script variable can arrive as a reference to another VARIANT; one such level is
        // unwrapped before the type is tested.
        if (value->vt == (Platform::VT_BYREF | Platform::VT_VARIANT) && value->pvarVal != nullptr)
            value = value->pvarVal;
        Platform::SAFEARRAY* array = nullptr;
        if ((value->vt & Platform::VT_ARRAY) == 0)
            return Platform::S_OK;
        // With VT_BYREF the VARIANT holds the address of the array pointer, so it takes one more
        // step to reach the array.
        array = (value->vt & Platform::VT_BYREF) != 0 ? *value->pparray : value->parray;
        Vorsk::FastVector<std::uint8_t> collected;
        try {
            BYTESafeArray::ConvertToVector(array, collected);
        } catch (const BaseSafeArray::SafeArrayException&) {
            return Platform::E_INVALIDARG;
        }
        Vorsk::BinaryStreamBuf& buffer = Buffer();
        if (!collected.empty())
            buffer.Put(collected.begin(), static_cast<std::uint32_t>(collected.size()));
        return Platform::S_OK;
    });
}

Platform::HRESULT VorskCOMBinaryData::GetBytes(std::int32_t count, Platform::VARIANT* bytes)
{
    return Guard([&] {
        CheckArgument(count >= 0 && bytes != nullptr);
        Vorsk::FastVector<std::uint8_t> taken;
        if (count > 0) {
            taken.resize(static_cast<std::size_t>(count));
            // Shrinks the vector to what was really read: a count of 100 with 30 bytes left gives
            // an array of 30. A count of 0 gives an empty array.
            taken.resize(Buffer().Get(taken.begin(), static_cast<std::uint32_t>(count)));
        }
        BYTESafeArray array(taken);
        bytes->vt = Platform::VT_ARRAY | Platform::VT_VARIANT;
        // The caller's VARIANT keeps the array after the local wrapper is gone, so the wrapper has
        // to give it up here.
        bytes->parray = array.GetSafeArrayAndRelease();
        return Platform::S_OK;
    });
}

// A failed creation is reported by an empty pointer, which the caller has to test.
Vorsk::SmartPtr<IVorskBinaryData> CreateBinaryData(Vorsk::BinaryStreamBuf* buffer, const std::string& temporaryFolder)
{
    VorskCOMBinaryData* object = nullptr;
    if (Platform::FAILED(VorskCOMBinaryData::CreateInstance(&object)))
        return {};
    object->Initialize(buffer, temporaryFolder);
    return Vorsk::SmartPtr<IVorskBinaryData>(object, false);
}

} // namespace VorskCOM
