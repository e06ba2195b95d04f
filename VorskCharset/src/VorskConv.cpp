/*
 * Picks the conversion function for one charset or for a pair. Reader and writer selection try the
 * Unicode forms, then the 8-bit charsets, and fall back to a byte copy, so neither returns null;
 * the pair selection builds on both and can return null.
 */
#include <VorskCharset/VorskConv.h>

#include "VorskConvDetail.h"

namespace VorskCharset::Conv {

ConversionFunction MbToWcConversionFunction(Vorsk::CHARSET id)
{
    // The Unicode forms first (the usual case); no id is of both kinds.
    if (ConversionFunction function = Detail::UnicodeFormReader(id))
        return function;
    if (ConversionFunction function = Detail::SingleByteReader(id))
        return function;
    return &Detail::CopyBytes;
}

ConversionFunction WcToMbConversionFunction(Vorsk::CHARSET id)
{
    if (ConversionFunction function = Detail::UnicodeFormWriter(id))
        return function;
    if (ConversionFunction function = Detail::SingleByteWriter(id))
        return function;
    return &Detail::CopyBytes;
}

ContinuedConversion::ContinuedConversion(ConversionFunction function)
    : m_Function(function), m_Stateful(Detail::StatefulForm(function))
{
}

ConversionFunction FastConversionFunction(Vorsk::CHARSET source, Vorsk::CHARSET target)
{
    // Tested before the UCS2LE cases, so 1201 to 1201 is a copy and never reaches the writer.
    if (source == target)
        return &Detail::CopyBytes;
    if (source == Vorsk::CHARSET_UCS2LE)
        return WcToMbConversionFunction(target);
    if (target == Vorsk::CHARSET_UCS2LE)
        return MbToWcConversionFunction(source);
    if (source == Vorsk::CHARSET_CP1252 && target == Vorsk::CHARSET_UTF8)
        return &Detail::Cp1252ToUtf8;
    // No single function covers the pair, for example 1250 to 1251; the caller must chain two.
    return nullptr;
}

} // namespace VorskCharset::Conv
