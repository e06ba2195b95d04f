#pragma once
// Failure records: how a conversion failure crosses from the host to its
// client. The host classifies the exception it caught (the first class of
// the FailureCode table it belongs to) and writes the code and a text; the
// client throws the same class with that text. (Exported for the tests.)

#include <COMConverter/IZorvoIndexerConverter.h>

#include <VorskBase/VorskBinaryStream.h>

#include <cstdint>
#include <exception>
#include <string>

namespace Tolvan::FailureRecords {

struct Failure {
    std::uint32_t code = FAILURE_UNEXPECTED;
    std::u16string text;
};

// The code and text of `failure`: What for the conversion errors; for
// anything else (code 16) What of a library exception, what() of a
// standard one (read as Windows-1252), the type's name when either text is
// empty, and "Unknown Error..." for an exception of no known kind.
COMCONVERTER_EXPORT Failure Classify(const std::exception_ptr& failure);

// The record: the code (u32), then the text (wide string); not compressed.
COMCONVERTER_EXPORT void Write(Vorsk::BinaryStream& stream, const Failure& failure);
COMCONVERTER_EXPORT Failure Read(Vorsk::BinaryStream& stream);

// Throws the class of codes 0 to 15 with `text`; returns for any other.
COMCONVERTER_EXPORT void ThrowConversionFailure(std::uint32_t code, const std::u16string& text);

} // namespace Tolvan::FailureRecords
