// The XHTML page writer's text escaping: throughput in megabytes (10^6
// bytes) of UTF-8 input per second, best of several passes that alternate
// the two (so both see the same machine load), over every line of the files
// of a folder read into memory first:
// - writer: HTMLGenerator::WriteText of each line (UTF-16, as converters
//   hand it over) into a memory buffer: entities, UTF-8, one write per line;
// - libxml2: htmlEncodeEntities of the same line in UTF-8 into a buffer
//   large enough for it, appended to the page, as a writer over it would;
// and whole documents, each file a page and each line a paragraph:
// - HTML device and XML device: the events of that document, from
//   StartDocument to the finished page (the XML device writes UTF-16);
// - libxml2 xmlTextWriter: the same elements and texts written to a memory
//   buffer in UTF-8 (a lower bound: no styles, no head, no page frames).
//
//     HtmlWriterBench [folder, default /usr/share/common-licenses] [runs, default 20]

#include <ZorvoConverters/ZorvoConverterString.h>
#include <ZorvoConverters/ZorvoHTMLGenerator.h>
#include <ZorvoConverters/ZorvoHTMLOutputDevice.h>
#include <ZorvoConverters/ZorvoHTMLStyleSheet.h>
#include <ZorvoConverters/ZorvoXMLOutputDevice.h>

#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskCharset/VorskConvert.h>

#ifdef VORSK_BENCH_WITH_LIBXML2
#include <libxml/HTMLparser.h>
#include <libxml/xmlwriter.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Line {
    std::string utf8;
    ZorvoConvertersNS::ConverterString text;
    // The line starts a new file.
    bool first = false;
};

std::vector<Line> ReadLines(const std::string& folder, std::size_t& bytes)
{
    std::vector<Line> lines;
    bytes = 0;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file())
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    for (const auto& path : files) {
        std::ifstream input(path, std::ios::binary);
        const std::string content((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
        std::size_t start = 0;
        bool first = true;
        while (start < content.size()) {
            std::size_t end = content.find('\n', start);
            end = end == std::string::npos ? content.size() : end + 1;
            Line line;
            line.utf8 = content.substr(start, end - start);
            std::u16string wide;
            VorskCharset::Conv::ConvertToWide(Vorsk::CHARSET_UTF8, line.utf8, wide);
            line.text = ZorvoConvertersNS::ConverterString(wide);
            line.text.Clean();
            line.first = std::exchange(first, false);
            bytes += line.utf8.size();
            lines.push_back(std::move(line));
            start = end;
        }
    }
    return lines;
}

double MBps(std::size_t bytes, std::chrono::steady_clock::duration elapsed)
{
    return static_cast<double>(bytes) / 1e6 / std::chrono::duration<double>(elapsed).count();
}

template <class Run>
double TimeOnce(std::size_t bytes, Run run)
{
    const auto start = std::chrono::steady_clock::now();
    run();
    return MBps(bytes, std::chrono::steady_clock::now() - start);
}

} // namespace

