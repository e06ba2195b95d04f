#pragma once
// CustomConverter: converts a document kind the library does not know by
// running an administrator's script over the document's bytes.
//
// The script sees four named items: "PreConversion" (the document's bytes
// as InputData, and OutputData, where it writes an intermediate document
// in a format the library converts: HTML, XML, plain text...),
// "DocumentInfo" (the document's URI and file extension; the script may
// set the title, author, date, fields, summary sentences and concepts, and
// reject the document by setting Accepted to false), "Mutex" (a named lock
// for the scripts' own needs) and "IFilterWrapper" (text extraction with
// the document filters).
//
// vConvert then copies what the script changed into the device's document
// information, ends a rejected document with CorruptedDocumentException
// (the script's changes stay in the information), detects the kind of the
// intermediate document, and converts it on the same device with the full
// pipeline of that kind's converter and this converter's post-conversion
// script (the caller's post-conversion script is not used). The file type
// is last set from the URI's last name ("doc" for ".../report.doc").
//
// Failures: a script without code or language, InvalidCustomConverterException
// (message 0) before any script runs; script-host errors while the items are
// made visible or the script runs, InvalidCustomConverterException naming
// the script (messages 20, 21, 22); an intermediate document no converter
// recognises, InvalidFormatCustomConversionException (message 1). Failures
// before and after the script run (the engine of an unknown language, the
// verdict, the inner conversion) pass unchanged. Nothing reaches the device
// before the inner conversion starts.
//
// The outer pipeline runs neither the analyses nor a post-conversion step
// (the inner conversion runs its own); it inflates a compressed input,
// which the script reads from a seekable copy spilled to disk past 8 KiB.
// Scripts run on the converting thread; the JavaScript engine cannot be
// interrupted, so custom conversions belong in the conversion module's
// process, which a watchdog ends.

#include <ZorvoConverters/ZorvoConvertersExport.h>
#include <ZorvoConverters/ZorvoBaseConverter.h>

#include <VorskBase/VorskSmartPtr.h>
#include <VorskCOMHelper/VorskActiveScript.h>

#include <cstdint>
#include <string>

namespace ZorvoConvertersNS {

class ConvertersFactory;

class ZORVOCONVERTERS_EXPORT CustomConverter : public BaseConverter {
public:
    // The names scripts know the items by.
    static const std::u16string PRE_CONVERSION_ITEM;  // "PreConversion"
    static const std::u16string DOCUMENT_INFO_ITEM;   // "DocumentInfo"
    static const std::u16string MUTEX_ITEM;           // "Mutex"
    static const std::u16string IFILTER_WRAPPER_ITEM; // "IFilterWrapper"

    // The script's copies of the input and its intermediate document keep
    // this much in memory, in chunks of BUFFER_CHUNK_SIZE, before spilling
    // to a file in the temporary path.
    static constexpr std::uint32_t BUFFER_CHUNK_SIZE = 0x10000;
    static constexpr std::uint32_t BUFFER_MEMORY_LIMIT = 0x2000;

    // `factory` (held) makes the converter of the intermediate document.
    CustomConverter(const std::string& temporaryPath, const Vorsk::SmartPtrToConst<ConvertersFactory>& factory,
                    const VorskCOM::ScriptFile& script, const VorskCOM::ScriptFile& postConversionScript);
    ~CustomConverter() override;

    const VorskCOM::ScriptFile& Script() const { return m_Script; }
    const VorskCOM::ScriptFile& PostConversionScript() const { return m_PostConversionScript; }

protected:
    void vConvert(const ConvertParams& params) const override;

private:
    const Vorsk::SmartPtrToConst<ConvertersFactory> m_Factory;
    const VorskCOM::ScriptFile m_Script;
    const VorskCOM::ScriptFile m_PostConversionScript;
};

} // namespace ZorvoConvertersNS
