/*
 * Splits a command line into switches, with or without a value, and plain parameters. The argv
 * constructor first joins its arguments into one line, quoting where needed, so that both
 * constructors share Parse. Parse walks the text once and stores switches under Key, the same
 * normalisation the lookups use. For example, `-out:"a b" file -v` gives out the value `a b`, one
 * parameter `file`, and a switch v with an empty value.
 */
#include <VorskCore/VorskParamParser.h>

namespace Vorsk {

const std::string ParamParser::DEFAULT_SWITCH_PREFIX = "-";
const char ParamParser::DEFAULT_SWITCH_SEPERATOR = ':';
const char ParamParser::SPACE = ' ';
const char ParamParser::DQUOTES = '"';
// SwitchValue returns a reference, so the not-found case needs a string that outlives the call.
const std::string ParamParser::ms_Empty;

namespace {

bool StartsWith(const std::string& text, const std::string& prefix)
{
    // A text shorter than the prefix compares unequal, so no length check is needed.
    return text.compare(0, prefix.size(), prefix) == 0;
}

// `text` between quotes, its own quotes doubled.
std::string Quoted(const std::string& text)
{
    std::string quoted(1, ParamParser::DQUOTES);
    for (const char c : text) {
        quoted += c;
        // Parse reads a doubled quote inside quotes as one literal quote.
        if (c == ParamParser::DQUOTES)
            quoted += c;
    }
    quoted += ParamParser::DQUOTES;
    return quoted;
}

// One argument as it is joined into the command line. Only what needs it is
// quoted: a switch keeps its prefix, name and separator outside the quotes,
// where the parser recognises them.
std::string JoinedArgument(const std::string& argument, const std::string& prefix, char separator)
{
    static const char SPECIAL[] = {ParamParser::SPACE, ParamParser::DQUOTES, '\0'};
    const std::size_t special = argument.find_first_of(SPECIAL);
    if (special == std::string::npos)
        return argument;
    std::size_t valueStart = 0;
    if (!prefix.empty() && argument.size() > prefix.size() && StartsWith(argument, prefix)) {
        const std::size_t split = argument.find(separator, prefix.size());
        // Only a separator ahead of the first special character splits off the value: `-out:a b`
        // becomes `-out:"a b"`. Otherwise the whole argument is quoted.
        if (split != std::string::npos && split < special)
            valueStart = split + 1;
    }
    return argument.substr(0, valueStart) + Quoted(argument.substr(valueStart));
}

} // namespace

ParamParser::ParamParser(int argc, const char* const* argv, const std::string& prefix, char separator,
                         bool caseSensitive)
    : m_CaseSensitive(caseSensitive)
{
    std::string commandLine;
    for (int i = 0; i < argc; ++i) {
        if (i > 0)
            commandLine += SPACE;
        if (argv[i] != nullptr)
            commandLine += JoinedArgument(argv[i], prefix, separator);
    }
    // m_CaseSensitive is already set by now, which matters because Parse calls Key.
    Parse(commandLine, prefix, separator);
}

ParamParser::ParamParser(const std::string& commandLine, const std::string& prefix, char separator,
                         bool caseSensitive)
    : m_CaseSensitive(caseSensitive)
{
    Parse(commandLine, prefix, separator);
}

std::string ParamParser::Key(std::string name) const
{
    if (!m_CaseSensitive) {
        for (char& c : name) {
            // Folds ASCII letters only, so the result does not depend on the locale.
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return name;
}

bool ParamParser::SwitchPresent(const std::string& name) const
{
    return m_Switches.find(Key(name)) != m_Switches.end();
}

// An absent switch and one without a value both give an empty string; SwitchPresent tells them
// apart.
const std::string& ParamParser::SwitchValue(const std::string& name) const
{
    const auto found = m_Switches.find(Key(name));
    return found != m_Switches.end() ? found->second : ms_Empty;
}

void ParamParser::Parse(const std::string& text, const std::string& prefix, char separator)
{
    std::string token;   // a parameter, a value, or the start of any token
    std::string name;    // the switch being read
    std::string pending; // a switch whose separator was read; its value is to come
    bool inSwitch = false;
    bool inQuotes = false;

    // A repeated switch keeps its last value.
    const auto store = [this](const std::string& key, const std::string& value) { m_Switches[Key(key)] = value; };
    // Adds a character to the switch name or the token. Quoted characters come through here as
    // well, so quotes do not stop a token from becoming a switch. A lone prefix is not longer than
    // itself and stays a parameter.
    const auto add = [&](char c) {
        if (inSwitch) {
            name += c;
            return;
        }
        token += c;
        if (!prefix.empty() && token.size() > prefix.size() && StartsWith(token, prefix)) {
            // The token is a switch; a switch still waiting for its value gets none.
            if (!pending.empty()) {
                store(pending, std::string());
                pending.clear();
            }
            inSwitch = true;
            name = token.substr(prefix.size());
            token.clear();
        }
    };

    // The extra round at i == text.size() acts as a final space and flushes the last token.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        const bool end = i == text.size();
        const char c = end ? '\0' : text[i];
        if (inQuotes && !end) {
            if (c != DQUOTES) {
                add(c);
            } else if (i + 1 < text.size() && text[i + 1] == DQUOTES) {
                add(DQUOTES);
                // Skips the second quote of the pair.
                ++i;
            } else {
                inQuotes = false;
            }
            continue;
        }
        // The end of the text closes an open quote too.
        inQuotes = false;
        // The separator counts only while a name is being read. `a:b` therefore stays one
        // parameter, and `-u:x:y` gives u the value `x:y`.
        if (!end && c == separator && inSwitch) {
            pending = name;
            name.clear();
            inSwitch = false;
        } else if (end || c == SPACE) {
            if (inSwitch) {
                if (!name.empty()) {
                    store(name, std::string());
                    name.clear();
                }
                inSwitch = false;
            } else if (!token.empty()) {
                // A pending switch survives spaces, so `-out: file` also gives out the value
                // `file`.
                if (!pending.empty()) {
                    store(pending, token);
                    pending.clear();
                } else {
                    m_Parameters.push_back(token);
                }
                token.clear();
            }
        } else if (c == DQUOTES) {
            inQuotes = true;
        } else {
            add(c);
        }
    }
    // The text ended right after a separator, as in `-out:`; the switch is still recorded, with an
    // empty value.
    if (!pending.empty())
        store(pending, std::string());
}

} // namespace Vorsk
