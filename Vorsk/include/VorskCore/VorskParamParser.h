#pragma once
// ParamParser: splits a command line into switches with values and plain
// parameters.
//
// With the default prefix "-" and separator ':':
//   -v             switch "v" with the empty value
//   -p:pipe1       "p" = "pipe1"; "-p: pipe1" too (the value may follow
//                  the separator after spaces)
//   -p:            at the end or before another switch: "p" with the empty value
//   -a:b:c         "a" = "b:c" (only the first separator counts)
//   -n:-5          "n" empty and the switch "5": a value cannot begin with
//                  the prefix
//   -, x           plain parameters (a token must be longer than the prefix)
// Quotes may enclose a value, a parameter or any part of either; inside
// them spaces and separators are plain characters and a doubled quote
// stands for one quote. A switch given twice keeps its last value. Unless
// the parser is case-sensitive, switch names are stored and looked up with
// A-Z lowered; values keep their case. An empty prefix makes every token a
// plain parameter. Every text is accepted.

#include <VorskCore/VorskCoreExport.h>

#include <map>
#include <string>
#include <vector>

namespace Vorsk {

class VORSKCORE_EXPORT ParamParser {
public:
    static const std::string DEFAULT_SWITCH_PREFIX; // "-"
    static const char DEFAULT_SWITCH_SEPERATOR;     // ':'
    static const char SPACE;                        // ' '
    static const char DQUOTES;                      // '"'

    // Joins the arguments, the program path included, with one space
    // between two, then parses the text. An argument that holds a space or
    // a quote is quoted on the way (its value part only, for a switch with
    // a value), so it stays one parameter or one value.
    ParamParser(int argc, const char* const* argv, const std::string& prefix = DEFAULT_SWITCH_PREFIX,
                char separator = DEFAULT_SWITCH_SEPERATOR, bool caseSensitive = false);
    explicit ParamParser(const std::string& commandLine, const std::string& prefix = DEFAULT_SWITCH_PREFIX,
                         char separator = DEFAULT_SWITCH_SEPERATOR, bool caseSensitive = false);

    // True when the switch was given, with or without a value.
    bool SwitchPresent(const std::string& name) const;
    // The switch's value; empty when it was not given or had no value.
    const std::string& SwitchValue(const std::string& name) const;
    // The plain parameters, in command-line order.
    const std::vector<std::string>& ParameterWithoutSwitches() const { return m_Parameters; }

private:
    void Parse(const std::string& text, const std::string& prefix, char separator);
    std::string Key(std::string name) const;

    std::map<std::string, std::string> m_Switches;
    std::vector<std::string> m_Parameters;
    bool m_CaseSensitive;

    static const std::string ms_Empty;
};

} // namespace Vorsk
