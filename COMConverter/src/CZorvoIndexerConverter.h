#pragma once
// CZorvoIndexerConverter: the converter host's object (IZorvoIndexerConverter.h
// gives its interface, streams and results). It holds one Tolvan::Converter,
// made by Initialize, and converts the client's documents with it.
//
// Free-threaded: Convert runs on one call thread at a time (each client
// owns its object), while Stop, UseNewConfig and Priority may arrive on
// other threads during it and go straight to the converter; Priority also
// moves the thread of a Convert under way to the new priority. No call
// holds the object lock while it converts.

#include <COMConverter/COMConverterExport.h>
#include <COMConverter/IZorvoIndexerConverter.h>

#include <Converter/ConverterCallInterface.h>

#include <VorskCOMHelper/VorskCOMObject.h>

#include <VorskThread/VorskThread.h>

#include <VorskBase/VorskSmartPtr.h>

#include <atomic>
#include <mutex>
#include <optional>

namespace Tolvan {

class COMCONVERTER_EXPORT CZorvoIndexerConverter
    : public VorskCOM::Object<CZorvoIndexerConverter, ZorvoIndexerConverter, IZorvoIndexerConverter> {
public:
    // The build number Initialize answers.
    static constexpr std::uint32_t BUILD_NUMBER = 1085;

    CZorvoIndexerConverter();
    ~CZorvoIndexerConverter();

    Platform::HRESULT Initialize(VorskCOM::IVorskBinaryStream* initialisation, std::uint32_t* build) override;
    Platform::HRESULT Convert(VorskCOM::IVorskBinaryStream* document, VorskCOM::IVorskBinaryStream* result,
                              VorskCOM::IVorskLogEntryCallInterface* entry, std::int32_t* state) override;
    Platform::HRESULT Stop() override;
    Platform::HRESULT UseNewConfig(VorskCOM::IVorskBinaryStream* configuration) override;
    Platform::HRESULT Priority(VorskCOM::IVorskBinaryStream* priority) override;

private:
    struct Transfer;

    Vorsk::SmartPtr<ConverterCallInterface> CurrentConverter();
    // Sets the priority of the thread running Convert, when one runs.
    void ApplyToRunningConvert(VorskThread::ThreadPriority::Priority priority);

    std::mutex m_StateLock;
    Vorsk::SmartPtr<ConverterCallInterface> m_Converter;
    std::optional<VorskThread::ThreadId> m_ConvertingThread;
    std::atomic<std::int32_t> m_Priority{VorskThread::ThreadPriority::NORMAL};
    // Convert's own: the transfer buffer and the compressed streams over it.
    std::unique_ptr<Transfer> m_Transfer;
};

} // namespace Tolvan
