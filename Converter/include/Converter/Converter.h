#pragma once
// The indexer's converter: turns one crawled document into indexable data.
//
// Each converting thread owns one; the converter host runs one in its own
// process. A conversion runs in the conversion module program (the program
// "KytoConverter" beside this library, started by the one proxy manager of
// the process) unless in-process conversion was chosen. A conversion whose
// module breaks is run once more on a fresh module; a document whose
// conversion fails is indexed by reference when its extension settings
// allow it, and otherwise leaves Convert as a CNVException whose text
// names the document (message 0 of the "CONVERTER" catalogue), with the
// document's state set:
//   1 unsupported language, 2 unsupported character set, 4 conversion
//   failed, 5 conversion stopped (left unchanged for an action that is not
//   converted, an unusable temporary folder and an unavailable module).
// A module that breaks on the document twice makes it a failed document
// (UnhandledConversionException), not an unavailable converter: the
// document would otherwise come back for ever. A module lost from outside
// (killed by another process, gone before the request reached it, stopped
// in order) costs the document nothing: the pass runs again on a new module
// without counting it, up to ProxyManager::LOST_MODULES_LIMIT times. ConverterUnavailableException
// is kept for a module that cannot be started or reached and a temporary
// folder that is not one.
//
// Three switches of the server's debug-flag directory are read once, when
// the library loads (only from a flag directory private to the account):
// "KYTO_DISABLE_PROXY_CONVERSION.FLAG" converts in process (never in the
// service process: no document parser runs there);
// "KYTO_ENABLE_PROXY_CONVERSION_CONSOLE.FLAG" shows the module's
// conversions on its console; "KYTO_ENABLE_PROXY_CONVERSION_LOG_TO_FILE.FLAG"
// has the module log to "ConversionLog_<yymmdd_HHMMSS>(PID_<pid>).txt" (the
// starter's time and pid) in the working folder the module is given (the
// one UseModuleFolder names, the instance's cache folder; else the
// temporary folder of the documents), which the module's account may write;
// never in the flag directory, which that account may not write.
//
// Concurrency: one Convert at a time per converter (it holds the
// conversion lock throughout); Stop and UseNewConfig may come from any
// thread. Lock order: the conversion lock, then the process-wide proxy lock
// (then the proxy manager's own); the conversion lock, then the
// configuration lock; the proxy and configuration locks are never held
// together.

#include <Converter/ConverterCallInterface.h>
#include <Converter/ConverterExport.h>
#include <Converter/ConvertersConfig.h>
#include <Converter/DocumentWeights.h>

#include <Tolvan/CustomField.h>
#include <Tolvan/SourceKey.h>

#include <VorskBase/VorskSmartPtr.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace Vorsk {
template <class SizeT>
class BinaryStreamBufT;
using BinaryStreamBuf = BinaryStreamBufT<std::uint32_t>;
} // namespace Vorsk

namespace ZorvoConvertersNS {
class ConvertersFactory;
class ConvertersFactoryConfig;
class DocumentInfo;
class OutputDevice;
class ProxyManager;
} // namespace ZorvoConvertersNS

namespace Tolvan {

namespace ConverterPassDetail {
struct PassBuffers;
}

class CONVERTER_EXPORT Converter : public ConverterCallInterface {
public:
    // Document-length classes of the document weight: 32 keys, 16 then
    // each previous value times 1.4 (in double precision) truncated, then
    // 0xFFFFFFFF; the value is the class number. Term-position classes of
    // the term weights: 100, 250, 1000 and 0xFFFFFFFF to 0 to 3.
    using ClassTable = Tolvan::ClassTable;

    // Fields saved before a pass changes them, put back when the document
    // falls back to indexing by reference.
    using SavedFields = std::map<std::string, CustomField>;

