// PENDING: stands in for the value-names issue's definitions until it lands.
#include <KytoInstance/ConfigHelpers.h>
namespace Tolvan {
const std::u16string ConfigHelpers::BACKSLASH = u"\\";
const std::u16string ConfigHelpers::INVALID_USER_CHARACTERS = u"\\[]:|<>+=;,?*";
const std::u16string ConfigHelpers::COLON = u":";
const std::u16string ConfigHelpers::QUERY = u"?";
const std::u16string ConfigHelpers::ASTERISK = u"*";
const std::u16string ConfigHelpers::PASSWORD_NAME = u"Password";
const std::u16string ConfigHelpers::WEB_PROXY_PASSWORD_NAME = u"WebProxyPassword";
const std::u16string ConfigHelpers::SUPPORT_SITE_PASSWORD_NAME = u"SupportSitePassword";
const std::u16string ConfigHelpers::MA_SMTP_PASSWORD_NAME = u"SMTPPassword";
const std::u16string ConfigHelpers::READONLY_NAME = u"ReadOnly";
}
