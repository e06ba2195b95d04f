/*
 * Turns a caught exception into a code and a text, carries the pair through a binary stream, and
 * raises an exception from it again. Classify sorts the exception by type and leaves conversion
 * errors to CodeOf; Write and Read share one field order; ThrowConversionFailure undoes CodeOf's
 * mapping. No state is kept between calls. CodeOf and the switch must name the same classes,
 * because a code the switch lacks makes ThrowConversionFailure return instead of throwing.
 */
#include "FailureRecords.h"

#include <COMConverter/COMConverterExceptions.h>

#include <Converter/CNVException.h>

#include <VorskCharset/VorskConvert.h>

#include <Platform/Utf8.h>

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

namespace Tolvan::FailureRecords {

namespace {

std::u16string TypeName(const std::type_info& type)
{
    int status = 0;
    // Given no buffer, the demangler allocates its result with malloc, so it is released with
    // std::free, which accepts the null of a failed call. In that case the mangled name is used.
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::u16string name = Platform::WidenUtf8(status == 0 && demangled != nullptr ? demangled : type.name());
    std::free(demangled);
    return name;
}

// The code of a conversion error: the first class of the table it is.
std::uint32_t CodeOf(const CNVException& error)
{
    // The casts also match derived classes, so the order decides: a class placed after one of its
    // own bases would never be reached. A class derived from UnsupportedVersionException without
    // its own entry gets that base's code, 6.
    if (dynamic_cast<const ConverterUnavailableException*>(&error))
        return FAILURE_CONVERTER_UNAVAILABLE;
    if (dynamic_cast<const ConversionStoppedException*>(&error))
        return FAILURE_CONVERSION_STOPPED;
    if (dynamic_cast<const EncryptedDocumentException*>(&error))
        return FAILURE_ENCRYPTED_DOCUMENT;
    if (dynamic_cast<const CopyProtectedDocumentException*>(&error))
        return FAILURE_COPY_PROTECTED_DOCUMENT;
    if (dynamic_cast<const CorruptedDocumentException*>(&error))
        return FAILURE_CORRUPTED_DOCUMENT;
    if (dynamic_cast<const UnsupportedCharsetException*>(&error))
        return FAILURE_UNSUPPORTED_CHARSET;
    if (dynamic_cast<const UnsupportedVersionException*>(&error))
        return FAILURE_UNSUPPORTED_VERSION;
    if (dynamic_cast<const UnsupportedFileFormatException*>(&error))
        return FAILURE_UNSUPPORTED_FILE_FORMAT;
    if (dynamic_cast<const UnsupportedLanguageException*>(&error))
        return FAILURE_UNSUPPORTED_LANGUAGE;
    if (dynamic_cast<const UnsupportedSourceException*>(&error))
        return FAILURE_UNSUPPORTED_SOURCE;
    if (dynamic_cast<const InvalidBuildForRemoteConverter*>(&error))
        return FAILURE_INVALID_BUILD;
    if (dynamic_cast<const TimeoutConversionException*>(&error))
        return FAILURE_TIMEOUT;
    if (dynamic_cast<const UnhandledConversionException*>(&error))
        return FAILURE_UNHANDLED_CONVERSION;
    if (dynamic_cast<const InvalidFormatCustomConversionException*>(&error))
        return FAILURE_INVALID_FORMAT_CUSTOM_CONVERSION;
    if (dynamic_cast<const InvalidCustomConverterException*>(&error))
        return FAILURE_INVALID_CUSTOM_CONVERTER;
    // CNVException itself ends here, as does a descendant with no listed base, such as
    // RejectedDocumentException: code 15.
    return FAILURE_CONVERSION;
}

} // namespace

Failure Classify(const std::exception_ptr& failure)
{
    try {
        // Rethrowing gives the handlers the real type to choose by. The pointer must not be null.
        // The handlers run from the narrowest class to the widest, since the first match wins.
        std::rethrow_exception(failure);
    } catch (const CNVException& error) {
        return {CodeOf(error), error.What()};
    } catch (const Vorsk::BaseException& error) {
        return {FAILURE_UNEXPECTED, error.What().empty() ? TypeName(typeid(error)) : error.What()};
    } catch (const std::exception& error) {
        // Stays empty when what() is empty, which selects the type name below. The byte E9 in
        // "caf\xE9" becomes the one character U+00E9.
        std::u16string text;
        VorskCharset::Conv::Convert(Vorsk::CHARSET_CP1252, Vorsk::CHARSET_UCS2LE, std::string(error.what()), text);
        return {FAILURE_UNEXPECTED, text.empty() ? TypeName(typeid(error)) : text};
    } catch (...) {
        return {FAILURE_UNEXPECTED, u"Unknown Error..."};
    }
}

void Write(Vorsk::BinaryStream& stream, const Failure& failure)
{
    stream << failure.code << failure.text;
}

Failure Read(Vorsk::BinaryStream& stream)
{
    Failure failure;
    // Same order as in Write: code first, then text.
    stream >> failure.code >> failure.text;
    return failure;
}

void ThrowConversionFailure(std::uint32_t code, const std::u16string& text)
{
    switch (code) {
    case FAILURE_CONVERTER_UNAVAILABLE:
        throw ConverterUnavailableException(text);
    case FAILURE_CONVERSION_STOPPED:
        throw ConversionStoppedException(text);
    case FAILURE_ENCRYPTED_DOCUMENT:
        throw EncryptedDocumentException(text);
    case FAILURE_COPY_PROTECTED_DOCUMENT:
        throw CopyProtectedDocumentException(text);
    case FAILURE_CORRUPTED_DOCUMENT:
        throw CorruptedDocumentException(text);
    case FAILURE_UNSUPPORTED_CHARSET:
        throw UnsupportedCharsetException(text);
    case FAILURE_UNSUPPORTED_VERSION:
        throw UnsupportedVersionException(text);
    case FAILURE_UNSUPPORTED_FILE_FORMAT:
        throw UnsupportedFileFormatException(text);
    case FAILURE_UNSUPPORTED_LANGUAGE:
        throw UnsupportedLanguageException(text);
    case FAILURE_UNSUPPORTED_SOURCE:
        throw UnsupportedSourceException(text);
    case FAILURE_INVALID_BUILD:
        throw InvalidBuildForRemoteConverter(text);
    case FAILURE_TIMEOUT:
        throw TimeoutConversionException(text);
    case FAILURE_UNHANDLED_CONVERSION:
        throw UnhandledConversionException(text);
    case FAILURE_INVALID_FORMAT_CUSTOM_CONVERSION:
        throw InvalidFormatCustomConversionException(text);
    case FAILURE_INVALID_CUSTOM_CONVERTER:
        throw InvalidCustomConverterException(text);
    case FAILURE_CONVERSION:
        throw CNVException(text);
    default:
        // Code 16 and unknown codes come back to the caller, which has to deal with them after the
        // call.
        return;
    }
}

} // namespace Tolvan::FailureRecords
