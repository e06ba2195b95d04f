#pragma once
// The toolbar's message boxes go through one prompt: a Qt message box in a
// browser (installed by the toolbar's window), scripted answers elsewhere.
//
// The default prompt answers from $KYTO_PROMPT_ANSWERS (a comma list of
// "yes", "no" and "ok", taken in turn; when it is used up or absent: Ok for
// a box with an OK button, No for a question) and appends each box as one
// line "<icon>|<caption>|<text>" to $KYTO_PROMPT_LOG when that is set.

#include <ZorvoExplorerToolbar/ZorvoExplorerToolbarExport.h>

#include <Platform/ComBrowser.h>

#include <string>

namespace Toolbar {

enum class TPromptIcon { Information, Warning, Error, Question };
enum class TPromptButtons { Ok, YesNo };
enum class TPromptAnswer { Ok, Yes, No };

class ZORVOEXPLORERTOOLBAR_EXPORT IPrompt {
public:
    virtual ~IPrompt();
    // `owner` is a window handle of the host, or none.
    virtual TPromptAnswer Show(Platform::HWND owner, TPromptIcon icon, TPromptButtons buttons,
                               const std::string& caption, const std::string& text) = 0;
};

// The prompt in use: the one set with SetPrompt, else the window prompt,
// else the scripted default. SetPrompt(null) goes back to the others.
ZORVOEXPLORERTOOLBAR_EXPORT IPrompt& Prompt();
ZORVOEXPLORERTOOLBAR_EXPORT void SetPrompt(IPrompt* prompt);
// The prompt of the toolbar's windows (message boxes on the screen), set
// while a toolbar window exists.
ZORVOEXPLORERTOOLBAR_EXPORT void SetWindowPrompt(IPrompt* prompt);
ZORVOEXPLORERTOOLBAR_EXPORT IPrompt* WindowPrompt();

// The product title: the caption of every box.
ZORVOEXPLORERTOOLBAR_EXPORT TPromptAnswer MessageBox(Platform::HWND owner, TPromptIcon icon, TPromptButtons buttons,
                                                     const std::string& text);

} // namespace Toolbar
