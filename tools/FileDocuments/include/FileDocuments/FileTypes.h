#pragma once
// Which converter reads a file, chosen as a file source with the server's
// default document types chooses: first by the file's extension (the
// types of the default definitions: HTML, text, PDF, Word, Excel,
// PowerPoint, RTF, XML, ZIP), then, for any other name (Markdown, README,
// copyright files, sources...), by the type the detection library finds in
// the file's first bytes, through the converters factory's own table of
// the document types its converters read. Where the definitions ignore
// the "other" and "no extension" types, the tools detect them: a file of a
// type no converter reads (an image, a compressed file, a program) is
// skipped with its detected type named.
//
// Detection reads at most DETECTION_BYTES of the file, from memory: it
// opens no document and runs no converter.

#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskDetection/VorskFileDetection.h>

#include <Platform/Utf8.h>

#include <ZorvoConverters/ZorvoConverterType.h>
#include <ZorvoConverters/ZorvoConvertersFactory.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <utility>

namespace FileDocuments {

using ZorvoConvertersNS::CONVERTER_TYPE_ENUM;

// The bytes of a file the detection looks at.
inline constexpr std::size_t DETECTION_BYTES = 10240;

struct ExtensionConverter {
    const char* Extension; // lower case, without its dot
    CONVERTER_TYPE_ENUM Converter;
};

// The extensions of the default definitions' document types, each with the
// converter its type binds to.
inline constexpr ExtensionConverter DEFAULT_EXTENSIONS[] = {
    {"html", ZorvoConvertersNS::CONVERTER_TYPE_HTML}, {"htm", ZorvoConvertersNS::CONVERTER_TYPE_HTML},
    {"xhtml", ZorvoConvertersNS::CONVERTER_TYPE_HTML}, {"txt", ZorvoConvertersNS::CONVERTER_TYPE_TXT},
    {"pdf", ZorvoConvertersNS::CONVERTER_TYPE_PDF},    {"doc", ZorvoConvertersNS::CONVERTER_TYPE_DOC},
    {"xls", ZorvoConvertersNS::CONVERTER_TYPE_XLS},    {"ppt", ZorvoConvertersNS::CONVERTER_TYPE_PPT},
    {"rtf", ZorvoConvertersNS::CONVERTER_TYPE_RTF},    {"xml", ZorvoConvertersNS::CONVERTER_TYPE_XML},
    {"zip", ZorvoConvertersNS::CONVERTER_TYPE_ZIP},
};

// The file name's extension in lower case, without its dot; empty for a
// name without one ("README", ".profile", "archive.").
inline std::string LowerExtension(const std::string& fileName)
{
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == fileName.size())
        return std::string();
    std::string extension = fileName.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

// The converter the definitions bind the file name's extension to, or
// CONVERTER_TYPE_NONE when they name no type of it.
inline CONVERTER_TYPE_ENUM ConverterOfExtension(const std::string& fileName)
{
    const std::string extension = LowerExtension(fileName);
    for (const ExtensionConverter& entry : DEFAULT_EXTENSIONS)
        if (extension == entry.Extension)
            return entry.Converter;
    return ZorvoConvertersNS::CONVERTER_TYPE_NONE;
}

// What detection found in a file's first bytes.
struct DetectedType {
    VorskDetection::DocumentTypes Type = VorskDetection::DOC_UNKNOWN;
    // The converter that reads it, or CONVERTER_TYPE_NONE.
    CONVERTER_TYPE_ENUM Converter = ZorvoConvertersNS::CONVERTER_TYPE_NONE;
};

inline DetectedType DetectType(const std::string& firstBytes)
{
    Vorsk::ByteStreamBuf buffer(firstBytes.substr(0, DETECTION_BYTES));
    DetectedType detected;
    detected.Type = VorskDetection::FileDetection::GetType(buffer).type;
    detected.Converter = ZorvoConvertersNS::ConvertersFactory::DocumentTypeToConverterType(detected.Type);
    return detected;
}

// How a detected type is named to a user: the detection library's
// description of it.
inline std::string DescribeType(VorskDetection::DocumentTypes type)
{
    return Platform::NarrowToUtf8(VorskDetection::FileDetection::GetFileType(type));
}

// The name of a converter, as the definitions bind types to it.
inline const char* ConverterName(CONVERTER_TYPE_ENUM converter)
{
    switch (converter) {
    case ZorvoConvertersNS::CONVERTER_TYPE_HTML:
        return "html";
    case ZorvoConvertersNS::CONVERTER_TYPE_TXT:
        return "plaintext";
    case ZorvoConvertersNS::CONVERTER_TYPE_PDF:
        return "pdf";
    case ZorvoConvertersNS::CONVERTER_TYPE_DOC:
        return "word";
    case ZorvoConvertersNS::CONVERTER_TYPE_XLS:
        return "excel";
    case ZorvoConvertersNS::CONVERTER_TYPE_PPT:
        return "powerpoint";
    case ZorvoConvertersNS::CONVERTER_TYPE_RTF:
        return "rtf";
    case ZorvoConvertersNS::CONVERTER_TYPE_XML:
        return "xml";
    case ZorvoConvertersNS::CONVERTER_TYPE_ZIP:
        return "zip";
    case ZorvoConvertersNS::CONVERTER_TYPE_WP:
        return "wordperfect";
    case ZorvoConvertersNS::CONVERTER_TYPE_VSD:
        return "visio";
    case ZorvoConvertersNS::CONVERTER_TYPE_RECORD:
        return "record";
    default:
        return "none";
    }
}

} // namespace FileDocuments
