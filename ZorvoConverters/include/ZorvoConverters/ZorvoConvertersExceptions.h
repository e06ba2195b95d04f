#pragma once
// The conversion framework's errors.
//
// Every failure of a conversion is thrown as one of these classes; the
// class says what went wrong, so callers branch on it, and the text, when
// there is one, comes from the "ZORVOCONVERTERS" catalogue
// (<ZorvoConvertersLib/ZorvoConvertersLibMessageIds.h>), which the library
// registers as "ZorvoConvertersMsg-I" when it loads. Most classes are
// thrown without text (default constructor); a throw site with a message
// builds it with VORSK_MESSAGE(Messages::MODULE, Messages::ID, params...).
//
// Like every library exception, copies, Copy and Throw carry the text and
// the most-derived class only, never the message record: a handler on
// another thread or process sees the same class and text, but no message
// id or parameters. Assignment copies the text and shares the record.
//
//   Exception
//     FatalException           the conversion of the document is over
//       CorruptedDocumentException ... UnhandledException
//       CommunicationException
//         ModuleLostException  the module went away, not for this conversion
//     ErrorException           recoverable, caught inside the reader
//       OverflowException      an output device reached its size limit
//     WarningException         recoverable irregularity, caught inside the reader

#include <VorskBase/VorskException.h>

namespace ZorvoConvertersNS {

VORSK_DECLARE_EXCEPTION(Exception, Vorsk::Exception);

VORSK_DECLARE_EXCEPTION(FatalException, Exception);
VORSK_DECLARE_EXCEPTION(ErrorException, Exception);
VORSK_DECLARE_EXCEPTION(WarningException, Exception);

// Malformed data; also what the pipeline makes of a read past the end or a
// seek out of range while a converter reads its input.
VORSK_DECLARE_EXCEPTION(CorruptedDocumentException, FatalException);
VORSK_DECLARE_EXCEPTION(EncryptedDocumentException, FatalException);
VORSK_DECLARE_EXCEPTION(CopyProtectedDocumentException, FatalException);
VORSK_DECLARE_EXCEPTION(UnsupportedVersionException, FatalException);
VORSK_DECLARE_EXCEPTION(UnsupportedCharsetException, FatalException);
// The caller's stop flag was seen raised.
VORSK_DECLARE_EXCEPTION(StopException, FatalException);
// The conversion module did not answer in time.
VORSK_DECLARE_EXCEPTION(TimeoutException, FatalException);
// The conversion module could not be reached, or went away.
VORSK_DECLARE_EXCEPTION(CommunicationException, FatalException);
// The conversion module went away in a way the conversion at hand cannot
// have caused: it had gone before the request reached it, a signal from
// outside ended it (an administrator, the kernel's out-of-memory killer, the
// watchdog of another conversion), or it shut down. Whoever catches
// CommunicationException catches it too; a caller that retries documents
// counts it apart from a module that broke on the document.
VORSK_DECLARE_EXCEPTION(ModuleLostException, CommunicationException);
VORSK_DECLARE_EXCEPTION(CannotConvertException, FatalException);
VORSK_DECLARE_EXCEPTION(NoOutputDeviceException, FatalException);
// The custom conversion script is missing, empty or failed.
VORSK_DECLARE_EXCEPTION(InvalidCustomConverterException, FatalException);
// The custom conversion script produced an unusable intermediate document.
VORSK_DECLARE_EXCEPTION(InvalidFormatCustomConversionException, FatalException);
// The post-conversion script failed.
VORSK_DECLARE_EXCEPTION(InvalidPostConversionException, FatalException);
// The post-conversion script rejected the document.
VORSK_DECLARE_EXCEPTION(RejectedPostConversionException, FatalException);
// The conversion module reported an exception of no known class.
VORSK_DECLARE_EXCEPTION(UnhandledException, FatalException);

VORSK_DECLARE_EXCEPTION(OverflowException, ErrorException);

} // namespace ZorvoConvertersNS
