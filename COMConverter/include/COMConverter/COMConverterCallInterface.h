#pragma once
// COMConverterCallInterface: the indexer's converter that runs the whole
// conversion step in a converter host process (KytoConverterHost), for a
// converting channel whose host name is not "localhost".
//
// Building it starts a host of its own and hands it the global conversion
// configuration and the conversion priority; each Convert then sends the
// document (one zlib stream) and takes back the converted document, whose
// state, record, stored copy, fields and attachments replace the
// document's; the converter's changes to the document's log entry (fields,
// severity, progress, entries logged beside it) reach the caller's entry
// while the conversion runs. A conversion failure in the host is rebuilt
// here as the same CNVException class with the host's text (the document's
// state as the host left it); a failure the host did not expect is
// UnhandledRemoteException, naming the failure, the host and the document.
// A host that cannot be reached, or that went away during the call, gives
// Vorsk::RemoteHostIsDown: the client is not used again, its owner builds a
// new one (a new host) later. Other failures of the call itself give
// VorskCOM::Exception with its result code.
//
// Hosts: an empty host name or a name of this machine (its computer name,
// "localhost", ".", "127.0.0.1", "::1", in any letter case) starts the
// program "KytoConverterHost" beside this library, which serves its one
// client on a pipe of its own; it runs under the converter account when
// this process is root, never as root. Any other name fails at
// construction with VorskCOM::Exception 0x80070032 ("remote converter hosts
// are not supported"). The host ends when its client goes.
//
// Concurrency: Convert is called by one thread at a time (the channel's);
// Stop, UseNewConfig and Priority may come from other threads while a
// Convert runs, and reach the running conversion (Stop returns once it has
// stopped).

#include <COMConverter/COMConverterExceptions.h>
#include <COMConverter/COMConverterExport.h>

#include <Converter/ConverterCallInterface.h>

#include <VorskBase/VorskSmartPtr.h>
#include <VorskThread/VorskThread.h>

#include <cstdint>
#include <memory>
#include <string>

namespace Tolvan {

struct IZorvoIndexerConverter;

class COMCONVERTER_EXPORT COMConverterCallInterface : public ConverterCallInterface {
public:
    // A failure the host did not expect (any exception outside the
    // conversion errors): message 0 of the "COMConverter" catalogue.
    VORSK_DECLARE_EXCEPTION(UnhandledRemoteException, CNVException);

    // The build number the host must answer.
    static constexpr std::uint32_t BUILD_NUMBER = 1085;

    // Starts a host for `hostName` and initialises it with `config` and
    // `priority`. VorskCOM::Exception when the host cannot be started,
    // reached or initialised; InvalidBuildForRemoteConverter when it
    // answers another build.
    COMConverterCallInterface(const std::u16string& hostName, const ConvertersConfig& config,
                              VorskThread::ThreadPriority::Priority priority);
    // The same over a host object given by the caller (another transport,
    // or tests); `hostName` only names it in texts.
    COMConverterCallInterface(const std::u16string& hostName, const Vorsk::SmartPtr<IZorvoIndexerConverter>& host,
                              const ConvertersConfig& config, VorskThread::ThreadPriority::Priority priority);
    // Releases the host object (a started host then ends).
    ~COMConverterCallInterface() override;

    COMConverterCallInterface(const COMConverterCallInterface&) = delete;
    COMConverterCallInterface& operator=(const COMConverterCallInterface&) = delete;

    void Convert(Vorsk::SmartPtr<Document>& document,
                 const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& entry) override;
    void Stop() const override;
    void UseNewConfig(const ConvertersConfig& config) override;
    void Priority(VorskThread::ThreadPriority::Priority priority) override;

    // The documents' process-wide temporary folder, where the client's
    // buffers spill.
    static void SetTemporaryPath(const std::string& path);

    // The process id of the host this client started (0 for a host object
    // given to the constructor).
    std::int32_t HostProcessID() const noexcept;

    // Tests and tools: the host program clients start from now on, in
    // place of "KytoConverterHost" beside this library, and the conversion
    // module program the hosts start (empty: their default).
    static void UseHostProgram(const std::string& hostProgram, const std::string& conversionModule = std::string());

private:
    struct Buffers;

    // Reads the failure record (code, text) at the start of the incoming
    // buffer and throws its exception; returns for a code it does not know.
    void ThrowStreamedException(const std::u16string& uri);
    void Initialize(const ConvertersConfig& config, VorskThread::ThreadPriority::Priority priority);

    Vorsk::SmartPtr<IZorvoIndexerConverter> m_Host;
    std::unique_ptr<Buffers> m_Buffers;
    std::u16string m_HostName;
    std::int32_t m_HostProcessID = 0;
};

using COMConverterCallInterfacePtr = Vorsk::SmartPtr<COMConverterCallInterface>;

} // namespace Tolvan
