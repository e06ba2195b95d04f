// The document-type table, the MIME types and the lookups by type.

#include <VorskDetection/VorskFileDetection.h>

#include <cstdlib>
#include <string_view>

namespace VorskDetection {

using namespace std::string_view_literals;

// Init() fills these members and the lookups read them. They must be defined above
// g_FileDetectionTables, because objects in one source file are constructed in the order of their
// definitions and Init() needs finished containers. ms_Type keeps the order of TYPE_ROWS, on which
// the lookups by type depend as well.
std::vector<FileDetection::FileTypeDef> FileDetection::ms_Type;
// The reverse of MIME_TYPES: one MIME type for each document type listed there. Types that are not
// listed have no entry.
std::map<DocumentTypes, std::u16string> FileDetection::ms_MimeTypesM;
std::set<std::u16string> FileDetection::ms_CommonInvalidHtmlTags;
std::list<std::string> FileDetection::ms_EmailTag;
// Taken from the environment when Init() runs, so later changes to TEMP or TMP do not show here.
// Empty when neither is set.
std::string FileDetection::ms_TempDirectory;

namespace {

// The constant form of a FileTypeDef. It holds only plain values and pointers or views into string
// literals, so the table is ready before any constructor runs; Init() makes the owning copies.
struct TypeRow {
    // True for types known by a named stream inside an OLE container. Such rows fill oleStreamName
    // and leave signature empty, while the other rows do the reverse.
    bool isOle;
    // GetFileInfo() hands this on from the first row of a type, so rows of the same type should
    // agree on it.
    bool flag;
    DocumentTypes type;
    // May be empty, as it is for DOC_ZORVO_RECORD, so code that builds file names must allow for a
    // type without an extension.
    const char16_t* extension;
    const char16_t* description;
    const char16_t* oleStreamName;
    // A view with its own length, because several signatures contain zero bytes. Read as a plain C
    // string, 00 00 01 BA would end before its first byte and be empty. New rows therefore need
    // the sv suffix.
    std::string_view signature;
    // The first position at which the signature may start, with lastOffset as the last one. Equal
    // values pin it to one place, as 257 and 257 do for the tar row, while 0 and 65535 in the PDF
    // row leave a wide range.
    std::uint32_t offset;
    // Can be left at 0 in a row with a non-zero offset; Init() then sets it to offset.
    std::uint32_t lastOffset;
};

// The rows in the order they are tried: the first match wins. Rows whose
// signature is BF BF BF belong to types found by other means; they give
// those types an extension and a description.
const TypeRow TYPE_ROWS[] = {
    {true, true, DOC_WORD, u"doc", u"Microsoft Word", u"WordDocument", {}, 0, 0},
    {true, false, DOC_EXCEL, u"xls", u"Microsoft Excel", u"Workbook", {}, 0, 0},
    {true, false, DOC_EXCEL, u"xls", u"Microsoft Excel", u"Book", {}, 0, 0},
    {true, false, DOC_POWERPOINT, u"ppt", u"Microsoft Power Point", u"PowerPoint Document", {}, 0, 0},
    {true, false, DOC_VISIO, u"vsd", u"Microsoft Visio", u"VisioDocument", {}, 0, 0},
    {false, true, DOC_HTML, u"html", u"HyperText Markup Language", u"", "<HTML"sv, 0, 0},
    {false, true, DOC_HTML, u"html", u"HyperText Markup Language", u"", "<html"sv, 0, 0},
    {false, true, DOC_EPS, u"eps", u"Encapsulated Post Script", u"", " EPSF-"sv, 0, 0},
    {false, true, DOC_RTF, u"rtf", u"Rich Text Format", u"", "{\\rtf"sv, 0, 0},
    {false, true, DOC_RTF, u"rtf", u"Rich Text Format", u"", "{\\bf "sv, 0, 0},
    {false, true, DOC_WORDPERFECT, u"wp", u"Word Perfect", u"", "\xFFWPC"sv, 0, 0},
    {false, true, DOC_WINDOWS_HELP, u"hlp", u"Windows Help", u"", "?_"sv, 0, 0},
    {false, true, DOC_COMPILED_HELP, u"chm", u"Compiled HTML Help file", u"", "ITSF"sv, 0, 0},
    {false, true, DOC_WRITE, u"wri", u"Microsoft Write", u"", "1\xBE"sv, 0, 0},
    {false, true, DOC_WRITE, u"wri", u"Microsoft Write", u"", "2\xBE"sv, 0, 0},
    {false, false, DOC_ZIP, u"zip", u"Compressed Zip", u"", "PK\x03\x04"sv, 0, 4},
    {false, true, DOC_WORD2, u"doc", u"Microsoft Word 2", u"", "\xDB\xA5\x2D"sv, 0, 0},
    {false, true, DOC_MAIL, u"eml", u"MIME Message", u"", "From"sv, 0, 0},
    {false, true, DOC_MAIL, u"eml", u"MIME Message", u"", "X-From_:"sv, 0, 0},
    {false, true, DOC_MAIL, u"eml", u"MIME Message", u"", "Path:_"sv, 0, 0},
    {false, true, DOC_WORDPRO, u"lwp", u"WordPro", u"", "WordPro"sv, 0, 0},
    {false, false, DOC_LOTUS123, u"wks", u"Lotus 123", u"", "\x00\x00\x02\x00\x04\x04"sv, 0, 0},
    {false, false, DOC_LOTUS123, u"wks", u"Lotus 123", u"", "\xFF\x00\x02\x00\x04\x04"sv, 0, 0},
    {false, false, DOC_LOTUS123, u"wk1", u"Lotus 123", u"", "\x00\x00\x02\x00\x06\x04\x06"sv, 0, 0},
    {false, false, DOC_LOTUS123, u"wk4", u"Lotus 123", u"", "\x00\x00\x1A\x00"sv, 0, 0},
    {false, false, DOC_EXCEL4, u"xls", u"Excel version 4  ", u"", "\x09\x04\x06\x00\x00\x00\x10\x00"sv, 0, 0},
    {false, false, DOC_EXCEL3, u"xls", u"Excel version 3", u"", "\x09\x02\x06\x00\x00\x00\x10\x00"sv, 0, 0},
    {false, false, DOC_EXCEL_OLD, u"xls", u"Excel Windows Old Format", u"", "\x09\x00\x04\x00"sv, 0, 0},
    {false, true, DOC_WORD_FOR_MAC, u"mcw", u"Word for Mac 5.1", u"", "\xFE\x37\x00"sv, 0, 0},
    {false, true, DOC_WORD_FOR_WINDOWS, u"doc", u"Word for Windows", u"", "\x9B\xA5\x21"sv, 0, 0},
    {false, true, DOC_POWERPOINT_MAC, u"ppt", u"PowerPoint for Mac", u"", "\x0B\xAD\xDE\xED"sv, 0, 0},
    {false, true, DOC_POWERPOINT_WINDOWS, u"ppt", u"PowerPoint for Windows", u"", "\xED\xDE\xAD\x0B"sv, 0, 0},
    {false, true, DOC_POSTSCRIPT, u"ps", u"Post Script", u"", "%!!\n%%"sv, 0, 0},
    {false, false, DOC_JPEG, u"jpg", u"JPG, JFIF, JPEG Images", u"", "\xFF\xD8\xFF\xE0"sv, 0, 0},
    {false, false, DOC_BMP, u"bmp", u"Windows Bitmap Images", u"", "BM"sv, 0, 0},
    {false, false, DOC_GIF, u"gif", u"Gif Images", u"", "GIF8"sv, 0, 0},
    {false, false, DOC_PNG, u"png", u"PNG Images", u"", "\x89PNG"sv, 0, 0},
    {false, false, DOC_TIFF, u"tiff", u"TIFF Images", u"", "II*\x00"sv, 0, 0},
    {false, false, DOC_NITF, u"ntf", u"National Image Transmission Format ", u"", "NITF0"sv, 0, 0},
    {false, false, DOC_QUICKTIME, u"mov", u"Quick Time Video", u"", "moov"sv, 4, 4},
    {false, false, DOC_AIFF, u"aiff", u"aiff Video", u"", "AIFF"sv, 8, 8},
    {false, false, DOC_AVI, u"avi", u"AVI Video", u"", "AVI LIST"sv, 8, 8},
    {false, false, DOC_MPEG, u"mpeg", u"Mpeg Video", u"", "\x00\x00\x01\xBA"sv, 0, 0},
    {false, false, DOC_MPEG, u"mpeg", u"Mpeg Video", u"", "\x00\x00\x01\xB3"sv, 0, 0},
    {false, false, DOC_WINDOWS_MEDIA_STREAM, u"wvx", u"Windows Media Video Stream", u"", "<ASX"sv, 0, 0},
    {false, false, DOC_WINDOWS_MEDIA, u"wmv", u"Windows Media Video", u"", "\x30\x26\xB2\x75\x8E\x66\xCF\x11"sv, 0, 0},
    {false, false, DOC_WAV, u"wav", u"Wav audio", u"", "WAVEfmt"sv, 8, 8},
    {false, false, DOC_MIDI, u"mid", u"Midi sequence audio", u"", "MThd"sv, 0, 0},
    {false, false, DOC_SUN_AUDIO, u"au", u"Sun audio", u"", ".snd"sv, 0, 0},
    {false, false, DOC_GUS_PATCH, u"pat", u"GUS/patch format", u"", "GF1PATCH1"sv, 0, 0},
    {false, false, DOC_ICON, u"ico", u"Windows Icons", u"", "\x00\x00\x01\x00"sv, 0, 0},
    {false, false, DOC_ACCESS, u"mdb", u"Access Database", u"", "\x00\x01\x00\x00Stan"sv, 0, 0},
    {false, false, DOC_GZIP, u"gz", u"G-Zip File", u"", "\x1F\x8B"sv, 0, 0},
    {false, false, DOC_RAR, u"rar", u"RAR File", u"", "Rar!"sv, 0, 0},
    {false, false, DOC_TAR, u"tar", u"TAR File", u"", "ustar  "sv, 257, 257},
    {false, false, DOC_TRUETYPE, u"ttf", u"True Type Fonts", u"", "\x00\x01\x00\x00\x00"sv, 0, 0},
    {false, false, DOC_EXECUTABLE, u"exe", u"Windows Binary file", u"", "MZ"sv, 0, 0},
    {false, false, DOC_CAB, u"cab", u"Cab compressed file", u"", "MSCF"sv, 0, 0},
    {false, false, DOC_REGISTRY, u"reg", u"Windows Registry", u"", "REGEDIT"sv, 0, 0},
    {false, false, DOC_XML, u"xml", u"XML", u"", "\xBF\xBF\xBF"sv, 0, 0},
    {false, false, DOC_JAVA_CLASS, u"java", u"Java", u"", "\xCA\xFE\xBA\xBE"sv, 0, 0},
    {false, false, DOC_OGG, u"ogg", u"Ogg Vorbis File Format", u"", "OggS"sv, 0, 0},
    {false, false, DOC_PCL, u"pcl", u"HP Printer Control Language", u"", "\x1B&l"sv, 0, 0},
    {false, false, DOC_PGP_SIGNED, u"pgp", u"PGP SIGNED MESSAGE", u"", "-----BEGIN PGP SIGNED"sv, 0, 0},
    {false, false, DOC_FRAMEMAKER, u"frame", u"FrameMaker format", u"", "<MakerFile"sv, 0, 0},
    {false, false, DOC_BINHEX, u"hqx", u"Bin Hex 4.0", u"", "(This file must be converted with BinHex"sv, 0, 0},
    {false, false, DOC_STUFFIT, u"sit", u"StuffIt", u"", "StuffIt "sv, 0, 0},
    {false, true, DOC_EPS, u"eps", u"Encapsulated Post Script", u"", "EPSF-"sv, 0, 65535},
    {false, true, DOC_POSTSCRIPT, u"ps", u"Post Script", u"", "%!PS-Adobe-"sv, 0, 65535},
    {false, true, DOC_PDF, u"pdf", u"PDF Portable Document Format", u"", "%PDF-1."sv, 0, 65535},
    {false, false, DOC_REGISTRY, u"reg", u"Windows Registry", u"",
     "\x00R\x00" "e\x00g\x00i\x00s\x00t\x00r\x00y\x00 \x00" "E\x00" "d\x00i\x00t\x00o\x00r\x00"sv, 0, 65535},
    {false, false, DOC_ZORVO_RECORD, u"", u"Zorvo Record", u"", "{- ZorvoRecord v:"sv, 0, 65535},
    {false, true, DOC_TEXT_WITH_MARK, u"txt", u"Unicode Text", u"", "\xFF\xFE"sv, 0, 0},
    {false, true, DOC_TEXT_WITH_MARK, u"txt", u"Unicode Text", u"", "\xFE\xFF"sv, 0, 0},
    {false, true, DOC_TEXT_WITH_MARK, u"txt", u"Unicode Text", u"", "\xEF\xBB\xBF"sv, 0, 0},
    {false, true, DOC_TEXT, u"txt", u"Text File", u"", "\xBF\xBF\xBF"sv, 0, 0},
    {false, true, DOC_UNICODE_TEXT, u"txt", u"Unicode Text", u"", "\xBF\xBF\xBF"sv, 0, 0},
    {false, false, DOC_CSV, u"csv", u"Comma Separate Variable", u"", "\xBF\xBF\xBF"sv, 0, 0},
    {false, false, DOC_OTHER, u"other", u"Other document type", u"", "\xBF\xBF\xBF"sv, 0, 0},
    {false, false, DOC_OLE_UNKNOWN, u"oleFile", u"Ole not detected file", u"", "\xBF\xBF\xBF"sv, 0, 0},
    {false, false, DOC_EMPTY, u"empty", u"Empty File", u"", "\xBF\xBF\xBF"sv, 0, 0},
    {false, false, DOC_RESERVED, u"reserve", u"Reserver Format - internal -", u"", "\xBF\xBF\xBF"sv, 0, 0},
    {false, false, DOC_UNKNOWN, u"none", u"Unknown Type File", u"", "\xBF\xBF\xBF"sv, 0, 0},
};

// Grouped by MIME type for easy editing; Init() turns the groups into a map from type to MIME
// type. A type belongs in one group only, since the first entry wins and a later one would be
// ignored. Types left out, such as DOC_VISIO and DOC_RAR, get the empty MIME type from MimeType().
const std::pair<const char16_t*, std::vector<DocumentTypes>> MIME_TYPES[] = {
    {u"text/text", {DOC_TEXT, DOC_UNICODE_TEXT, DOC_CSV}},
    {u"application/msword", {DOC_WORD, DOC_WORD2, DOC_WORD_FOR_WINDOWS, DOC_WORD_FOR_MAC}},
    {u"application/vnd.ms-excel", {DOC_EXCEL, DOC_EXCEL4, DOC_EXCEL3, DOC_EXCEL_OLD}},
    {u"application/vnd.ms-powerpoint", {DOC_POWERPOINT, DOC_POWERPOINT_MAC, DOC_POWERPOINT_WINDOWS}},
    {u"text/html", {DOC_HTML}},
    {u"application/postscript", {DOC_POSTSCRIPT, DOC_EPS}},
    {u"application/rtf", {DOC_RTF}},
    {u"application/wordperfect", {DOC_WORDPERFECT}},
    {u"application/zip", {DOC_ZIP}},
    {u"message/rfc822", {DOC_MAIL}},
    {u"application/lotus-123", {DOC_LOTUS123}},
    {u"image/jpeg", {DOC_JPEG}},
    {u"image/x-ms-bmp", {DOC_BMP}},
    {u"image/gif", {DOC_GIF}},
    {u"image/png", {DOC_PNG}},
    {u"image/tiff", {DOC_TIFF}},
    {u"video/quicktime", {DOC_QUICKTIME}},
    {u"audio/x-aiff", {DOC_AIFF}},
    {u"video/x-msvideo", {DOC_AVI}},
    {u"video/mpeg", {DOC_MPEG}},
    {u"audio/wav", {DOC_WAV}},
    {u"audio/mid", {DOC_MIDI}},
    {u"audio/basic", {DOC_SUN_AUDIO}},
    {u"application/access", {DOC_ACCESS}},
    {u"application/gzip", {DOC_GZIP}},
    {u"application/x-tar", {DOC_TAR}},
    {u"application/octet-stream", {DOC_EXECUTABLE}},
    {u"text/xml", {DOC_XML}},
    {u"application/pdf", {DOC_PDF}},
    // The unknown type last: its MIME type is empty.
    {u"", {DOC_UNKNOWN}},
};

// Tag names that count as HTML although the keyword table does not know
// them: office exports, browser extensions, templating languages.
const char16_t* const COMMON_INVALID_HTML_TAGS[] = {
    u"list",       u"o:p",         u"o:br",        u"doctype",      u"align",
    u"left",       u"right",       u"bgsound",     u"blink",        u"bold",
    u"underline",  u"noframe",     u"noedit",      u"nobreak",      u"nowrap",
    u"humanclick", u"ximg",        u"oas",         u"x-claris-window", u"x-claris-tagview",
    u"x-claris-remotesave", u"x-sas-window", u"x-html", u"x-tab",     u"![if",
    u"![endif]",   u"cfif",        u"cfelse",      u"cfelseif",     u"cfcache",
    u"cfselect",   u"cfset",       u"cfinclude",   u"cfoutput",     u"csscriptdict",
    u"csactiondict", u"csobj",     u"csactions",   u"csaction",     u"csscript",
    u"csactionitem", u"csimport",  u"csbrowser"};

// Lower case, with the colon and one trailing space, so an exact comparison finds them only in
// text that was put in lower case first.
const char* const EMAIL_TAGS[] = {"from: ", "to: ", "date: ", "subject: ", "message-id: ", "newsgroups: "};

// TEMP is asked before TMP, and the first one with a value wins. The value is copied into the
// returned string at once, because the memory behind getenv belongs to the environment.
std::string EnvironmentTempDirectory()
{
    for (const char* name : {"TEMP", "TMP"}) {
        const char* value = std::getenv(name);
        // A variable that is set but empty counts as missing: with an empty TEMP and a filled TMP,
        // the value of TMP is returned.
        if (value != nullptr && *value != '\0')
            return value;
    }
    return {};
}

// Builds the tables when the library loads.
struct FileDetectionTables {
    // Must stay below MIME_TYPES and the ms_ members. MIME_TYPES holds vectors that are built at
    // run time, in order of definition, so an earlier call to Init() would find them unbuilt.
    // Static objects in other source files have no such order and may run their constructors while
    // the tables are still empty.
    FileDetectionTables() { FileDetection::Init(); }
} g_FileDetectionTables;

} // namespace

// Rebuilds all tables from the constants above. Each container is cleared or replaced first, so a
// second call does not double the rows. Nothing here takes a lock, and clearing the map ends the
// references that MimeType() has handed out, so a repeated call must not overlap with lookups or
// with use of those references.
void FileDetection::Init()
{
    ms_Type.clear();
    for (const TypeRow& row : TYPE_ROWS) {
        FileTypeDef definition;
        definition.isOle = row.isOle;
        definition.flag = row.flag;
        definition.type = row.type;
        definition.extension = row.extension;
        definition.description = row.description;
        definition.oleStreamName = row.oleStreamName;
        // Built from the view, which copies the full length including zero bytes.
        definition.signature = std::string(row.signature);
        definition.offset = row.offset;
        // Without this, a row with offset 4 and lastOffset 0 would have its end before its start;
        // it becomes 4 and 4. Rows that give both values, such as 8 and 8, and rows at offset 0
        // pass unchanged.
        definition.lastOffset = row.offset != 0 && row.lastOffset == 0 ? row.offset : row.lastOffset;
        ms_Type.push_back(std::move(definition));
    }
    ms_MimeTypesM.clear();
    // emplace does not overwrite, so the first group that names a type decides. DOC_UNKNOWN gets a
    // real entry with an empty string, which looks to callers just like a missing one.
    for (const auto& [mimeType, types] : MIME_TYPES)
        for (DocumentTypes type : types)
            ms_MimeTypesM.emplace(type, mimeType);
    // The set drops repeated names and allows lookup by tag name without walking the array.
    ms_CommonInvalidHtmlTags = std::set<std::u16string>(std::begin(COMMON_INVALID_HTML_TAGS), std::end(COMMON_INVALID_HTML_TAGS));
    ms_EmailTag = std::list<std::string>(std::begin(EMAIL_TAGS), std::end(EMAIL_TAGS));
    ms_TempDirectory = EnvironmentTempDirectory();
}

// Walks the table in order and answers from the first row of the type. DOC_LOTUS123 has rows for
// wks, wk1 and wk4, so this gives wks whichever signature matched.
FileDetection::FileInfo FileDetection::GetFileInfo(DocumentTypes type)
{
    for (const FileTypeDef& row : ms_Type)
        if (row.type == type)
            return {row.type, row.extension, row.flag};
    // No row has this type: the result is a FileInfo with its default values, not an exception.
    return {};
}

// Uses the first row of the type, like GetFileInfo(). The text comes back exactly as the table has
// it, so the two trailing spaces of the DOC_EXCEL4 description are kept.
std::u16string FileDetection::GetFileType(DocumentTypes type)
{
    for (const FileTypeDef& row : ms_Type)
        if (row.type == type)
            return row.description;
    // Differs from DOC_UNKNOWN, which has a row of its own and gives "Unknown Type File".
    return u"Not defined";
}

// Follows GetFileInfo(), so a type with several extensions yields that of its first row, and a
// type without a row yields the default extension of FileInfo.
std::u16string FileDetection::GetFileExt(DocumentTypes type)
{
    return GetFileInfo(type).extension;
}

// Returns a reference into the shared map, valid until Init() runs again. An empty string covers
// both a type without an entry and DOC_UNKNOWN; DetectFileType() turns either into S_FALSE.
const std::u16string& FileDetection::MimeType(DocumentTypes type)
{
    // Static, so that the reference returned for a missing type outlives the call.
    static const std::u16string none;
    // find leaves the map unchanged, whereas operator[] would insert an empty entry for each
    // missing type into the shared table.
    const auto found = ms_MimeTypesM.find(type);
    return found == ms_MimeTypesM.end() ? none : found->second;
}

} // namespace VorskDetection
