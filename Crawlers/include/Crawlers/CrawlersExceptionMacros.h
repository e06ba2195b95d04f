#pragma once
// How the crawlers declare their error classes.
//
// Unlike the library exceptions of VORSK_DECLARE_EXCEPTION, whose copies keep
// the text only, a crawler error's copy (copy constructor, Copy, Throw) keeps
// the text and shares the message information: a worker thread hands an
// error to the thread that waits for it, which logs module, id and
// parameters and rethrows it with its own class.
//
// A root class derives from Vorsk::Exception; every other class derives from
// a root, directly or not. One source of the library defines Copy and Throw
// of each class (src/CrawlersExceptionDefinition.h).

#include <Crawlers/CrawlersExport.h>

#include <VorskBase/VorskException.h>
#include <VorskBase/VorskMessageInfo.h>
#include <VorskBase/VorskSmartPtr.h>

#include <string>

// The constructors every crawler error class has, but the copy constructor.
#define CRAWLERS_EXCEPTION_CONSTRUCTORS(Name, Base)                                                                    \
    Name() = default;                                                                                                  \
    explicit Name(const char16_t* text) : Base(text) {}                                                                \
    explicit Name(const std::u16string& text) : Base(text) {}                                                          \
    explicit Name(const ::Vorsk::SmartPtr<::Vorsk::MessageInfo>& info) : Base(info) {}                                 \
    Name& operator=(const Name&) = default;                                                                            \
    ::Vorsk::BaseException* Copy() const override;                                                                     \
    [[noreturn]] void Throw() const override;

// A root of a crawler error tree. Vorsk::Exception's copy constructor keeps
// the text only; the assignment of the whole base that follows it brings the
// message information along.
#define CRAWLERS_DECLARE_ROOT_EXCEPTION(Name)                                                                          \
    class CRAWLERS_EXPORT Name : public ::Vorsk::Exception {                                                           \
    public:                                                                                                            \
        CRAWLERS_EXCEPTION_CONSTRUCTORS(Name, ::Vorsk::Exception)                                                      \
        Name(const Name& other) : ::Vorsk::Exception(other) { ::Vorsk::Exception::operator=(other); }                  \
    }

// A crawler error derived from a root or from another crawler error.
#define CRAWLERS_DECLARE_EXCEPTION(Name, Base)                                                                         \
    class CRAWLERS_EXPORT Name : public Base {                                                                         \
    public:                                                                                                            \
        CRAWLERS_EXCEPTION_CONSTRUCTORS(Name, Base)                                                                    \
        Name(const Name&) = default;                                                                                   \
    }
