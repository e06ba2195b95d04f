#pragma once
// Configurations for the instance library's tests, read from values
// documents: sections are elements, items carry their identifier in "ID",
// values are empty elements with a "value" attribute.

#include "VorskTestSupport.h"

#include <KytoInstance/ConfigHelpers.h>

#include <VorskConfig/VorskXMLConfig.h>
#include <VorskXML/VorskDOMTree.h>
#include <VorskXML/VorskXMLParser.h>

#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskMessageInfo.h>

#include <gtest/gtest.h>

#include <string>

namespace Tolvan::Testing {

inline VorskConfig::XMLConfigPtr LoadValues(const std::string& document)
{
    VorskXML::DOMTree tree;
    Vorsk::ByteStreamBuf buffer(document);
    tree.Load(VorskXML::Parser(), buffer);
    VorskConfig::XMLConfigPtr config(new VorskConfig::XMLConfig(tree));
    EXPECT_EQ(config->GetErrorLog(), u"");
    return config;
}

// A configuration "Kyto" holding `body`.
inline VorskConfig::XMLConfigPtr Kyto(const std::string& body)
{
    return LoadValues("<Config Name=\"Kyto\">" + body + "</Config>");
}

// An ASCII text as UTF-16.
inline std::u16string W(const std::string& ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

inline std::string N(const std::u16string& text)
{
    return Vorsk::Testing::Utf8(text);
}

// The catalogue message of the exception, %n already filled in.
template <class Call>
std::u16string ErrorText(Call call)
{
    try {
        call();
    } catch (const Vorsk::Exception& error) {
        return error.What();
    }
    ADD_FAILURE() << "no exception";
    return u"";
}

} // namespace Tolvan::Testing
