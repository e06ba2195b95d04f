#include "ConfigPatterns.h"

#include <boost/regex.hpp>

#include <locale>

namespace Tolvan::ConfigPatterns {

namespace {

boost::regex CompileInClassicLocale(const char* pattern)
{
    boost::regex regex;
    regex.imbue(std::locale::classic());
    regex.assign(pattern, boost::regex::perl);
    return regex;
}

// Built when the library loads; only read afterwards, from any thread.
const boost::regex MAIL_ADDRESS =
    CompileInClassicLocale(R"([\w][-.\w]*@[-a-zA-Z0-9]+(?:\.[-a-zA-Z0-9]+)*(?:\.[-a-zA-Z0-9]{2,}))");
const boost::regex HOST_NAME = CompileInClassicLocale(R"([-a-zA-Z0-9_]+(?:\.[-a-zA-Z0-9_]+)*)");

} // namespace

bool IsMailAddress(const std::string& text)
{
    return boost::regex_match(text, MAIL_ADDRESS);
}

bool IsHostName(const std::string& text)
{
    return boost::regex_match(text, HOST_NAME);
}

} // namespace Tolvan::ConfigPatterns