int main(int argc, char** argv)
{
    const std::string folder = argc > 1 ? argv[1] : "/usr/share/common-licenses";
    const int runs = argc > 2 ? std::atoi(argv[2]) : 20;
    std::size_t bytes = 0;
    const std::vector<Line> lines = ReadLines(folder, bytes);
    if (lines.empty()) {
        std::printf("no text under %s\n", folder.c_str());
        return 1;
    }
    std::printf("%zu lines, %.2f MB, best of %d runs\n", lines.size(), static_cast<double>(bytes) / 1e6, runs);

    Vorsk::ByteStreamBuf page;
    std::size_t written = 0;
    const auto writerPass = [&] {
        page.Clear();
        ZorvoConvertersNS::HTMLGenerator generator(page);
        for (const Line& line : lines)
            generator.WriteText(line.text, std::u16string());
        written = page.Bytes().size();
    };
    double writer = 0;
#ifdef VORSK_BENCH_WITH_LIBXML2
    std::vector<unsigned char> out;
    std::string peerPage;
    std::size_t peerWritten = 0;
    const auto peerPass = [&] {
        peerPage.clear();
        for (const Line& line : lines) {
            // Ten bytes out per byte in holds any entity.
            out.resize(line.utf8.size() * 10 + 16);
            int outLength = static_cast<int>(out.size());
            int inLength = static_cast<int>(line.utf8.size());
            htmlEncodeEntities(out.data(), &outLength, reinterpret_cast<const unsigned char*>(line.utf8.data()),
                               &inLength, 0);
            peerPage.append(reinterpret_cast<const char*>(out.data()), static_cast<std::size_t>(outLength));
        }
        peerWritten = peerPage.size();
    };
    double libxml2 = 0;
    for (int i = 0; i < runs; ++i) {
        writer = std::max(writer, TimeOnce(bytes, writerPass));
        libxml2 = std::max(libxml2, TimeOnce(bytes, peerPass));
    }
    std::printf("writer        %8.1f MB/s   (%zu bytes out)\n", writer, written);
    std::printf("libxml2       %8.1f MB/s   (%zu bytes out)   writer / libxml2 = %.2f\n", libxml2, peerWritten,
                writer / libxml2);
#else
    for (int i = 0; i < runs; ++i)
        writer = std::max(writer, TimeOnce(bytes, writerPass));
    std::printf("writer        %8.1f MB/s   (%zu bytes out)\n", writer, written);
    std::printf("libxml2 not found: no peer measured\n");
#endif

    // Whole documents through the devices.
    using ZorvoConvertersNS::OutputDevice;
    const auto document = [&](OutputDevice& device) {
        device.StartDocument(OutputDevice::DEFAULT_START_DOCUMENT_PARAMS);
        bool inPage = false;
        for (const Line& line : lines) {
            if (line.first) {
                if (inPage)
                    device.EndPage();
                device.StartPage(OutputDevice::DEFAULT_START_PAGE_PARAMS);
                inPage = true;
            }
            device.StartParagraph(OutputDevice::DEFAULT_START_PARAGRAPH_PARAMS);
            ZorvoConvertersNS::ConverterString text = line.text;
            device.WriteString(text);
            device.EndParagraph();
        }
        if (inPage)
            device.EndPage();
        device.EndDocument();
    };
    const Vorsk::SmartPtr<ZorvoConvertersNS::HTMLStyleSheet> sheet(new ZorvoConvertersNS::HTMLStyleSheet);
    Vorsk::ByteStreamBuf htmlPage;
    const auto htmlPass = [&] {
        htmlPage.Clear();
        const Vorsk::SmartPtr<ZorvoConvertersNS::HTMLOutputDevice> device(new ZorvoConvertersNS::HTMLOutputDevice(
            &htmlPage, "", 0, Vorsk::SmartPtrToConst<ZorvoConvertersNS::HTMLStyleSheet>(sheet.Get()),
            ZorvoConvertersNS::HTMLGenerator::XHTML_STRICT_SYSTEM_ID, 0));
        document(*device);
    };
    Vorsk::ByteStreamBuf xmlPage;
    const auto xmlPass = [&] {
        xmlPage.Clear();
        const Vorsk::SmartPtr<ZorvoConvertersNS::XMLOutputDevice> device(
            new ZorvoConvertersNS::XMLOutputDevice(&xmlPage, "", 0, 0));
        document(*device);
    };
    double htmlDevice = 0;
    double xmlDevice = 0;
#ifdef VORSK_BENCH_WITH_LIBXML2
    std::size_t peerDocument = 0;
    const auto peerDocumentPass = [&] {
        xmlBufferPtr buffer = xmlBufferCreate();
        xmlTextWriterPtr writer = xmlNewTextWriterMemory(buffer, 0);
        xmlTextWriterStartDocument(writer, nullptr, "UTF-8", nullptr);
        xmlTextWriterStartElement(writer, BAD_CAST "html");
        xmlTextWriterStartElement(writer, BAD_CAST "body");
        bool inPage = false;
        for (const Line& line : lines) {
            if (line.first) {
                if (inPage)
                    xmlTextWriterEndElement(writer);
                xmlTextWriterStartElement(writer, BAD_CAST "div");
                inPage = true;
            }
            xmlTextWriterStartElement(writer, BAD_CAST "p");
            xmlTextWriterWriteString(writer, BAD_CAST line.utf8.c_str());
            xmlTextWriterEndElement(writer);
        }
        xmlTextWriterEndDocument(writer);
        xmlFreeTextWriter(writer);
        peerDocument = static_cast<std::size_t>(xmlBufferLength(buffer));
        xmlBufferFree(buffer);
    };
    double peerWriter = 0;
    for (int i = 0; i < runs; ++i) {
        htmlDevice = std::max(htmlDevice, TimeOnce(bytes, htmlPass));
        xmlDevice = std::max(xmlDevice, TimeOnce(bytes, xmlPass));
        peerWriter = std::max(peerWriter, TimeOnce(bytes, peerDocumentPass));
    }
    std::printf("html device   %8.1f MB/s   (%zu bytes out)   html device / libxml2 writer = %.2f\n", htmlDevice,
                htmlPage.Bytes().size(), htmlDevice / peerWriter);
    std::printf("xml device    %8.1f MB/s   (%zu bytes out)   xml device / libxml2 writer = %.2f\n", xmlDevice,
                xmlPage.Bytes().size(), xmlDevice / peerWriter);
    std::printf("libxml2 writer%8.1f MB/s   (%zu bytes out)\n", peerWriter, peerDocument);
#else
    for (int i = 0; i < runs; ++i) {
        htmlDevice = std::max(htmlDevice, TimeOnce(bytes, htmlPass));
        xmlDevice = std::max(xmlDevice, TimeOnce(bytes, xmlPass));
    }
    std::printf("html device   %8.1f MB/s   (%zu bytes out)\n", htmlDevice, htmlPage.Bytes().size());
    std::printf("xml device    %8.1f MB/s   (%zu bytes out)\n", xmlDevice, xmlPage.Bytes().size());
#endif
    return 0;
}
