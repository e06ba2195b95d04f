#pragma once
// PPTConverter: PowerPoint 97 to 2003 presentations (the "PowerPoint
// Document" stream of a compound document). The stream's records are
// walked in stream order, containers entered; each text atom (UTF-16LE
// characters or Latin-1 bytes) becomes one string of its text followed by
// a line feed, its paragraph (0x0D) and line (0x0B) breaks written as line
// feeds. Text of the main masters (the layouts' placeholder prompts) is
// left out. Only the presentation as last saved is text: a fast save
// appends the objects it changed and leaves their older versions in the
// stream, so the top-level records read are those the persist directories
// of the chain of edits name (the last edit's first), from the edit the
// "Current User" stream points at; when that chain cannot be read, every
// record is. The summary properties are copied into the device's document
// information.
//
// The text is collected before the first output event, so a failure
// leaves the device without a document start: input that is no compound
// document ends with UnsupportedVersionException; an encrypted
// presentation (the "Current User" header token of encrypted documents, or
// an encryption container among the records) with
// EncryptedDocumentException; a damaged storage or a missing document
// stream with CorruptedDocumentException. A record whose length passes its
// container's end ends that container's walk (a cut stream gives the text
// before the cut), containers nest at most MAX_DEPTH deep, and the walk
// only moves forward.

#include <ZorvoConverters/ZorvoConvertersExport.h>
#include <ZorvoConverters/ZorvoBaseConverter.h>

#include <cstdint>
#include <string>

namespace ZorvoConvertersNS {

// "ppt", every switch but the summary step.
class ZORVOCONVERTERS_EXPORT PPTConverter : public BaseConverter {
public:
    static constexpr std::uint32_t MAX_DEPTH = 32;

    explicit PPTConverter(const std::string& temporaryPath);
    ~PPTConverter() override;

protected:
    void vConvert(const ConvertParams& params) const override;
};

} // namespace ZorvoConvertersNS
