/*
 * Runs document conversions in another process: it serialises the configuration, priority and
 * documents into binary streams, calls the host through m_Host, and turns the answers back into
 * document changes or exceptions. Both constructors obtain the host and then call Initialize, so
 * an object that exists has a host of the right build. Convert works through the disk buffers in
 * m_Buffers, which are reused from call to call, while Stop, UseNewConfig and Priority keep off
 * them so that they can run beside a conversion.
 */
#include <COMConverter/COMConverterCallInterface.h>

#include "ConverterHostProxy.h"
#include "FailureRecords.h"

#include <COMConverter/IZorvoIndexerConverter.h>
#include <WemboConverter/WemboConverterMessageIds.h>
#include <WemboConverterLib/WemboConverterLibMessageIds.h>

#include <Converter/ConvertersConfig.h>

#include <Tolvan/Document.h>

#include <VorskCOM/VorskBinaryStreamObject.h>
#include <VorskCOM/VorskCOMLog.h>
#include <VorskCOMHelper/VorskCOMExceptions.h>

#include <VorskCompression/VorskCompressedBuffer.h>
#include <VorskCompression/VorskZLib.h>
#include <VorskFile/VorskDiskBuffer.h>
#include <VorskFile/VorskMemoryBuffer.h>

#include <VorskCore/VorskLogCallInterface.h>
#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskMessageInfo.h>
#include <VorskBase/VorskString.h>

#include <Platform/Accounts.h>
#include <Platform/ComResult.h>

VORSK_DEFINE_EXCEPTION(Vorsk::CallInterfaceException)
VORSK_DEFINE_EXCEPTION(Vorsk::RemoteHostIsDown)
VORSK_DEFINE_EXCEPTION(Tolvan::InvalidBuildForRemoteConverter)
VORSK_DEFINE_EXCEPTION(Tolvan::COMConverterCallInterface::UnhandledRemoteException)

namespace Tolvan {

namespace {

// The host could not be asked for: only this machine serves.
constexpr Platform::HRESULT ERROR_NOT_SUPPORTED_RESULT = static_cast<Platform::HRESULT>(0x80070032);
// Results with bit 16 set come from a facility whose number is odd: the
// remote procedure calls and Win32 errors of a lost host or connection.
constexpr std::uint32_t HOST_DOWN_BIT = 0x00010000;

bool IsThisMachine(const std::u16string& host)
{
    const std::u16string name = Vorsk::ToLower(host);
    return name.empty() || name == u"127.0.0.1" || name == u"::1" || Platform::IsLocalMachine(name);
}

// Throws for a failed result of a call: the host is down, or the call
// failed otherwise.
void ThrowCallFailure(Platform::HRESULT result)
{
    // 0x80010108 has the bit set and becomes RemoteHostIsDown, whereas E_FAIL (0x80004005) and
    // E_UNEXPECTED (0x8000FFFF) do not and keep their code in a VorskCOM::Exception.
    if ((static_cast<std::uint32_t>(result) & HOST_DOWN_BIT) != 0)
        throw Vorsk::RemoteHostIsDown();
    throw VorskCOM::Exception(result, nullptr);
}

} // namespace

struct COMConverterCallInterface::Buffers {
    explicit Buffers(const std::string& folder)
        : outgoing(folder, 4096, 0x8000), compressing(&outgoing, &zlib, 0x10000), incoming(folder, 4096, 0x8000),
          decompressing(&incoming, &zlib, 0x10000)
    {
    }

    // Both disk buffers empty, the compressed streams abandoned.
    void Clear()
    {
        compressing.SetBuffer(&outgoing);
        outgoing.Clear();
        incoming.Clear();
        decompressing.SetBuffer(&incoming);
    }

