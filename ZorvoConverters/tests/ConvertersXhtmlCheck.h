#pragma once
// Validation of written pages against the XHTML 1.0 Strict DTD, by xmllint
// through the system's XML catalogue (w3c-sgml-lib holds the DTD), never
// over the network.

#include "VorskTestSupport.h"

#include <cstdlib>
#include <string>

namespace ZorvoConverters::Testing {

// Whether xmllint and a catalogued XHTML 1.0 Strict DTD are here.
inline bool CanValidateXhtml()
{
    static const bool available = [] {
        if (std::system("xmllint --version >/dev/null 2>&1") != 0)
            return false;
        const Vorsk::Testing::ScratchDirectory scratch;
        const std::string path = scratch.Create(
            "probe.xhtml",
            "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
            "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n"
            "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>t</title></head><body><div/></body></html>\n");
        return std::system(("xmllint --valid --nonet --noout '" + path + "' >/dev/null 2>&1").c_str()) == 0;
    }();
    return available;
}

// xmllint's complaints about `page` (with --valid), empty when it is valid.
inline std::string XhtmlErrors(const std::string& page)
{
    const Vorsk::Testing::ScratchDirectory scratch;
    const std::string path = scratch.Create("page.xhtml", page);
    const std::string errors = scratch.File("errors");
    if (std::system(("xmllint --valid --nonet --noout '" + path + "' 2>'" + errors + "'").c_str()) == 0)
        return std::string();
    const std::string text = Vorsk::Testing::ReadFile(errors);
    return text.empty() ? std::string("xmllint failed") : text;
}

// xmllint's complaints about `document` as XML (well-formedness only).
inline std::string XmlErrors(const std::string& document)
{
    const Vorsk::Testing::ScratchDirectory scratch;
    const std::string path = scratch.Create("document.xml", document);
    const std::string errors = scratch.File("errors");
    if (std::system(("xmllint --nonet --noout '" + path + "' 2>'" + errors + "'").c_str()) == 0)
        return std::string();
    const std::string text = Vorsk::Testing::ReadFile(errors);
    return text.empty() ? std::string("xmllint failed") : text;
}

} // namespace ZorvoConverters::Testing
