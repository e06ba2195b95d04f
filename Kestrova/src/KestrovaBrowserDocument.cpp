// Page partitions read from documents loaded in a browser engine.

#include "KestrovaCom.h"

#include <Kestrova/KestrovaExports.h>

#include <Platform/ComHGlobal.h>
#include <VorskCharset/VorskConvert.h>
#include <VorskDetection/VorskCharsetLanguageDetection.h>
#include <VorskDetection/VorskDetectionExports.h>
#include <VorskFile/VorskMemoryBuffer.h>

#include <algorithm>
#include <limits>
#include <vector>

namespace KestrovaNS {

namespace {

constexpr std::uint32_t PARTITION_BLOCK_SIZE = 16384;

// Copies the saved bytes into the partition's stream in their detected
// charset: UTF-16 converted to UTF-8 (without its byte-order mark, which
// would otherwise reach the page's text as a character), an undetectable
// charset cleaned of its bytes above 7F and read as Windows-1252, any other
// kept as it is. A failure while converting keeps what was written so far.
void TakeSavedBytes(const void* bytes, std::uint32_t size, Vorsk::CHARSET detected, HtmlDocPartitions& partition)
{
    try {
        VorskFile::MemoryBuffer saved(bytes, size);
        Vorsk::BinaryStreamBuf& stream = *partition.GetStream();
        if (detected == Vorsk::CHARSET_UCS2LE) {
            partition.SetCharset(Vorsk::CHARSET_UTF8);
            const auto* units = static_cast<const std::uint8_t*>(bytes);
            if (size >= 2 && units[0] == 0xFF && units[1] == 0xFE)
                saved.SeekG(2);
            VorskCharset::Conv::Convert(Vorsk::CHARSET_UCS2LE, Vorsk::CHARSET_UTF8, saved, stream);
        } else if (detected == Vorsk::CHARSET_UNSUPPORTED) {
            partition.SetCharset(Vorsk::CHARSET_CP1252);
            VorskDetection::CharsetLanguageDetection::CleanStreamFromJunkCharset(saved, stream);
        } else {
            partition.SetCharset(detected);
            stream.Write(bytes, size);
        }
    } catch (...) {
        // What was written stays; the page is read as far as it goes.
    }
}

// The document as it saves itself: 0x80040001 when the charset of the saved
// bytes cannot be detected, else the result of reading the stream's size.
Platform::HRESULT ReadSavedDocument(Platform::IPersistStreamInit& persist, HtmlDocPartitions& partition)
{
    Platform::IStream* made = nullptr;
    Platform::HRESULT result = Platform::CreateStreamOnHGlobal(nullptr, true, &made);
    if (Platform::FAILED(result))
        return result;
    const Vorsk::SmartPtr<Platform::IStream> stream(made, false);
    result = persist.Save(stream.Get(), 0);
    if (Platform::FAILED(result))
        return result;
    Platform::LARGE_INTEGER start{};
    stream->Seek(start, Platform::STREAM_SEEK_SET, nullptr);
    Vorsk::CHARSET detected = Vorsk::CHARSET_UNSURE;
    if (DetectCharset(stream.Get(), &detected) != VorskDetection::DETECTION_DONE)
        return KESTROVA_E_CHARSET;
    partition.SetStream(NewPartitionStream());
    Platform::STATSTG status{};
    result = stream->Stat(&status, Platform::STATFLAG_NONAME);
    if (Platform::FAILED(result))
        return result;
    Platform::HGLOBAL block = nullptr;
    if (Platform::FAILED(Platform::GetHGlobalFromStream(stream.Get(), &block)))
        return result;
    const std::uint64_t size = std::min<std::uint64_t>(status.cbSize.QuadPart, Platform::GlobalSize(block));
    if (const void* bytes = Platform::GlobalLock(block)) {
        if (size <= std::numeric_limits<std::uint32_t>::max() - 1)
            TakeSavedBytes(bytes, static_cast<std::uint32_t>(size), detected, partition);
        Platform::GlobalUnlock(block);
    }
    return result;
}

// The frames of one document: the documents of its embedded browsers.
Vorsk::SmartPtr<Platform::IEnumUnknown> EmbeddedObjects(Platform::IHTMLDocument2& document)
{
    const auto container = QueryFor<Platform::IOleContainer>(&document, Platform::IID_IOleContainer);
    Platform::IEnumUnknown* objects = nullptr;
    if (!container || Platform::FAILED(container->EnumObjects(Platform::OLECONTF_EMBEDDINGS, &objects)))
        return {};
    return Vorsk::SmartPtr<Platform::IEnumUnknown>(objects, false);
}

// The HTML document an embedded object shows, when it is a browser.
Vorsk::SmartPtr<Platform::IHTMLDocument2> FrameDocument(Platform::IUnknown* object)
{
    const auto browser = QueryFor<Platform::IWebBrowser2>(object, Platform::IID_IWebBrowser2);
    Platform::IDispatch* shown = nullptr;
    if (!browser || Platform::FAILED(browser->get_Document(&shown)) || shown == nullptr)
        return {};
    const Vorsk::SmartPtr<Platform::IDispatch> held(shown, false);
    return QueryFor<Platform::IHTMLDocument2>(held.Get(), Platform::IID_IHTMLDocument2);
}

} // namespace

HtmlDocPartitions::Stream NewPartitionStream()
{
    return HtmlDocPartitions::Stream(new VorskFile::MemoryBuffer(PARTITION_BLOCK_SIZE));
}

HtmlDocPartitions::Stream Utf8Stream(std::u16string_view text)
{
    std::string bytes;
    VorskCharset::Conv::ConvertFromWide(Vorsk::CHARSET_UTF8, std::u16string(text), bytes);
    HtmlDocPartitions::Stream stream = NewPartitionStream();
    stream->Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    return stream;
}

Platform::HRESULT ReadBrowserDocument(Platform::IHTMLDocument2& document, HtmlDocPartitions& partition)
{
    {
        ReceivedString mimeType;
        const bool text = Platform::SUCCEEDED(document.get_mimeType(mimeType.Out())) &&
                          mimeType.View() == std::u16string_view(TEXT_DOCUMENT_DESCRIPTION);
        partition.SetContentType(text ? HtmlDocPartitions::TextContent : HtmlDocPartitions::HtmlContent);
    }
    if (const auto persist = QueryFor<Platform::IPersistStreamInit>(&document, Platform::IID_IPersistStreamInit))
        return ReadSavedDocument(*persist, partition);

    Platform::IHTMLElement* body = nullptr;
    Platform::HRESULT result = document.get_body(&body);
    if (Platform::FAILED(result) || body == nullptr)
        return result;
    const Vorsk::SmartPtr<Platform::IHTMLElement> held(body, false);
    ReceivedString markup;
    result = held->get_outerHTML(markup.Out());
    if (Platform::SUCCEEDED(result)) {
        partition.SetStream(Utf8Stream(markup.View()));
        partition.SetCharset(Vorsk::CHARSET_UTF8);
    }
    return result;
}

Platform::HRESULT ReadBrowserFrames(Platform::IHTMLDocument2& document, HtmlDocPartitions& root)
{
    const Platform::HRESULT result = ReadBrowserDocument(document, root);
    if (result != Platform::S_OK)
        return result;
    // Frames within frames, depth first, on an explicit stack of the open
    // enumerations.
    struct OpenDocument {
        Vorsk::SmartPtr<Platform::IEnumUnknown> Objects;
        HtmlDocPartitions* Partition;
    };
    std::vector<OpenDocument> open;
    open.push_back({EmbeddedObjects(document), &root});
    while (!open.empty()) {
        OpenDocument& top = open.back();
        Platform::IUnknown* object = nullptr;
        std::uint32_t fetched = 0;
        if (!top.Objects || top.Objects->Next(1, &object, &fetched) != Platform::S_OK) {
            open.pop_back();
            continue;
        }
        const Vorsk::SmartPtr<Platform::IUnknown> held(object, false);
        const auto frame = FrameDocument(held.Get());
        if (!frame)
            continue;
        HtmlDocPartitions& child = top.Partition->AddChild();
        if (ReadBrowserDocument(*frame, child) == Platform::S_OK)
            open.push_back({EmbeddedObjects(*frame), &child});
    }
    return result;
}

} // namespace KestrovaNS
