#pragma once
// HtmlDocPartitions: a page with its frames, each frame a partition of its
// own: the page's bytes with their charset and content type, and the
// partitions of its frames in order. Copies share the bytes and the child
// partitions.

#include <Kestrova/KestrovaExport.h>

#include <VorskBase/VorskBinaryStreamBuf.h>
#include <VorskBase/VorskRefCount.h>
#include <VorskBase/VorskSmartPtr.h>
#include <VorskCharset/VorskCharsetID.h>

#include <cstdint>
#include <vector>

namespace KestrovaNS {

class KESTROVA_EXPORT HtmlDocPartitions {
public:
    enum ContentType : std::int32_t {
        HtmlContent = 0,
        TextContent = 1, // plain text: still read as HTML
    };

    // The page's bytes: a counted buffer, shared by the copies.
    using Stream = Vorsk::SmartPtr<Vorsk::BinaryStreamBuf>;
    using PartitionRef = Vorsk::RefCount<HtmlDocPartitions>;
    using Children = std::vector<PartitionRef>;

    // No bytes, charset unsupported (-1), HTML, no frames.
    HtmlDocPartitions() = default;
    HtmlDocPartitions(const Stream& stream, Vorsk::CHARSET charset, ContentType type)
        : m_Stream(stream), m_Charset(charset), m_Type(type)
    {
    }
    HtmlDocPartitions(const HtmlDocPartitions&) = default;
    HtmlDocPartitions& operator=(const HtmlDocPartitions&) = default;
    // Frees the frames held only here one after the other, never recursing
    // on the depth of frames within frames.
    ~HtmlDocPartitions();

    const Stream& GetStream() const noexcept { return m_Stream; }
    void SetStream(const Stream& stream) { m_Stream = stream; }
    Vorsk::CHARSET GetCharset() const noexcept { return m_Charset; }
    void SetCharset(Vorsk::CHARSET charset) noexcept { m_Charset = charset; }
    ContentType GetContentType() const noexcept { return m_Type; }
    void SetContentType(ContentType type) noexcept { m_Type = type; }

    const Children& GetChildren() const noexcept { return m_Children; }
    Children& GetChildren() noexcept { return m_Children; }
    // Appends a new empty partition as the last frame and returns it.
    HtmlDocPartitions& AddChild();

private:
    Stream m_Stream;
    Vorsk::CHARSET m_Charset = Vorsk::CHARSET_UNSUPPORTED;
    ContentType m_Type = HtmlContent;
    Children m_Children;
};

} // namespace KestrovaNS
