#pragma once
// The record a conversion pass leaves for later (ConvertLeavingRecord): the
// document, what its conversion found, the pass's text buffers, the
// language the pass accepted and the progress entry of the record's share.
// Written with the converter's configuration and its parts for left
// records, under a stop flag of its own; the converter counts it pending
// until it is written or destroyed.

#include <Converter/Converter.h>
#include <Converter/ConverterCallInterface.h>

#include "ConverterPassBuffers.h"

#include <Tolvan/Document.h>

#include <ZorvoConverters/ZorvoDocumentInfo.h>

#include <VorskCore/VorskLogCallInterface.h>

#include <atomic>
#include <memory>
#include <string>

namespace Tolvan {

class Converter::LeftRecord : public PendingRecord {
public:
    LeftRecord(Converter& owner, const Vorsk::SmartPtr<Document>& document,
               const Vorsk::SmartPtr<ZorvoConvertersNS::DocumentInfo>& information,
               std::unique_ptr<ConverterPassDetail::PassBuffers> buffers, std::string languageText,
               const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& progress)
        : m_Owner(owner),
          m_Document(document),
          m_Information(information),
          m_Buffers(std::move(buffers)),
          m_LanguageText(std::move(languageText)),
          m_Progress(progress)
    {
    }
    ~LeftRecord() override;

    LeftRecord(const LeftRecord&) = delete;
    LeftRecord& operator=(const LeftRecord&) = delete;

    void Write() override;
    void Stop() override { m_Stop = true; }

private:
    Converter& m_Owner;
    Vorsk::SmartPtr<Document> m_Document;
    Vorsk::SmartPtr<ZorvoConvertersNS::DocumentInfo> m_Information;
    std::unique_ptr<ConverterPassDetail::PassBuffers> m_Buffers;
    std::string m_LanguageText;
    Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> m_Progress;
    // Tells the converter, once, that this record uses its parts no more.
    void End();

    std::atomic<bool> m_Stop{false};
    bool m_Ended = false;
};

} // namespace Tolvan
