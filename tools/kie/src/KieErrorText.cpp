/*
 * Turns the exception being handled into a message for the user and tells whether it means a
 * damaged index. Both public functions rethrow it with a bare throw and sort it by type, so they
 * must be called inside a catch block; with no exception in flight the program would terminate. A
 * library error without text of its own gets one from EngineRefusal, which falls back on the name
 * of its type.
 */
#include "KieErrorText.h"

#include <KeywordIndexEngine/KIEException.h>
#include <KeywordIndexEngine/KIEIndexFileDamaged.h>

#include <Platform/Utf8.h>

#include <VorskBTree/VorskBTreeExceptions.h>

#include <VorskBase/VorskException.h>

#include <VorskCompression/VorskCompressionExceptions.h>

#include <VorskFile/VorskFileExceptions.h>

#include <cxxabi.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <stdexcept>
#include <system_error>
#include <typeinfo>

namespace Kie {

namespace {

std::string TypeName(const std::type_info& type)
{
    int status = 0;
    // __cxa_demangle returns memory from malloc, hence std::free as the deleter; when it fails,
    // the raw type name is used.
    const std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                            &std::free);
    return status == 0 && name ? name.get() : type.name();
}

// A dynamic_cast also matches classes derived from a listed kind, so naming a base covers its
// whole family.
template <class... Kinds>
bool IsOneOf(const Vorsk::BaseException& error)
{
    return (... || (dynamic_cast<const Kinds*>(&error) != nullptr));
}

// The engine's refusals carry no text of their own.
std::string EngineRefusal(const Vorsk::BaseException& error)
{
    if (dynamic_cast<const Tolvan::KIECannotDoRecoveryIndexIsReadOnly*>(&error))
        return "the index needs recovery, which a reader cannot do";
    if (dynamic_cast<const Tolvan::KIEIndexReadOnly*>(&error))
        return "the index was opened for reading only";
    if (dynamic_cast<const Tolvan::KIEIndexNotStarted*>(&error))
        return "the index engine is not started";
    if (dynamic_cast<const Tolvan::KIEIndexAlreadyStarted*>(&error))
        return "the index engine is started already";
    // The stores' readers refuse what they cannot decode without a text.
    if (dynamic_cast<const Vorsk::BinaryStreamGetEOFException*>(&error))
        return "a file of the index ends before the data it should hold";
    if (dynamic_cast<const VorskFile::SeekOutOfRangeException*>(&error))
        return "a file of the index points beyond its own end";
    if (dynamic_cast<const VorskFile::EmptyListInvalidBlock*>(&error))
        return "the list of free blocks of a file of the index is inconsistent";
    if (dynamic_cast<const VorskCompression::CompressionCorruptedStreamException*>(&error))
        return "compressed data in a file of the index cannot be decoded";
    // typeid on a reference to a polymorphic object gives its real type, so the text names the
    // thrown class and not BaseException.
    return "an error of the kind " + TypeName(typeid(error)) + " without a message";
}

} // namespace

std::string CurrentErrorText()
{
    try {
        throw;
    } catch (const Vorsk::BaseException& error) {
        const std::string text = Platform::NarrowToUtf8(error.What());
        return text.empty() ? EngineRefusal(error) : text;
    } catch (const std::filesystem::filesystem_error& error) {
        // Builds the text from the error code and the first path, such as "/a/b: No such file or
        // directory". This handler must precede the one for std::exception, its base, or it would
        // not be reached.
        std::string text = error.code().message();
        if (!error.path1().empty())
            text = error.path1().string() + ": " + text;
        return text;
    } catch (const std::bad_alloc&) {
        return "out of memory";
    } catch (const std::exception& error) {
        const std::string text = error.what();
        return text.empty() ? "an error of the kind " + TypeName(typeid(error)) + " without a message" : text;
    } catch (...) {
        return "an unknown error";
    }
}

// False also covers errors from outside the libraries, among them IndexDamaged, which is a
// std::runtime_error and so ends in the last handler.
bool CurrentErrorIsDamage()
{
    try {
        throw;
    } catch (const Vorsk::BaseException& error) {
        // A tree refused for want of space or a write is no damage.
        if (IsOneOf<VorskBTree::BTreeReadOnlyException, VorskBTree::BTreeNotEnoughDiskSpaceException,
                    VorskBTree::BTreeRecordTooLargeException>(error))
            return false;
        // Stands after the exclusions above, because BTreeException would also match any of those
        // three that derives from it.
        return IsOneOf<VorskBTree::BTreeException, Tolvan::KIEIndexFileDamaged, Tolvan::KIEInvalidIndexVersionException,
                       Vorsk::BinaryStreamGetEOFException, VorskFile::SeekOutOfRangeException,
                       VorskFile::EmptyListInvalidBlock, VorskCompression::CompressionCorruptedStreamException>(error);
    } catch (...) {
        return false;
    }
}

} // namespace Kie
