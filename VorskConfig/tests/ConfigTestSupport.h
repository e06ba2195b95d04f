#pragma once
// Helpers of the configuration library's tests.

#include "VorskTestSupport.h"

#include <VorskConfig/VorskXMLConfig.h>

#include <VorskXML/VorskDOMTree.h>
#include <VorskXML/VorskXMLParser.h>

#include <VorskBase/VorskByteStreamBuf.h>

#include <string>

namespace VorskConfigTesting {

// A tree of the document.
inline std::unique_ptr<VorskXML::DOMTree> Tree(const std::string& document)
{
    auto tree = std::make_unique<VorskXML::DOMTree>();
    Vorsk::ByteStreamBuf buffer(document);
    tree->Load(VorskXML::Parser(), buffer);
    return tree;
}

// A configuration read from a values document and a definitions document,
// as the file-bound configuration reads them, without files.
class TestConfig : public VorskConfig::XMLConfig {
public:
    TestConfig(const std::string& values, const std::string& definitions)
    {
        if (!values.empty())
            ParseXMLTree(SLASH_WSTRING, *Tree(values)->Root(), SECTION_TYPE_VALUES, false, std::u16string());
        if (!definitions.empty())
            ParseXMLTree(SLASH_WSTRING, *Tree(definitions)->Root(), SECTION_TYPE_DEFAULTS, false,
                         std::u16string());
        AttachDefaultSections(m_Root);
        m_Root->DefaultInstances(m_DefaultInstances);
        m_Root->CommitModifications();
    }

    using XMLConfig::FindSection;
    using XMLConfig::FindValue;
    using XMLConfig::SECTION_TYPE_DEFAULTS;
    using XMLConfig::SECTION_TYPE_VALUES;
};

} // namespace VorskConfigTesting
