#pragma once
// The exception tree.
//
// Every error of the system is an object of a class derived from
// BaseException. It carries its final wide text, formatted once when it is
// built, and, when built from a MessageInfo, a counted reference to that
// information so a log can record module, id and parameters. Copy() makes a
// heap copy and Throw() throws a copy of the object's own class, so a worker
// thread can keep an exception and the waiting thread can throw it again.
//
// Each library declares its own classes with VORSK_DECLARE_EXCEPTION in a
// header and defines them with VORSK_DEFINE_EXCEPTION in one source:
//     VORSK_DECLARE_EXCEPTION(CompressionException, Vorsk::Exception);
//     VORSK_DEFINE_EXCEPTION(VorskCompression::CompressionException)
// which gives the five public constructors (default, terminated wide text,
// wide string, counted MessageInfo, copy), Copy and Throw. The copy
// constructor of such a class keeps the text only. Such a class is exported
// by whichever library declares it, private header or public: an error is
// caught in other libraries than the one that throws it, by its type.

#include <VorskBase/VorskBaseExport.h>
#include <VorskBase/VorskMessageInfo.h>
#include <VorskBase/VorskSmartPtr.h>

#include <cstdint>
#include <new>
#include <string>

namespace Platform {
struct ExceptionPointers;
}

namespace Vorsk {

class VORSKBASE_EXPORT BaseException {
public:
    BaseException() = default;
    explicit BaseException(const char16_t* text) : m_What(text != nullptr ? text : u"") {}
    explicit BaseException(const std::u16string& text) : m_What(text) {}
    // The text is the message formatted in the catalogue's current language;
    // an unknown (module, id) makes the constructor throw MessageException.
    explicit BaseException(const SmartPtr<MessageInfo>& info);
    BaseException(const BaseException&) = default;
    BaseException& operator=(const BaseException&) = default;
    virtual ~BaseException();

    virtual const std::u16string& What() const { return m_What; }
    // A heap copy owned by the caller; null when memory is exhausted.
    virtual BaseException* Copy() const;
    // Throws a copy of this object's own class.
    [[noreturn]] virtual void Throw() const;

    const std::u16string& GetWhat() const { return m_What; }
    void SetWhat(const std::u16string& text) { m_What = text; }
    const SmartPtrToConst<MessageInfo>& GetMessageInfo() const { return m_MessageInfo; }

    // The text as UTF-8, for the C++ library's streams and test output.
    std::string WhatUtf8() const;

    // Hands a processor fault to UnhandledExceptionInfo of the installed
    // GlobalNotifications; returns 0 (the fault goes on to be reported).
    static std::int32_t HandleException(const Platform::ExceptionPointers* pointers);

protected:
    // For classes whose copies keep the text only.
    struct TextOnly {};
    BaseException(const BaseException& other, TextOnly) : m_What(other.m_What) {}

private:
    std::u16string m_What;
    SmartPtrToConst<MessageInfo> m_MessageInfo;
};

// The base of every library's exception classes. Its copy constructor keeps
// the text only; assignment copies text and message information.
class VORSKBASE_EXPORT Exception : public BaseException {
public:
    Exception(const Exception& other) : BaseException(other, TextOnly{}) {}
    Exception& operator=(const Exception&) = default;
    ~Exception() override;

protected:
    Exception() = default;
    explicit Exception(const char16_t* text) : BaseException(text) {}
    explicit Exception(const std::u16string& text) : BaseException(text) {}
    explicit Exception(const SmartPtr<MessageInfo>& info) : BaseException(info) {}
};

} // namespace Vorsk

// Declares a library exception class `Name` derived from `Base`. One source
// file of the owning library defines its Copy and Throw with
// VORSK_DEFINE_EXCEPTION(QualifiedName), which anchors the class's vtable
// and type information in that library.
#define VORSK_EXCEPTION_EXPORT __attribute__((visibility("default")))
#define VORSK_DECLARE_EXCEPTION(Name, Base)                                                                            \
    class VORSKBASE_EXPORT VORSK_EXCEPTION_EXPORT Name : public Base {                                                 \
    public:                                                                                                            \
        Name() = default;                                                                                              \
        explicit Name(const char16_t* text) : Base(text) {}                                                            \
        explicit Name(const std::u16string& text) : Base(text) {}                                                      \
        explicit Name(const ::Vorsk::SmartPtr<::Vorsk::MessageInfo>& info) : Base(info) {}                             \
        Name(const Name& other) : Base(other.What()) {}                                                                \
        Name& operator=(const Name&) = default;                                                                        \
        ::Vorsk::BaseException* Copy() const override;                                                                 \
        [[noreturn]] void Throw() const override;                                                                      \
    }

#define VORSK_DEFINE_EXCEPTION(QualifiedName)                   \
    ::Vorsk::BaseException* QualifiedName::Copy() const         \
    {                                                           \
        return new (std::nothrow) QualifiedName(What());        \
    }                                                           \
    void QualifiedName::Throw() const { throw QualifiedName(*this); }

namespace Vorsk {

// Errors of the message catalogue.
VORSK_DECLARE_EXCEPTION(MessageException, Exception);

// Base of the binary stream errors, which carry no text.
VORSK_DECLARE_EXCEPTION(BinaryStreamException, Exception);
// A write stored fewer bytes than asked.
VORSK_DECLARE_EXCEPTION(BinaryStreamPutEOFException, BinaryStreamException);
// A read delivered fewer bytes than asked: the data ended.
VORSK_DECLARE_EXCEPTION(BinaryStreamGetEOFException, BinaryStreamException);
// A watched stop flag was raised.
VORSK_DECLARE_EXCEPTION(BinaryStreamOperationStopped, BinaryStreamException);

// A processor or system fault, reported on its way to ending the process.
// Unlike the library classes its copies keep the message information.
class VORSKBASE_EXPORT SEHException : public BaseException {
public:
    SEHException() = default;
    explicit SEHException(const char16_t* text) : BaseException(text) {}
    explicit SEHException(const std::u16string& text) : BaseException(text) {}
    explicit SEHException(const SmartPtr<MessageInfo>& info) : BaseException(info) {}
    SEHException(const SEHException&) = default;
    SEHException& operator=(const SEHException&) = default;
    BaseException* Copy() const override;
    [[noreturn]] void Throw() const override;
};

} // namespace Vorsk
