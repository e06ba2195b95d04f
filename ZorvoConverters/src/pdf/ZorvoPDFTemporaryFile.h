#pragma once
// PDFTemporaryFile: a private copy of a conversion's input on disk, for the
// PDF reader, which opens documents by path and reads them in place.
//
// The file is created new (never over an existing name or link), mode
// 0600, in the given folder or else the user's private temporary directory,
// and removed when the object goes, whatever ended the conversion.

#include <VorskBase/VorskBinaryStreamFwd.h>

#include <cstdint>
#include <string>

namespace ZorvoConvertersNS {

class PDFTemporaryFile {
public:
    // Copies `input` from its read position to its end. `folder` (UTF-8):
    // where the file goes; empty for the user's private temporary
    // directory. Failures of the file throw the file library's exceptions;
    // those of the input (a raised stop flag, a damaged compressed stream)
    // pass unchanged. Nothing is left on disk when the constructor throws.
    PDFTemporaryFile(const std::string& folder, Vorsk::BinaryStreamBuf& input);
    ~PDFTemporaryFile();

    PDFTemporaryFile(const PDFTemporaryFile&) = delete;
    PDFTemporaryFile& operator=(const PDFTemporaryFile&) = delete;

    const std::string& Path() const { return m_Path; }
    // The bytes copied.
    std::uint64_t Size() const { return m_Size; }

private:
    std::string m_Path;
    std::uint64_t m_Size = 0;
};

} // namespace ZorvoConvertersNS
