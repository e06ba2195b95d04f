/*
 * Collects what is needed to build a message: a module and message number, parameters, an optional
 * system error and the source position. Parameters are turned into text as they are added, while
 * GetMsg looks up the pattern and puts everything together on each call, so its result follows the
 * language asked for.
 */
#include <VorskBase/VorskMessageInfo.h>

#include <VorskBase/VorskMessages.h>

#include <Platform/SystemError.h>
#include <Platform/Utf8.h>

#include <cstdio>
#include <string>

namespace Vorsk {

namespace {

constexpr std::size_t MAX_NARROW_PARAMETER = 1024;

// Each byte becomes one code unit. The unsigned type matters: byte 0xE9 gives 0x00E9, where a
// signed char would give 0xFFE9.
std::u16string WidenAscii(const std::string& text)
{
    std::u16string wide;
    wide.reserve(text.size());
    for (unsigned char c : text)
        wide.push_back(c);
    return wide;
}

} // namespace

const std::u16string MessageInfo::EMPTY_PARAM_VALUE = u"\"\"";

// The two strings are kept as pointers, so they must outlive this object; string literals do.
MessageInfo::MessageInfo(const char* module, std::int32_t messageId, const char* contextFile, std::int32_t contextLine)
    : m_Module(module), m_MessageId(messageId), m_ContextFile(contextFile), m_ContextLine(contextLine)
{
}

// Without a module there is no pattern, and GetMsg returns just the system error text.
MessageInfo::MessageInfo(std::uint32_t errorCode, const char* contextFile, std::int32_t contextLine)
    : m_Module(nullptr), m_MessageId(-1), m_ContextFile(contextFile), m_ContextLine(contextLine)
{
    SetLastError(errorCode);
}

void MessageInfo::AddParameter(std::int32_t value)
{
    AddParameter(static_cast<std::int64_t>(value));
}

void MessageInfo::AddParameter(std::uint32_t value)
{
    AddParameter(static_cast<std::uint64_t>(value));
}

void MessageInfo::AddParameter(std::int64_t value)
{
    m_Parameters.push_back(WidenAscii(std::to_string(value)));
}

void MessageInfo::AddParameter(std::uint64_t value)
{
    m_Parameters.push_back(WidenAscii(std::to_string(value)));
}

void MessageInfo::AddParameter(double value)
{
    char text[64];
    // This format keeps six significant digits: 1234567.0 becomes 1.23457e+06.
    std::snprintf(text, sizeof text, "%g", value);
    m_Parameters.push_back(WidenAscii(text));
}

void MessageInfo::AddParameter(const std::string& value)
{
    std::u16string wide = Platform::WidenUtf8(value);
    // The limit counts UTF-16 units after the conversion. Text passed as UTF-16 is not cut.
    if (wide.size() > MAX_NARROW_PARAMETER)
        wide.resize(MAX_NARROW_PARAMETER);
    AddParameter(wide);
}

void MessageInfo::AddParameter(const std::u16string& value)
{
    m_Parameters.push_back(value.empty() ? EMPTY_PARAM_VALUE : value);
}

void MessageInfo::SetLastError(std::uint32_t errorCode)
{
    if (errorCode == 0)
        m_LastError.clear();
    else
        m_LastError = Platform::SystemErrorText(static_cast<int>(errorCode));
}

std::u16string MessageInfo::GetMsg(bool withContext, std::int32_t language) const
{
    // A message missing from the catalogue makes ReadMessage throw, and the exception leaves this
    // method.
    const std::u16string pattern =
        m_Module != nullptr ? VorskMessages::ReadMessage(m_Module, m_MessageId, language) : std::u16string();

    // One left-to-right pass: a token is '%' and the longest run of digits
    // after it. Inserted parameter text is not scanned again.
    std::u16string text;
    text.reserve(pattern.size());
    // With the parameters "a" and "b", the pattern "%1: %2 %9" gives "a: b %9".
    for (std::size_t i = 0; i < pattern.size();) {
        if (pattern[i] == u'%') {
            std::size_t end = i + 1;
            while (end < pattern.size() && pattern[end] >= u'0' && pattern[end] <= u'9')
                ++end;
            const std::size_t digits = end - i - 1;
            std::uint64_t number = 0;
            // Ten digits always fit in 64 bits, so the number cannot overflow; longer runs are not
            // converted.
            for (std::size_t k = i + 1; k < end && digits <= 10; ++k)
                number = number * 10 + (pattern[k] - u'0');
            // Parameters count from 1, and "%12" means the twelfth, not the first followed by a 2.
            // A lone '%', a zero or a number without a parameter is copied unchanged.
            if (digits >= 1 && digits <= 10 && number >= 1 && number <= m_Parameters.size())
                text += m_Parameters[number - 1];
            else
                text.append(pattern, i, end - i);
            i = end;
            continue;
        }
        text.push_back(pattern[i]);
        ++i;
    }

    // The parentheses appear only when there is message text for the system error to follow.
    if (!m_LastError.empty())
        text = text.empty() ? m_LastError : text + u" (" + m_LastError + u")";

    if (withContext) {
        std::string file = m_ContextFile != nullptr ? m_ContextFile : "";
        if (file.size() > 1024)
            file.resize(1024);
        text += u" (" + WidenAscii(file) + u":" + WidenAscii(std::to_string(m_ContextLine)) + u")";
    }
    return text;
}

SmartPtr<MessageInfo> MakeSystemErrorMessage(std::uint32_t errorCode, const char* contextFile,
                                             std::int32_t contextLine)
{
    return SmartPtr<MessageInfo>(new MessageInfo(errorCode, contextFile, contextLine));
}

} // namespace Vorsk
