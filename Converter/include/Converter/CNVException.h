#pragma once
// The conversion step's errors.
//
// Every failure that leaves the conversion step is a CNVException or one of
// the fifteen classes below, each derived directly from it, so the
// converting threads and the converter host can tell a stopped conversion,
// an unsupported document, a time-out and an unavailable converter apart
// and record a readable text. Like every library exception, the copy
// constructor, Copy and Throw keep the class and the text only; assignment
// copies the text and shares the message information. The texts come from
// the "CONVERTER" catalogue (<WemboConverter/WemboConverterMessageIds.h>),
// which the library registers as "ConverterMsg-I" when it loads.

#include <Converter/ConverterExport.h>

#include <VorskBase/VorskException.h>

namespace Tolvan {

VORSK_DECLARE_EXCEPTION(CNVException, Vorsk::Exception);

// No converter can serve: the temporary folder is not valid, or the
// conversion module cannot be reached.
VORSK_DECLARE_EXCEPTION(ConverterUnavailableException, CNVException);
// The conversion was stopped.
VORSK_DECLARE_EXCEPTION(ConversionStoppedException, CNVException);
VORSK_DECLARE_EXCEPTION(EncryptedDocumentException, CNVException);
VORSK_DECLARE_EXCEPTION(CopyProtectedDocumentException, CNVException);
VORSK_DECLARE_EXCEPTION(CorruptedDocumentException, CNVException);
VORSK_DECLARE_EXCEPTION(UnsupportedCharsetException, CNVException);
// The version of the document's format is not supported.
VORSK_DECLARE_EXCEPTION(UnsupportedVersionException, CNVException);
// The file format is not supported, or no converter serves it.
VORSK_DECLARE_EXCEPTION(UnsupportedFileFormatException, CNVException);
// The language of the text is not accepted.
VORSK_DECLARE_EXCEPTION(UnsupportedLanguageException, CNVException);
// The configuration has no record for the document's source.
VORSK_DECLARE_EXCEPTION(UnsupportedSourceException, CNVException);
VORSK_DECLARE_EXCEPTION(TimeoutConversionException, CNVException);
// An unexpected exception occurred inside the conversion.
VORSK_DECLARE_EXCEPTION(UnhandledConversionException, CNVException);
// A custom conversion produced an invalid format.
VORSK_DECLARE_EXCEPTION(InvalidFormatCustomConversionException, CNVException);
// The custom converter script is not valid.
VORSK_DECLARE_EXCEPTION(InvalidCustomConverterException, CNVException);
// The post-conversion script rejected the document.
VORSK_DECLARE_EXCEPTION(RejectedDocumentException, CNVException);

} // namespace Tolvan
