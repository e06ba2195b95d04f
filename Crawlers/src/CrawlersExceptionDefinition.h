#pragma once
// Defines Copy and Throw of a class declared with CRAWLERS_DECLARE_EXCEPTION
// or CRAWLERS_DECLARE_ROOT_EXCEPTION: both copy the whole object, message
// information included. Used once per class, in the class's source.

#include <VorskBase/VorskException.h>

#include <new>

#define CRAWLERS_DEFINE_EXCEPTION(QualifiedName)                                                                       \
    ::Vorsk::BaseException* QualifiedName::Copy() const                                                                \
    {                                                                                                                  \
        return new (std::nothrow) QualifiedName(*this);                                                                \
    }                                                                                                                  \
    void QualifiedName::Throw() const { throw QualifiedName(*this); }
