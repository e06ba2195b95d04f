#pragma once
// FileDetection: the document type of a byte stream, from its first 10240
// bytes.
//
// Detection looks, in this order, for a compound (OLE) document (its
// header anywhere in those bytes; the type then comes from the names of
// the streams under its root), for a byte signature of the type table
// (the first matching row wins), and for what is left, for HTML or XML,
// for a mail message, and for plain text judged by the charset model.
// Every stream gets a type: DOC_UNKNOWN when nothing decides, DOC_EMPTY
// when it holds nothing.
//
// The tables are built once when the library loads and only read
// afterwards, so every member may run on any number of threads at once (a
// single buffer is used by one call at a time). Read errors of the buffer
// pass through as its exceptions.

#include <VorskDetection/VorskDetectionExport.h>

#include <VorskBase/VorskBinaryStreamFwd.h>

#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace VorskDetection {

// Document types. The values are stored and compared by number across
// libraries: they never change. 8, 14, 37, 50, 51 and 73 have no type.
enum DocumentTypes : std::int32_t {
    DOC_HTML = 1,
    DOC_WORD = 2,
    DOC_WORD2 = 3,
    DOC_WORD_FOR_WINDOWS = 4,
    DOC_EXCEL = 5,
    DOC_EXCEL4 = 6,
    DOC_EXCEL3 = 7,
    DOC_EXCEL_OLD = 9,
    DOC_POWERPOINT = 10,
    DOC_POWERPOINT_MAC = 11,
    DOC_POWERPOINT_WINDOWS = 12,
    DOC_ACCESS = 13,
    DOC_PDF = 15,
    DOC_POSTSCRIPT = 16,
    DOC_EPS = 17,
    DOC_RTF = 18,
    DOC_MAIL = 19,
    DOC_WORDPERFECT = 20,
    DOC_TEXT = 21,
    DOC_UNICODE_TEXT = 22,
    // Text that begins with a byte-order mark: an intermediate result of
    // detection, never returned.
    DOC_TEXT_WITH_MARK = 23,
    DOC_WRITE = 24,
    DOC_WINDOWS_HELP = 25,
    DOC_COMPILED_HELP = 26,
    DOC_WORDPRO = 27,
    DOC_LOTUS123 = 28,
    DOC_WORD_FOR_MAC = 29,
    DOC_CSV = 30,
    DOC_PGP_SIGNED = 31,
    DOC_XML = 32,
    // The system's own record documents ("{- ZorvoRecord v:").
    DOC_ZORVO_RECORD = 33,
    DOC_VISIO = 34,
    DOC_ZIP = 35,
    DOC_RAR = 36,
    DOC_TAR = 38,
    DOC_GZIP = 39,
    DOC_CAB = 40,
    DOC_BINHEX = 41,
    DOC_STUFFIT = 42,
    DOC_BMP = 43,
    DOC_GIF = 44,
    DOC_PNG = 45,
    DOC_TIFF = 46,
    DOC_JPEG = 47,
    DOC_ICON = 48,
    DOC_NITF = 49,
    DOC_WAV = 52,
    DOC_MIDI = 53,
    DOC_GUS_PATCH = 54,
    DOC_AVI = 55,
    DOC_MPEG = 56,
    DOC_QUICKTIME = 57,
    DOC_AIFF = 58,
    DOC_WINDOWS_MEDIA_STREAM = 59,
    DOC_WINDOWS_MEDIA = 60,
    DOC_SUN_AUDIO = 61,
    DOC_EXECUTABLE = 62,
    DOC_REGISTRY = 63,
    DOC_TRUETYPE = 64,
    DOC_JAVA_CLASS = 65,
    DOC_OGG = 66,
    DOC_PCL = 67,
    DOC_FRAMEMAKER = 68,
    DOC_OTHER = 69,
    // A compound document of no known kind.
    DOC_OLE_UNKNOWN = 70,
    DOC_UNKNOWN = 71,
    DOC_EMPTY = 72,
    DOC_RESERVED = 74,
};

class VORSKDETECTION_EXPORT FileDetection {
public:
    // One row of the type table.
    struct FileTypeDef {
        // Recognised by the name of a stream directly under a compound
        // document's root, not by a signature.
        bool isOle = false;
        // Handed unchanged to the caller in FileInfo.
        bool flag = false;
        DocumentTypes type = DOC_UNKNOWN;
        std::u16string extension;
        std::u16string description;
        std::u16string oleStreamName;
        std::string signature;
        // The signature may begin at any offset from `offset` to
        // `lastOffset`.
        std::uint32_t offset = 0;
        std::uint32_t lastOffset = 0;
    };

    // The result of detection.
    struct FileInfo {
        DocumentTypes type = DOC_UNKNOWN;
        std::u16string extension;
        bool flag = false;
    };

    // Fills the tables. Runs when the library loads; running it again
    // builds the same tables.
    static void Init();

    // The type of the stream. It does not consume the stream: the bytes it
    // looks at are read again by the caller's next read (a seekable buffer
    // is sought back, any other gets them back as its look-ahead bytes).
    static FileInfo GetType(Vorsk::BinaryStreamBuf& buffer);
    // The type of a compound document from the names of its root's
    // streams: DOC_OLE_UNKNOWN when none is known, when the reader refuses
    // the document, or when the buffer cannot seek (nothing is read then).
    static FileInfo GetOleType(Vorsk::BinaryStreamBuf& buffer);

    // The type, extension and flag of the first row of the type; the
    // default FileInfo when no row has it.
    static FileInfo GetFileInfo(DocumentTypes type);
    // The description of the first row of the type, or "Not defined".
    static std::u16string GetFileType(DocumentTypes type);
    static std::u16string GetFileExt(DocumentTypes type);
    // The MIME type of the type; an empty text when it has none.
    static const std::u16string& MimeType(DocumentTypes type);

    // The tables, in table order.
    static std::vector<FileTypeDef> ms_Type;
    static std::map<DocumentTypes, std::u16string> ms_MimeTypesM;
    static std::set<std::u16string> ms_CommonInvalidHtmlTags;
    static std::list<std::string> ms_EmailTag;
    // Where the compound-document reader spills: TEMP, else TMP, else
    // empty (the user's private temporary folder).
    static std::string ms_TempDirectory;

private:
    friend class FileDetectionTestAccess;

    // HTML (DOC_HTML), XML (DOC_XML) or neither (DOC_UNKNOWN): the verdict
    // on text whose ASCII letters are lower case. `complete` tells that the
    // text is the whole stream, not its first 10240 bytes.
    static DocumentTypes IsHtmlOrXml(Vorsk::BinaryStreamBuf& text, bool complete);
    // Rewinds the buffer and turns A to Z into lower case, up to the first
    // zero byte of each 1024-byte piece; rewinds again.
    static void ToLowerInPlace(Vorsk::BinaryStreamBuf& buffer);
    static bool LooksLikeHtml(const std::u16string& name);
};

} // namespace VorskDetection