    // The first converter of the process creates the process's proxy
    // manager (which starts nothing yet) with `priority`; later ones share
    // it. Throws what loading a source's style sheet throws.
    Converter(const ConvertersConfig& config, VorskThread::ThreadPriority::Priority priority);
    ~Converter() override;

    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    void Convert(Vorsk::SmartPtr<Document>& document,
                 const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& entry) override;
    // A document converted by its own converter (not one indexed by
    // reference) leaves its record: the language is accepted (or the
    // document refused) before this returns, and the pending record writes
    // the rest with buffers and a compressor of its own, so that the next
    // conversion may run meanwhile. The converter waits for a pending record
    // before it leaves the next one, takes a new configuration or goes.
    // Stop does not stop a pending record (PendingRecord::Stop does).
    std::unique_ptr<PendingRecord> ConvertLeavingRecord(
        Vorsk::SmartPtr<Document>& document, const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& entry) override;
    void Stop() const override;
    // Takes effect at the next Convert (even of the same source); never
    // waits for the conversion under way.
    void UseNewConfig(const ConvertersConfig& config) override;
    // The process's module priority: the last converter to set it wins.
    void Priority(VorskThread::ThreadPriority::Priority priority) override;

    // Tests and tools: converts in this process rather than in the
    // conversion module. Called before the first converter is made.
    static void UseInProcessConversion(bool inProcess);
    static bool ProxyConversionEnabled();
    // Tests and tools: the conversion module program the process's proxy
    // manager starts, in place of "KytoConverter" beside this library.
    // Called before the first converter is made.
    static void UseConversionModule(const std::string& programPath);
    // The folder the conversion module works in, spills into and logs in,
    // which the module's account may write, in place of the documents'
    // temporary folder (Document::GetTemporaryPath), which then serves this
    // process only. Called before the first converter is made.
    static void UseModuleFolder(const std::string& folder);
    // The process's proxy manager; null before the first converter.
    static ZorvoConvertersNS::ProxyManager* SharedProxyManager();

    const ClassTable& TermPositionClasses() const { return m_TermPositionClasses; }
    const ClassTable& DocumentLengthClasses() const { return m_DocumentLengthClasses; }

    // `text` without everything up to and including the first
    // "Exception: " (texts from the module and the converter host start
    // with the class name and that).
    static std::u16string RemoveExceptionName(const std::u16string& text);

protected:
    // One conversion pass of `document`: fills its text record, stored
    // copy, fields, attachments and state. Library failures of the
    // conversion itself go through RunTranslated.
    virtual void ConvertInternal(Vorsk::SmartPtr<Document>& document, SavedFields& savedFields,
                                 const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& entry, bool summarize);

    // The factory configured for the document's source, made when there
    // is none (in the module, or in process): UnsupportedSourceException
    // for a source without a record, ConverterUnavailableException when
    // the module cannot be started or reached, ConversionStoppedException
    // when a stop came meanwhile.
    const Vorsk::SmartPtr<ZorvoConvertersNS::ConvertersFactory>& FactoryFor(const Document& document);
    // A factory of this process for `config` (never null), when the
    // conversion does not go to the module.
    virtual Vorsk::SmartPtr<ZorvoConvertersNS::ConvertersFactory> CreateInProcessFactory(
        const Vorsk::SmartPtrToConst<ZorvoConvertersNS::ConvertersFactoryConfig>& config) const;
    // Runs `conversion`, turning the conversion framework's failures into
    // the converter's: a communication failure passes unchanged (Convert
    // runs the pass again), a time-out releases the factory, an unexpected
    // exception kills the module and logs an error entry beside `entry`,
    // and a failing post-conversion script only logs a warning.
    void RunTranslated(const std::function<void()>& conversion,
                       const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& entry);

    // After the conversion: the document's system fields from its own
    // properties and from what the conversion found, and its user fields
    // from the metadata fields the conversion reported, each user field's
    // prior state saved (once per name) in `savedFields`. Only fields the
    // document carries are filled.
    void AddCustomFields(Document& document, const ZorvoConvertersNS::OutputDevice& device,
                         SavedFields& savedFields) const;
    // After the conversion: each document the conversion found inside this
    // one becomes an attachment document, with its settings from the
    // source's extension mapping (unless bound to a converter), the
    // parent's identity, rights and fields, and `summarize`; those the
    // mapping ignores or the source's address filter refuses are dropped.
    // They are appended to the document's attachment buffer.
    void ExtractAttachments(Document& document, const ZorvoConvertersNS::OutputDevice& device,
                            bool summarize) const;

