// The XML converter of ConverterBench: real XML documents cut into records,
// beside libxml2's SAX parser extracting the same text from the same bytes.
//
//   ours     BaseConverter::Convert of the factory's XML converter (a text
//            device, the indexer's settings), every record attached:
//            collected, put in its stream form, deflated into its
//            attachment and streamed into the device
//   libxml2  xmlSAXUserParseMemory with SAX2 callbacks that collect what
//            the definition asks of each record (the attributes it names,
//            the text inside the record element) and count the records;
//            no stream form, no compression
//
// The documents: iso-codes' iso_639-3.xml (one record per language, UID
// and title from attributes) and shared-mime-info's freedesktop.org.xml
// (one record per type, its comments as title). Each runs a number of
// rounds in memory; the best round counts. Peak memory: the memory pool's
// peak above what it held before our rounds (the library's allocations;
// expat's own buffers come from malloc and are not counted), and for
// libxml2 the peak of its allocations through xmlMemSetup. libxml2 (the
// libxml2-dev package) is optional: without it only our side runs.

#include <ZorvoConverters/ZorvoBaseConverter.h>
#include <ZorvoConverters/ZorvoConvertersFactory.h>
#include <ZorvoConverters/ZorvoConvertersFactoryConfig.h>
#include <ZorvoConverters/ZorvoDocument.h>
#include <ZorvoConverters/ZorvoTextOutputDevice.h>

#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskCOMHelper/VorskActiveScript.h>
#include <VorskCore/VorskLogEntry.h>
#include <VorskFile/VorskMemoryBuffer.h>
#include <VorskMem/VorskMemoryPool.h>
#include <VorskXML/VorskXMLDefinition.h>

#include <XMLTestDefinitions.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#if VORSK_BENCH_LIBXML2
#include <libxml/parser.h>
#endif

