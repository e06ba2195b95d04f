#pragma once
// The counted interface of the indexer's converters: the in-process
// converter (Converter) and the client of a remote converter host implement
// it. A converting thread owns one and hands it every document of its add
// commands.

#include <Converter/ConverterExport.h>

#include <VorskBase/VorskSmartPtr.h>
#include <VorskThread/VorskThread.h>

#include <memory>

namespace Vorsk {
class LogEntryCallInterface;
}

namespace Tolvan {

class ConvertersConfig;
class Document;

// The last step of a conversion left for later: the converted-document
// record of a document whose text the conversion has extracted. A
// converting thread hands it to a thread of its own, which writes it while
// the converter converts the next document.
class CONVERTER_EXPORT PendingRecord {
public:
    virtual ~PendingRecord();
    // Writes the record into the document, as the conversion would have:
    // the document's state tells the outcome. A stop raises
    // ConversionStoppedException (state 5); any other failure a
    // CNVException naming the document (state 4).
    virtual void Write() = 0;
    // Asks a Write under way (or the next one) to stop soon; any thread.
    virtual void Stop() = 0;

protected:
    PendingRecord() = default;
};

class CONVERTER_EXPORT ConverterCallInterface : public Vorsk::RefCounted {
public:
    ~ConverterCallInterface() override;

    // Converts `document` (or indexes it by reference when its extension
    // settings allow the failure); otherwise throws a CNVException naming
    // the document. The document's state tells the outcome either way.
    virtual void Convert(Vorsk::SmartPtr<Document>& document,
                         const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& entry) = 0;
    // Convert, except that the converted-document record may be left to
    // the returned object (null: the conversion is complete, as after
    // Convert). The record must be written, or the object destroyed,
    // before this converter is given a new configuration or destroyed; at
    // most one is pending at a time (the next conversion that would leave
    // one first waits for it). By default the conversion is complete.
    virtual std::unique_ptr<PendingRecord> ConvertLeavingRecord(
        Vorsk::SmartPtr<Document>& document, const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& entry)
    {
        Convert(document, entry);
        return nullptr;
    }
    // Stops the conversion under way and returns once it has left Convert;
    // without one, the next Convert fails as stopped.
    virtual void Stop() const = 0;
    // The configuration of the next conversion.
    virtual void UseNewConfig(const ConvertersConfig& config) = 0;
    // The priority at which the conversion module converts.
    virtual void Priority(VorskThread::ThreadPriority::Priority priority) = 0;

protected:
    ConverterCallInterface() = default;
};

} // namespace Tolvan
