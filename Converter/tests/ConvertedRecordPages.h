#pragma once
// Real material for the converted-document record: the HTML pages of
// python3.11-doc (Debian, installed by the set-up) converted in process by
// the HTML converter into the five texts of the text device (main,
// underlined, big-font, bold and set-aside text) and the document
// information, with summary sentences, concepts, language and shingles,
// as the conversion pass hands them to SaveDocumentText. Shared by the
// record's tests and bench/ConvertedRecordBench.

#include <ZorvoConverters/ZorvoBaseConverter.h>
#include <ZorvoConverters/ZorvoConvertersExceptions.h>
#include <ZorvoConverters/ZorvoDocumentInfo.h>
#include <ZorvoConverters/ZorvoHTMLConverter.h>
#include <ZorvoConverters/ZorvoTextOutputDevice.h>

#include <VorskFile/VorskMemoryBuffer.h>

#include <VorskCore/VorskLogEntry.h>

#include <VorskBase/VorskByteStreamBuf.h>

#include <Platform/Utf8.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace ConvertedRecordPages {

inline const char* const PYTHON_DOC = "/usr/share/doc/python3.11/html";

struct Page {
    std::u16string URI;
    std::u16string Title;
    // UTF-16 bytes of the device's texts.
    std::string Main, Underlined, BigFont, Bold, Hidden;
    Vorsk::SmartPtr<ZorvoConvertersNS::DocumentInfo> Information;
};

// The HTML pages under `folder`, in path order; empty when it is missing.
inline std::vector<std::string> HtmlFiles(const std::string& folder = PYTHON_DOC)
{
    std::vector<std::string> files;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error))
        if (it->is_regular_file() && it->path().extension() == ".html")
            files.push_back(it->path().string());
    std::sort(files.begin(), files.end());
    return files;
}

// Every `step`-th page of the files, at most `count`.
inline std::vector<std::string> Sample(const std::vector<std::string>& files, std::size_t step, std::size_t count)
{
    std::vector<std::string> sample;
    for (std::size_t i = 0; i < files.size() && sample.size() < count; i += step)
        sample.push_back(files[i]);
    return sample;
}

// Converts one page; false for a page the converter refuses.
inline bool Convert(const std::string& path, Page& page)
{
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    static const ZorvoConvertersNS::HTMLConverter converter("", false);
    Vorsk::ByteStreamBuf main, underlined, bigFont, bold, italic, hidden;
    const ZorvoConvertersNS::OutputDevice::Buffers extra{&underlined, &bigFont, &bold, &italic, &hidden};
    ZorvoConvertersNS::TextOutputDevice device(&main, "", 0, 0, extra);
    VorskFile::MemoryBuffer input(bytes.data(), static_cast<std::uint32_t>(bytes.size()), 65536);
    const std::atomic<bool> stop{false};
    const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry(new Vorsk::LogEntry());
    page.URI = u"file://" + Platform::WidenUtf8(path);
    const ZorvoConvertersNS::BaseConverter::ConvertParams params(
        page.URI, input, false, 1, stop, device, entry, VorskLanguage::Language::NO_STEMMING, 100,
        ZorvoConvertersNS::BaseConverter::DEFAULT_STOP_WORDS, 4, 100, ZorvoConvertersNS::BaseConverter::EMPTY_SCRIPT);
    try {
        converter.Convert(params);
    } catch (const ZorvoConvertersNS::UnsupportedCharsetException&) {
        return false;
    }
    page.Information = device.GetDocumentInfo();
    page.Title = page.Information->Title();
    page.Main = main.Bytes();
    page.Underlined = underlined.Bytes();
    page.BigFont = bigFont.Bytes();
    page.Bold = bold.Bytes();
    page.Hidden = hidden.Bytes();
    return true;
}

inline std::vector<Page> ConvertAll(const std::vector<std::string>& files)
{
    std::vector<Page> pages;
    for (const std::string& path : files) {
        Page page;
        if (Convert(path, page))
            pages.push_back(std::move(page));
    }
    return pages;
}

} // namespace ConvertedRecordPages