namespace ConverterBenchXML {

namespace {

using Clock = std::chrono::steady_clock;
using ZorvoConvertersNS::BaseConverter;

constexpr int ROUNDS = 5;

struct XMLSample {
    const char* name;
    const char* path;
    const char16_t* recordPath;
    // Definition fields: (field, format).
    VorskXMLTesting::DefinitionFields fields;
    // For the peer: the record element's local name, the attributes it
    // keeps, and whether it keeps the text inside the record.
    const char* element;
    std::vector<std::string> attributes;
    bool text;
};

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// Ours: one conversion; the number of attachments.
std::size_t ConvertOnce(const BaseConverter& converter, const std::string& bytes, const std::string& folder)
{
    const std::atomic<bool> stop{false};
    const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry(new Vorsk::LogEntry());
    const VorskCOM::ScriptFile script;
    VorskFile::MemoryBuffer input(bytes.data(), static_cast<std::uint32_t>(bytes.size()), 65536);
    Vorsk::ByteStreamBuf output;
    const std::u16string uri = u"file:///bench/document.xml";
    ZorvoConvertersNS::TextOutputDevice device(&output, folder, 0, 0);
    converter.Convert(BaseConverter::ConvertParams(uri, input, false, 1, stop, device, entry,
                                                   BaseConverter::DEFAULT_STEMMING_TYPE, BaseConverter::NO_SUMMARY,
                                                   BaseConverter::DEFAULT_STOP_WORDS, 4, BaseConverter::NO_SHINGLE,
                                                   script));
    std::size_t count = 0;
    ZorvoConvertersNS::Document attachment(folder);
    while (device.GetNextAttachment(attachment))
        ++count;
    return count;
}

#if VORSK_BENCH_LIBXML2
// libxml2's allocations, counted.
std::size_t g_Current = 0;
std::size_t g_Peak = 0;

void* CountedMalloc(size_t size)
{
    auto* block = static_cast<std::size_t*>(std::malloc(size + sizeof(std::max_align_t)));
    if (block == nullptr)
        return nullptr;
    *block = size;
    g_Current += size;
    g_Peak = std::max(g_Peak, g_Current);
    return reinterpret_cast<char*>(block) + sizeof(std::max_align_t);
}

void CountedFree(void* pointer)
{
    if (pointer == nullptr)
        return;
    auto* block = reinterpret_cast<std::size_t*>(static_cast<char*>(pointer) - sizeof(std::max_align_t));
    g_Current -= *block;
    std::free(block);
}

void* CountedRealloc(void* pointer, size_t size)
{
    if (pointer == nullptr)
        return CountedMalloc(size);
    auto* block = reinterpret_cast<std::size_t*>(static_cast<char*>(pointer) - sizeof(std::max_align_t));
    const std::size_t old = *block;
    auto* grown = static_cast<std::size_t*>(std::realloc(block, size + sizeof(std::max_align_t)));
    if (grown == nullptr)
        return nullptr;
    *grown = size;
    g_Current = g_Current - old + size;
    g_Peak = std::max(g_Peak, g_Current);
    return reinterpret_cast<char*>(grown) + sizeof(std::max_align_t);
}

char* CountedStrdup(const char* text)
{
    const std::size_t size = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(CountedMalloc(size));
    if (copy != nullptr)
        std::memcpy(copy, text, size);
    return copy;
}

// The peer's extraction state.
struct Extraction {
    const XMLSample* sample = nullptr;
    int depth = 0;       // inside a record: element depth below it
    bool inside = false; // a record is open
    std::vector<std::string> values;
    std::string text;
    std::size_t records = 0;
};

void OnStart(void* context, const xmlChar* localName, const xmlChar*, const xmlChar*, int, const xmlChar**,
             int attributeCount, int, const xmlChar** attributes)
{
    auto& state = *static_cast<Extraction*>(context);
    if (state.inside) {
        ++state.depth;
        return;
    }
    if (std::strcmp(reinterpret_cast<const char*>(localName), state.sample->element) != 0)
        return;
    state.inside = true;
    state.depth = 0;
    state.values.clear();
    state.text.clear();
    // localname, prefix, URI, value, end: five pointers per attribute.
    for (int i = 0; i < attributeCount; ++i) {
        const xmlChar** attribute = attributes + 5 * i;
        for (const std::string& wanted : state.sample->attributes) {
            if (wanted == reinterpret_cast<const char*>(attribute[0]))
                state.values.emplace_back(reinterpret_cast<const char*>(attribute[3]),
                                          static_cast<std::size_t>(attribute[4] - attribute[3]));
        }
    }
}

void OnEnd(void* context, const xmlChar*, const xmlChar*, const xmlChar*)
{
    auto& state = *static_cast<Extraction*>(context);
    if (!state.inside)
        return;
    if (state.depth-- == 0) {
        state.inside = false;
        ++state.records;
    }
}

void OnCharacters(void* context, const xmlChar* text, int length)
{
    auto& state = *static_cast<Extraction*>(context);
    if (state.inside && state.sample->text)
        state.text.append(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
}

std::size_t PeerOnce(const XMLSample& sample, const std::string& bytes)
{
    xmlSAXHandler handler{};
    handler.initialized = XML_SAX2_MAGIC;
    handler.startElementNs = OnStart;
    handler.endElementNs = OnEnd;
    handler.characters = OnCharacters;
    Extraction state;
    state.sample = &sample;
    if (xmlSAXUserParseMemory(&handler, &state, bytes.data(), static_cast<int>(bytes.size())) != 0)
        std::printf("warning: libxml2's SAX parse of %s failed\n", sample.name);
    return state.records;
}
#endif

} // namespace

void Run(const std::string& folder)
{
    const XMLSample samples[] = {
        {"iso_639-3.xml",
         "/usr/share/xml/iso-codes/iso_639-3.xml",
         u"iso_639_3_entries/iso_639_3_entry",
         {{u"UID", u"%[@id]"}, {u"Title", u"%[@name]"}},
         "iso_639_3_entry",
         {"id", "name"},
         false},
        {"freedesktop.org.xml",
         "/usr/share/mime/packages/freedesktop.org.xml",
         u"mime-info/mime-type",
         {{u"UID", u"%[@type]"}, {u"Title", u"%[comment]"}},
         "mime-type",
         {"type"},
         true},
    };
#if VORSK_BENCH_LIBXML2
    xmlMemSetup(CountedFree, CountedMalloc, CountedRealloc, CountedStrdup);
    xmlInitParser();
#endif
    for (const XMLSample& sample : samples) {
        if (!std::filesystem::exists(sample.path)) {
            std::printf("xml    %s: missing (source not installed)\n", sample.name);
            continue;
        }
        const std::string bytes = ReadFile(sample.path);
        Vorsk::SmartPtr<ZorvoConvertersNS::ConvertersFactoryConfig> config(
            new ZorvoConvertersNS::ConvertersFactoryConfig);
        config->XMLDef(VorskXMLTesting::RecordDefinition(sample.recordPath, sample.fields));
        const Vorsk::SmartPtr<ZorvoConvertersNS::ConvertersFactory> factory(
            new ZorvoConvertersNS::ConvertersFactory(folder, config));
        const Vorsk::SmartPtrToConst<BaseConverter> converter =
            factory->CreateConverter(ZorvoConvertersNS::CONVERTER_TYPE_XML);

        std::uint32_t before = 0, basePeak = 0, current = 0, peak = 0;
        VorskMem::VorskGetMemoryAllocated(before, basePeak);
        double ours = 1e30;
        std::size_t records = 0;
        for (int round = 0; round < ROUNDS; ++round) {
            const auto start = Clock::now();
            records = ConvertOnce(*converter, bytes, folder);
            ours = std::min(ours, std::chrono::duration<double>(Clock::now() - start).count());
        }
        VorskMem::VorskGetMemoryAllocated(current, peak);
        const double megabytes = static_cast<double>(bytes.size()) / 1e6;
        std::printf("xml    %-20s %6.2f MB %5zu records | ours %7.1f MB/s, peak %6.2f MB%s", sample.name, megabytes,
                    records, megabytes / ours, static_cast<double>(peak - std::min(peak, before)) / 1e6,
                    peak <= basePeak ? " (at most)" : "");
#if VORSK_BENCH_LIBXML2
        double peer = 1e30;
        std::size_t peerRecords = 0;
        g_Peak = g_Current;
        const std::size_t peerBase = g_Current;
        for (int round = 0; round < ROUNDS; ++round) {
            const auto start = Clock::now();
            peerRecords = PeerOnce(sample, bytes);
            peer = std::min(peer, std::chrono::duration<double>(Clock::now() - start).count());
        }
        std::printf(" | libxml2 SAX %7.1f MB/s, peak %6.2f MB, %5zu records | ours/libxml2 %.2f\n", megabytes / peer,
                    static_cast<double>(g_Peak - peerBase) / 1e6, peerRecords, peer / ours);
#else
        std::printf(" | libxml2 not found when built: no comparison\n");
#endif
    }
}

} // namespace ConverterBenchXML
