#pragma once
// Progress reports across COM, both ways.
//
// CVorskProgressCall ("VorskCOM.VorskProgressCall") forwards Start, Status
// and Finish to a library sink it neither owns nor counts: a null text
// answers E_POINTER, no sink S_FALSE, and the sink's exceptions end in the
// method guard (a VorskCOM::Exception its code, anything else
// E_UNEXPECTED). ProgressCallInterface is the library sink over such an
// object: every answer but S_OK, S_FALSE included, throws VorskCOM::Exception
// with that code. Numbers and texts pass unchanged; no lock is taken.

#include <VorskCOM/VorskCOMExport.h>
#include <VorskCOM/VorskCOMInterfaces.h>

#include <VorskCOMHelper/VorskCOMObject.h>

#include <VorskBase/VorskProgressCallInterface.h>
#include <VorskBase/VorskSmartPtr.h>

namespace VorskCOM {

class VORSKCOM_EXPORT CVorskProgressCall : public Object<CVorskProgressCall, VorskProgressCall, IVorskProgressCall> {
public:
    Platform::HRESULT Start(std::int32_t value, Platform::BSTR text) override;
    Platform::HRESULT Status(std::int32_t value, Platform::BSTR text, std::uint32_t first,
                             std::uint32_t second) override;
    Platform::HRESULT Finish(std::int32_t value, Platform::BSTR text) override;

    void SetProgressCall(Vorsk::ProgressCallInterface* sink) noexcept { m_Sink.store(sink); }

private:
    template <class Body>
    Platform::HRESULT Forward(Platform::BSTR text, Body&& body);

    std::atomic<Vorsk::ProgressCallInterface*> m_Sink{nullptr};
};

// A new progress object over `sink` (which must outlive its use), with a
// reference for the caller.
VORSKCOM_EXPORT Vorsk::SmartPtr<IVorskProgressCall> CreateProgressCall(Vorsk::ProgressCallInterface* sink);

class VORSKCOM_EXPORT ProgressCallInterface : public Vorsk::ProgressCallInterface {
public:
    explicit ProgressCallInterface(const Vorsk::SmartPtr<IVorskProgressCall>& progress) : m_Progress(progress) {}

    void Start(std::int32_t value, const std::u16string& text) override;
    void Status(std::int32_t value, const std::u16string& text, std::uint32_t first, std::uint32_t second) override;
    void Finish(std::int32_t value, const std::u16string& text) override;

private:
    Vorsk::SmartPtr<IVorskProgressCall> m_Progress;
};

} // namespace VorskCOM
