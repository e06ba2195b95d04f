#include <ZorvoExplorerToolbar/Toolbar_ConfigXml.h>
#include <ZorvoExplorerToolbar/Toolbar_Prompt.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

namespace Toolbar {

IPrompt::~IPrompt() = default;

namespace PromptDetail {

class ScriptedPrompt final : public IPrompt {
public:
    TPromptAnswer Show(Platform::HWND, TPromptIcon icon, TPromptButtons buttons, const std::string& caption,
                       const std::string& text) override
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        if (const char* log = std::getenv("KYTO_PROMPT_LOG")) {
            static const char* const ICONS[] = {"information", "warning", "error", "question"};
            std::ofstream(log, std::ios::app) << ICONS[static_cast<int>(icon)] << "|" << caption << "|" << text << "\n";
        }
        std::string answer;
        if (const char* answers = std::getenv("KYTO_PROMPT_ANSWERS")) {
            std::istringstream list(answers);
            std::string item;
            for (std::size_t i = 0; std::getline(list, item, ','); ++i)
                if (i == m_Used)
                    answer = item;
            ++m_Used;
        }
        if (answer == "yes" && buttons == TPromptButtons::YesNo)
            return TPromptAnswer::Yes;
        return buttons == TPromptButtons::YesNo ? TPromptAnswer::No : TPromptAnswer::Ok;
    }

private:
    std::mutex m_Lock;
    std::size_t m_Used = 0;
};

IPrompt*& Current()
{
    static IPrompt* current = nullptr;
    return current;
}

IPrompt*& Window()
{
    static IPrompt* window = nullptr;
    return window;
}

} // namespace PromptDetail

IPrompt& Prompt()
{
    static PromptDetail::ScriptedPrompt scripted;
    if (IPrompt* current = PromptDetail::Current())
        return *current;
    if (IPrompt* window = PromptDetail::Window())
        return *window;
    return scripted;
}

void SetPrompt(IPrompt* prompt)
{
    PromptDetail::Current() = prompt;
}

void SetWindowPrompt(IPrompt* prompt)
{
    PromptDetail::Window() = prompt;
}

IPrompt* WindowPrompt()
{
    return PromptDetail::Window();
}

TPromptAnswer MessageBox(Platform::HWND owner, TPromptIcon icon, TPromptButtons buttons, const std::string& text)
{
    return Prompt().Show(owner, icon, buttons, PRODUCT_TITLE, text);
}

} // namespace Toolbar