    // Declared first because both compressed buffers take its address: members are built in this
    // order and destroyed in reverse, so it outlives them.
    VorskCompression::ZLib zlib{1, 8, 15};
    VorskFile::DiskBuffer outgoing;
    VorskCompression::OCompressedBuffer compressing;
    VorskFile::DiskBuffer incoming;
    VorskCompression::ICompressedBuffer decompressing;
};

COMConverterCallInterface::COMConverterCallInterface(const std::u16string& hostName, const ConvertersConfig& config,
                                                     VorskThread::ThreadPriority::Priority priority)
    : m_Buffers(std::make_unique<Buffers>(Document::GetTemporaryPath())), m_HostName(hostName)
{
    // Checked before anything is started, so a refused name leaves no process behind.
    if (!IsThisMachine(hostName)) {
        VorskCOM::Exception refused(ERROR_NOT_SUPPORTED_RESULT, nullptr);
        refused.SetWhat(u"remote converter hosts are not supported: ");
        throw refused;
    }
    const Vorsk::SmartPtr<ConverterHostProxy> proxy = ConverterHostProxy::Start();
    m_HostProcessID = proxy->ProcessID();
    // m_Host takes its own reference, since the local proxy goes at the end of the constructor. If
    // Initialize throws, the destructor does not run but the finished members are still destroyed,
    // which releases this reference.
    m_Host = Vorsk::SmartPtr<IZorvoIndexerConverter>(proxy.Get());
    Initialize(config, priority);
}

COMConverterCallInterface::COMConverterCallInterface(const std::u16string& hostName,
                                                     const Vorsk::SmartPtr<IZorvoIndexerConverter>& host,
                                                     const ConvertersConfig& config,
                                                     VorskThread::ThreadPriority::Priority priority)
    : m_Host(host), m_Buffers(std::make_unique<Buffers>(Document::GetTemporaryPath())), m_HostName(hostName)
{
    if (m_Host.IsNull())
        throw VorskCOM::Exception(Platform::E_POINTER, nullptr);
    Initialize(config, priority);
}

// Defaulted here and not in the header, because unique_ptr needs the complete Buffers type to
// delete it.
COMConverterCallInterface::~COMConverterCallInterface() = default;

void COMConverterCallInterface::Initialize(const ConvertersConfig& config,
                                           VorskThread::ThreadPriority::Priority priority)
{
    VorskFile::MemoryBuffer buffer(4096);
    Vorsk::BinaryStream stream(buffer);
    // The host reads the same two items in the same order, the priority as a 32-bit integer, so a
    // change here needs the same change in CZorvoIndexerConverter::Initialize.
    stream << config << static_cast<std::int32_t>(priority);
    std::uint32_t build = 0;
    const Platform::HRESULT result = m_Host->Initialize(VorskCOM::CreateBinaryStream(&stream).Get(), &build);
    // Does not go through ThrowCallFailure, so a failed initialisation keeps its result code and
    // is not reported as RemoteHostIsDown.
    if (Platform::FAILED(result))
        throw VorskCOM::Exception(result, nullptr);
    // Because build starts at 0, a host that reports success but leaves it unset is refused just
    // like one that answers 1084.
    if (build != BUILD_NUMBER)
        throw InvalidBuildForRemoteConverter(VORSK_MESSAGE(ConverterMessages::MODULE,
                                                           ConverterMessages::INVALID_BUILD_FOR_REMOTE_CONVERTER,
                                                           std::to_string(build), m_HostName,
                                                           std::to_string(BUILD_NUMBER)));
}

void COMConverterCallInterface::Convert(Vorsk::SmartPtr<Document>& document,
                                        const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& entry)
{
    Buffers& buffers = *m_Buffers;
    // Every way out leaves both buffers empty for the next call.
    struct Emptied {
        ~Emptied() { buffers.Clear(); }
        Buffers& buffers;
    } emptied{buffers};

    {
        Vorsk::BinaryStream writer(buffers.compressing);
        writer << *document;
        // Ends the zlib stream, so that the part still held by the compressor reaches the outgoing
        // buffer before the host reads it.
        buffers.compressing.EndRun();
    }
    const Vorsk::SmartPtr<VorskCOM::IVorskLogEntryCallInterface> logEntry = VorskCOM::MakeCOMLogEntry(entry);
    std::int32_t state = -1;
    Platform::HRESULT result = Platform::S_OK;
    {
        Vorsk::BinaryStream outgoing(buffers.outgoing);
        Vorsk::BinaryStream incoming(buffers.incoming);
        const Vorsk::SmartPtr<VorskCOM::IVorskBinaryStream> documentStream = VorskCOM::CreateBinaryStream(&outgoing);
        const Vorsk::SmartPtr<VorskCOM::IVorskBinaryStream> resultStream = VorskCOM::CreateBinaryStream(&incoming);
        result = m_Host->Convert(documentStream.Get(), resultStream.Get(), logEntry.Get(), &state);
    }
    // Set before the result is looked at, so the document carries the host's state even when an
    // exception follows. It becomes -1 when the host never wrote one.
    document->State(static_cast<Document::StateType>(state));

    if (result == Platform::S_OK || result == Platform::S_FALSE) {
        // The converted document (state 0, or 3 with attachments); a host
        // answering S_FALSE sends none and the document keeps its state.
        if (result == Platform::S_OK && buffers.incoming.Size() != 0) {
            // The host has just written this buffer, so reading must go back to its start.
            buffers.incoming.SeekG(0);
            buffers.decompressing.SetBuffer(&buffers.incoming);
            Vorsk::BinaryStream reader(buffers.decompressing);
            document->StreamOutConvertedDocument(reader);
        }
        return;
    }
    // E_ABORT is itself a failed result, so it has to be handled before the general test below;
    // otherwise the failure record in the incoming buffer would be lost.
    if (result == Platform::E_ABORT) {
        ThrowStreamedException(document->URI());
        return;
    }
    if (Platform::FAILED(result))
        ThrowCallFailure(result);
}

void COMConverterCallInterface::ThrowStreamedException(const std::u16string& uri)
{
    Vorsk::BinaryStreamBuf& incoming = m_Buffers->incoming;
    incoming.SeekG(0);
    Vorsk::BinaryStream reader(incoming);
    const FailureRecords::Failure failure = FailureRecords::Read(reader);
    m_Buffers->Clear();
    // FAILURE_UNEXPECTED is handled separately below because its message also needs the host name
    // and the document's URI, which are not part of the record.
    FailureRecords::ThrowConversionFailure(failure.code, failure.text);
    if (failure.code == FAILURE_UNEXPECTED)
        throw UnhandledRemoteException(VORSK_MESSAGE(COMConverterMessages::MODULE,
                                                     COMConverterMessages::UNHANDLED_REMOTE_EXCEPTION, failure.text,
                                                     m_HostName, uri));
}

void COMConverterCallInterface::Stop() const
{
    // Uses only m_Host and none of Convert's buffers, because it can be called while Convert is
    // waiting for the host on another thread.
    const Platform::HRESULT result = m_Host->Stop();
    if (Platform::FAILED(result))
        ThrowCallFailure(result);
}

void COMConverterCallInterface::UseNewConfig(const ConvertersConfig& config)
{
    // A buffer of its own, since m_Buffers may be in use by a running Convert.
    VorskFile::MemoryBuffer buffer(4096);
    Vorsk::BinaryStream stream(buffer);
    stream << config;
    const Platform::HRESULT result = m_Host->UseNewConfig(VorskCOM::CreateBinaryStream(&stream).Get());
    if (Platform::FAILED(result))
        ThrowCallFailure(result);
}

void COMConverterCallInterface::Priority(VorskThread::ThreadPriority::Priority priority)
{
    VorskFile::MemoryBuffer buffer(4096);
    Vorsk::BinaryStream stream(buffer);
    stream << static_cast<std::int32_t>(priority);
    const Platform::HRESULT result = m_Host->Priority(VorskCOM::CreateBinaryStream(&stream).Get());
    if (Platform::FAILED(result))
        ThrowCallFailure(result);
}

void COMConverterCallInterface::SetTemporaryPath(const std::string& path)
{
    // Applies to the whole process. Clients read the path once, when their buffers are built, so a
    // later change reaches only the buffers of new clients.
    Document::SetTemporaryPath(path);
}

std::int32_t COMConverterCallInterface::HostProcessID() const noexcept
{
    return m_HostProcessID;
}

void COMConverterCallInterface::UseHostProgram(const std::string& hostProgram, const std::string& conversionModule)
{
    ConverterHostProcess::UseProgram(hostProgram, conversionModule);
}

} // namespace Tolvan
