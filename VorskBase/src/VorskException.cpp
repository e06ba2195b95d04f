/*
 * Implements the exception types, which carry a message text and optionally the MessageInfo it
 * came from. Copy and Throw are overridden per type so that a duplicate or a rethrow through a
 * base pointer keeps the real type.
 */
#include <VorskBase/VorskException.h>

#include <Platform/Utf8.h>

namespace Vorsk {

// The text is fixed here, in the language current at this moment and without file context.
BaseException::BaseException(const SmartPtr<MessageInfo>& info)
    : m_What(info ? info->GetMsg(false, -1) : std::u16string()), m_MessageInfo(info)
{
}

BaseException::~BaseException() = default;

BaseException* BaseException::Copy() const
{
    return new (std::nothrow) BaseException(*this);
}

void BaseException::Throw() const
{
    throw BaseException(*this);
}

std::string BaseException::WhatUtf8() const
{
    return Platform::NarrowToUtf8(What());
}

Exception::~Exception() = default;

VORSK_DEFINE_EXCEPTION(MessageException)
VORSK_DEFINE_EXCEPTION(BinaryStreamException)
VORSK_DEFINE_EXCEPTION(BinaryStreamPutEOFException)
VORSK_DEFINE_EXCEPTION(BinaryStreamGetEOFException)
VORSK_DEFINE_EXCEPTION(BinaryStreamOperationStopped)

BaseException* SEHException::Copy() const
{
    return new (std::nothrow) SEHException(*this);
}

void SEHException::Throw() const
{
    throw SEHException(*this);
}

} // namespace Vorsk