    // The last step of a pass: the converted-document record of the
    // document from its conversion's information and the text device's
    // main, underlined, big-font, bold and hidden texts (read from their
    // start), with the document's state (0, or 3 without content).
    void SaveDocumentText(const Vorsk::SmartPtr<Document>& document,
                          const Vorsk::SmartPtr<ZorvoConvertersNS::DocumentInfo>& documentInfo,
                          Vorsk::BinaryStreamBuf& text, Vorsk::BinaryStreamBuf& underlinedText,
                          Vorsk::BinaryStreamBuf& bigFontText, Vorsk::BinaryStreamBuf& boldText,
                          Vorsk::BinaryStreamBuf& hiddenText,
                          const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& progressEntry);

    // The last step of a pass run by ConvertLeavingRecord: the language
    // accepted, then the record left to a pending record that owns the
    // pass's buffers (`buffers`, a ConverterPassDetail::PassBuffers).
    void LeaveDocumentText(const Vorsk::SmartPtr<Document>& document,
                           const Vorsk::SmartPtr<ZorvoConvertersNS::DocumentInfo>& documentInfo,
                           std::unique_ptr<ConverterPassDetail::PassBuffers> buffers,
                           const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& progressEntry);

    const std::atomic<bool>& StopFlag() const { return m_Stop; }
    const ConvertersConfig& Config() const { return m_Config; }

private:
    // What the passes borrow: the record writer's language object and
    // spelling-word predicate, the compressor, its buffers and the stored
    // copy's writer.
    struct RecordParts;
    // The record a pass left (ConvertLeavingRecord).
    class LeftRecord;

    // A first pass's document failure: Convert falls back to indexing by
    // reference with the text, or throws.
    struct Outcome {
        bool failed = false;
        std::u16string errorText;
    };

    void CreateConvertsFactoryConfig();
    void ApplyPendingConfig();
    // Convert and ConvertLeavingRecord, holding the conversion lock.
    void ConvertLocked(Vorsk::SmartPtr<Document>& document,
                       const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& entry);
    // Returns once no record is left pending.
    void WaitForLeftRecord() const;
    void LeftRecordEnded();
    // A pass, run once more on a fresh factory when the module breaks with
    // the document at stake, and again (up to
    // ProxyManager::LOST_MODULES_LIMIT times) whenever the module was lost
    // from outside (ModuleLostException). The pass logs into `entry`, or
    // into a detached entry (`detached`) whose changes go nowhere.
    void PassWithRetry(Vorsk::SmartPtr<Document>& document, SavedFields& savedFields,
                       const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& entry, bool detached, bool summarize);
    void ReleaseFactory();
    // The failure of a first pass: a document failure (flag and text set,
    // then the caller falls back or throws) or an exception leaving Convert.
    // Runs inside the handler of that failure.
    void TranslateFirstPassFailure(Document& document, bool continueOnError, Outcome& outcome);
    std::uint32_t TimeoutOfCurrentSource() const;
    // A line of its own on the log of `beside` (none without it), naming
    // the document and collection that entry names.
    static void LogDetached(const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& beside,
                            std::int32_t severity, const std::u16string& comment);
    // Inside the handler of a library exception: its text becomes message
    // 0 (the reason, the document's name) and the same object is rethrown.
    [[noreturn]] static void FormatAndThrow(const Document& document);

    ConvertersConfig m_Config;
    std::unique_ptr<ConvertersConfig> m_NewConfig;
    std::mutex m_ConfigLock;
    mutable std::mutex m_ConvertLock;
    std::map<SourceKey, Vorsk::SmartPtrToConst<ZorvoConvertersNS::ConvertersFactoryConfig>> m_FactoryConfigs;
    SourceKey m_CurrentSourceKey;
    Vorsk::SmartPtr<ZorvoConvertersNS::ConvertersFactory> m_Factory;
    // Read by the conversion by reference; Stop sets it from any thread.
    mutable std::atomic<bool> m_Stop{false};
    ClassTable m_TermPositionClasses;
    ClassTable m_DocumentLengthClasses;
    std::unique_ptr<RecordParts> m_RecordParts;
    // The parts of a left record, apart from the passes'.
    std::unique_ptr<RecordParts> m_LeftRecordParts;
    // While ConvertLeavingRecord runs: a pass may leave its record in
    // m_Left.
    bool m_MayLeaveRecord = false;
    std::unique_ptr<LeftRecord> m_Left;
    mutable std::mutex m_LeftLock;
    mutable std::condition_variable m_LeftEnded;
    bool m_RecordLeft = false;
};

} // namespace Tolvan
