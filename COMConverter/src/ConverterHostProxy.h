#pragma once
// The client's end of a converter host: an IZorvoIndexerConverter whose
// calls go over the host's pipe (ConverterHostProtocol.h) to the host
// object in the host process, in place of the platform's marshalling
// proxy. Streams cross by value (the [in] streams' bytes are sent, the
// bytes the host wrote into the result stream are put into it); the log
// entry of a Convert crosses by reference: the host's operations on it are
// applied to the caller's entry as they come, and the entries the host logs
// beside it reach that entry's log.
//
// Results of the transport: a host that cannot be reached answers
// 0x800706BA (RPC_S_SERVER_UNAVAILABLE), a connection that breaks during a
// call 0x800706BE (RPC_S_CALL_FAILED); after a break every call answers
// 0x800706BA. Convert and Initialize hold the call connection, the other
// methods the control connection; each connection serves one call at a
// time.

#include <COMConverter/IZorvoIndexerConverter.h>

#include "ConverterHostProcess.h"

#include <VorskCOMHelper/VorskCOMObject.h>

#include <VorskBase/VorskSmartPtr.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace VorskWindows {
class ClientNamedPipe;
}

namespace Tolvan {

class ConverterHostProxy final : public VorskCOM::LightObject<ConverterHostProxy, IZorvoIndexerConverter> {
public:
    // Starts a host and opens both connections (waiting at most 30 s for
    // its pipe). VorskCOM::Exception when the host cannot be started
    // (CO_E_SERVER_EXEC_FAILURE) or reached (RPC_S_SERVER_UNAVAILABLE).
    static Vorsk::SmartPtr<ConverterHostProxy> Start();

    std::int32_t ProcessID() const noexcept { return m_Process->ProcessID(); }

    Platform::HRESULT Initialize(VorskCOM::IVorskBinaryStream* initialisation, std::uint32_t* build) override;
    Platform::HRESULT Convert(VorskCOM::IVorskBinaryStream* document, VorskCOM::IVorskBinaryStream* result,
                              VorskCOM::IVorskLogEntryCallInterface* entry, std::int32_t* state) override;
    Platform::HRESULT Stop() override;
    Platform::HRESULT UseNewConfig(VorskCOM::IVorskBinaryStream* configuration) override;
    Platform::HRESULT Priority(VorskCOM::IVorskBinaryStream* priority) override;

private:
    friend class VorskCOM::LightObject<ConverterHostProxy, IZorvoIndexerConverter>;
    struct Connection;
    class CallSession;

    explicit ConverterHostProxy(std::unique_ptr<ConverterHostProcess> process);
    ~ConverterHostProxy();

    // Sends a control request (its stream's bytes, or none) and reads the
    // result.
    Platform::HRESULT Control(std::uint32_t code, VorskCOM::IVorskBinaryStream* stream);

    std::unique_ptr<ConverterHostProcess> m_Process;
    std::unique_ptr<Connection> m_Call;
    std::unique_ptr<Connection> m_Control;
};

} // namespace Tolvan
