#pragma once
// HTMLConverter: web pages and HTML files (converter type 4, file type
// "html", every pipeline switch on).
//
// A conversion:
//   1. decodes the page into UTF-8 in a disk-spilling buffer that always
//      starts with the mark EF BB BF (PrepareBuffer); a page the detection
//      reads as Windows-1252 or cannot decide is read as UTF-8 when it
//      declares UTF-8 with <meta charset> and its first DETECTION_BYTES
//      bytes are well-formed UTF-8;
//   2. parses it into the tolerant document tree (at most a small constant
//      number of nodes per byte, whatever the markup), up to
//      MAX_PARSED_BYTES bytes of it: a larger page is converted up to the
//      bound, a warning in the document information names the page and
//      the bytes converted, and its text and links beyond are left out
//      (the page offered in step 6 stays whole);
//   3. offers the page's essence to the device as its text to summarize,
//      when the device wants one;
//   4. sets the document information: title, author, "Subject",
//      "Keywords", one field per meta name (UTF-8 names, later ones
//      replacing earlier ones) and the detected charset as OriginalCharset;
//   5. walks the tree (an explicit stack: any depth is safe) and writes the
//      body text inside one document and one page, with bold (1), italic
//      (2), underline (4) and large (8) bits from the elements and each text
//      under an anchor carrying the anchor's link resolved against the page's
//      base (its base element, else the document's name); white space is
//      normalised: a run of blanks becomes one space, line breaks survive as
//      at most three line feeds and one tab, blanks before the first text are
//      dropped; an anchor's alt text goes out at once, hidden (0x100), with
//      a line feed;
//   6. offers the page itself to the device as HTML, with a base element
//      naming the document after the mark when the page has none of its
//      own; a device that declines it, or a page whose charset could not be
//      trusted, gets one more page holding the page's hidden texts (alt
//      texts, captions) as one hidden string instead;
//   7. reports every link of the page (the meta refresh target first),
//      resolved as the text's links are;
//   8. writes the last text held back by the white-space rules and two
//      closing line feeds, then ends the document.
// A converter made with `bodyOnly` writes only the body text and the links
// (and the warning of a page parsed in part): no other document
// information, no document or page events, no page offer and no hidden
// text.
//
// Failures: a page that is empty, whose detection failed, or whose charset
// and language are both unknown ends in UnsupportedCharsetException before
// anything reaches the device. The stop flag is looked at between the steps
// and before every node of the walk (StopException). Exceptions of the
// device (OverflowException) and of the buffers pass unchanged; a
// conversion that leaves by an exception does not write the text still
// held back. A link or base that is not a valid URI is kept as written.

#include <ZorvoConverters/ZorvoBaseConverter.h>
#include <ZorvoConverters/ZorvoConvertersExport.h>

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskCharset/VorskCharsetID.h>

#include <cstdint>
#include <string>

namespace ZorvoConvertersNS {

class ZORVOCONVERTERS_EXPORT HTMLConverter : public BaseConverter {
public:
    // A page of untrusted charset whose junk cleaning dropped more than
    // JUNK_BYTES_LIMIT bytes, or more than JUNK_SHARE_LIMIT of what it kept,
    // is not offered to the device.
    static constexpr std::uint32_t JUNK_BYTES_LIMIT = 50;
    static constexpr double JUNK_SHARE_LIMIT = 0.02;
    // The detection looks at the first DETECTION_BYTES bytes of the page.
    static constexpr std::uint32_t DETECTION_BYTES = 65536;
    // The tree of a page costs some thirty to forty times the bytes parsed
    // into it, and the essence, the links and the text taken from it follow
    // that size (a page of small elements or of links costs the most), so a
    // conversion parses at most MAX_PARSED_BYTES bytes of the decoded page
    // and its cost has a bound of its own, whatever the page's size. Pages
    // of documentation reach 8 MiB: they are converted whole. The part
    // parsed ends before the last '<' of the CUT_SEARCH_BYTES bytes before
    // the bound, else before their last ASCII white space, else before
    // their last UTF-8 character start.
    static constexpr std::uint32_t MAX_PARSED_BYTES = 16 * 1024 * 1024;
    static constexpr std::uint32_t CUT_SEARCH_BYTES = 4096;
    // The disk-spilling buffers of a conversion (decoded page, cleaned
    // page, essence, offered page): memory chunk and window.
    static constexpr std::uint32_t SPILL_CHUNK_SIZE = 4096;
    static constexpr std::uint32_t SPILL_MEMORY_LIMIT = 262144;

    // The wrapper between the tree walk and the device that holds text back
    // so that the white space between texts can be normalised. Defined by
    // the library's sources.
    class OutputDeviceWrapper;

    // `temporaryPath`: the folder of the disk-spilling buffers (UTF-8).
    HTMLConverter(const std::string& temporaryPath, bool bodyOnly);
    ~HTMLConverter() override;

    bool BodyOnly() const { return m_BodyOnly; }

    // Decodes the page read from `input` (from its start) into `output`
    // (appended): the UTF-8 mark, then the page in UTF-8. `detected`
    // receives the charset the detection named, `outputCharset` UTF-8
    // (65001); `usable` tells whether the page may be offered to a device
    // (false when a page of untrusted charset lost too many junk bytes).
    // UnsupportedCharsetException for an empty page, a failed detection, or
    // a page of unknown charset and language.
    void PrepareBuffer(Vorsk::BinaryStreamBuf& input, Vorsk::BinaryStreamBuf& output, Vorsk::CHARSET& detected,
                       Vorsk::CHARSET& outputCharset, bool& usable) const;

protected:
    void vConvert(const ConvertParams& params) const override;

private:
    const bool m_BodyOnly;
};

} // namespace ZorvoConvertersNS
