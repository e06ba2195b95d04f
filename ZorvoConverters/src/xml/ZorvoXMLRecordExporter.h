#pragma once
// XMLRecordExporter: the bridge from the XML library's record extraction
// to an output device. Each record it receives becomes an attached
// Document bound to the record converter, its data the record's stream
// form deflated into one complete zlib stream, and goes to the device at
// once: only one record is held at a time, and its compressed bytes live
// in the document's disk-spilling buffer.
//
// The compressor and its work buffers are made once and serve every
// record of the conversion; each record starts a run of its own.

#include <VorskXML/VorskXMLRecordExtractor.h>

#include <VorskCompression/VorskCompressedBuffer.h>
#include <VorskCompression/VorskZLib.h>

#include <string>

namespace ZorvoConvertersNS {

class OutputDevice;

class XMLRecordExporter : public VorskXML::XMLRecordExportInterface {
public:
    // Work buffers of the compressing buffer.
    static constexpr std::uint32_t COMPRESSION_BUFFER_SIZE = 65536;

    // Neither is owned; both must outlive the exporter.
    XMLRecordExporter(OutputDevice& output, const std::string& temporaryPath);
    ~XMLRecordExporter() override;

    XMLRecordExporter(const XMLRecordExporter&) = delete;
    XMLRecordExporter& operator=(const XMLRecordExporter&) = delete;

    bool ExportRecord(VorskXML::RecordPtr& record) override;

private:
    OutputDevice& m_Output;
    const std::string& m_TemporaryPath;
    VorskCompression::ZLib m_Compressor;
    VorskCompression::OCompressedBuffer m_Compressing;
};

} // namespace ZorvoConvertersNS
