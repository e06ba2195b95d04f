#include "KytoScript.h"

#include "ArgumentsCollection.h"
#include "ModuleRegistration.h"
#include "ScriptText.h"
#include "WScriptObject.h"

#include <VorskCOMHelper/VorskActiveScript.h>

#include <VorskBase/VorskException.h>
#include <VorskBase/VorskString.h>

#include <Platform/ControlCharacters.h>
#include <Platform/Utf8.h>

#include <cstdio>
#include <string>
#include <vector>

namespace VorskCOM::Script {

namespace KytoScriptDetail {

constexpr char USAGE[] =
    "Usage: KytoScript <script.js> [words...]\n"
    "       KytoScript -RegServer <module>\n"
    "       KytoScript -UnregServer <module>\n";

bool IsSwitch(const std::string& word, const char* name)
{
    return word.size() > 1 && word[0] == '-' &&
           Vorsk::NoCase::IsEqual(word.substr(1), name);
}

// The result code of a failed call the error came from, unless the
// description names it already; nothing for the script's own errors.
std::string CodeSuffix(const ActiveScript::Exception& failure)
{
    if (failure.Code() == Platform::E_FAIL || Platform::SUCCEEDED(failure.Code()))
        return {};
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(failure.Code()));
    if (Platform::NarrowToUtf8(failure.Description()).find(hex) != std::string::npos)
        return {};
    return std::string(" (") + hex + ")";
}

int Register(const std::string& module, Registration what, std::ostream& errors)
{
    std::string message;
    if (RegisterModule(module, what, message))
        return 0;
    errors << message << '\n';
    return EXIT_SCRIPT_ERROR;
}

// An error line as the error stream shows it.
std::string ErrorLine(const std::string& line, const Terminals& terminals)
{
    return terminals.errors ? Platform::VisibleText(line, true) : line;
}

int RunScript(const std::string& path, const std::vector<std::u16string>& words, std::ostream& output,
              std::ostream& errors, const Terminals& terminals)
{
    std::u16string code;
    ScriptTextError error;
    if (!ReadScriptText(path, code, error)) {
        errors << ErrorLine(path + ": " + error.reason, terminals) << '\n';
        return EXIT_USAGE;
    }
    Vorsk::SmartPtr<WScriptObject> host(WScriptObject::Create(words, output, terminals.output), false);
    try {
        ActiveScript script(u"JScript");
        ActiveScript::NamedItems items;
        items[u"WScript"] = Vorsk::SmartPtr<Platform::IDispatch>(host.Get());
        try {
            // WScript.Arguments as a collection first, in the same engine.
            script.Execute(ArgumentsCollectionCode(), items);
            script.Execute(code, items);
        } catch (const ActiveScript::Exception& failure) {
            // Quit's unwinding, caught or not, ends the run with its code;
            // nothing after it is reported.
            if (host->QuitCode().has_value())
                return *host->QuitCode();
            errors << ErrorLine(path + '(' + std::to_string(failure.Line()) + ", " +
                                    std::to_string(failure.Column() + 1) + ") " +
                                    Platform::NarrowToUtf8(failure.Source()) + ": " +
                                    Platform::NarrowToUtf8(failure.Description()) + CodeSuffix(failure),
                                terminals)
                   << '\n';
            return EXIT_SCRIPT_ERROR;
        }
    } catch (const Vorsk::BaseException& failure) {
        if (host->QuitCode().has_value())
            return *host->QuitCode();
        errors << ErrorLine(path + ": " + Platform::NarrowToUtf8(failure.What()), terminals) << '\n';
        return EXIT_SCRIPT_ERROR;
    }
    return host->QuitCode().value_or(0);
}

} // namespace KytoScriptDetail

int RunKytoScript(int argc, char** argv, std::ostream& output, std::ostream& errors, Terminals terminals)
{
    const std::vector<std::string> words(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (words.empty()) {
        errors << KytoScriptDetail::USAGE;
        return EXIT_USAGE;
    }
    for (const auto& [name, what] : {std::pair{"RegServer", Registration::REGISTER},
                                     std::pair{"UnregServer", Registration::UNREGISTER}}) {
        if (KytoScriptDetail::IsSwitch(words[0], name)) {
            if (words.size() != 2) {
                errors << KytoScriptDetail::USAGE;
                return EXIT_USAGE;
            }
            return KytoScriptDetail::Register(words[1], what, errors);
        }
    }
    std::vector<std::u16string> arguments;
    for (std::size_t i = 1; i < words.size(); ++i)
        arguments.push_back(Platform::WidenUtf8(words[i]));
    return KytoScriptDetail::RunScript(words[0], arguments, output, errors, terminals);
}

} // namespace VorskCOM::Script
