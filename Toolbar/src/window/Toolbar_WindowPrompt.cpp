// The prompt of the toolbar's windows: message boxes on the screen, owned
// by the window that asks (a handle of the band form's widgets) or by none.
// It serves while a toolbar window exists (Toolbar_Form.cpp sets it).

#include <ZorvoExplorerToolbar/Toolbar_Prompt.h>

#include <PavexWidgets/PavexBandForm.h>

#include <QMessageBox>

namespace Toolbar {

namespace WindowPromptDetail {

class MessageBoxPrompt final : public IPrompt {
public:
    TPromptAnswer Show(Platform::HWND owner, TPromptIcon icon, TPromptButtons buttons, const std::string& caption,
                       const std::string& text) override
    {
        QWidget* parent = PavexWidgets::TBandFormWidget::WidgetOf(owner);
        const QMessageBox::Icon shown = icon == TPromptIcon::Information ? QMessageBox::Information
                                        : icon == TPromptIcon::Warning   ? QMessageBox::Warning
                                        : icon == TPromptIcon::Error     ? QMessageBox::Critical
                                                                         : QMessageBox::Question;
        QMessageBox box(shown, QString::fromStdString(caption), QString::fromStdString(text),
                        buttons == TPromptButtons::YesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok,
                        parent != nullptr ? parent->window() : nullptr);
        box.setObjectName(QStringLiteral("ToolbarMessageBox"));
        box.setDefaultButton(buttons == TPromptButtons::YesNo ? QMessageBox::Yes : QMessageBox::Ok);
        const int answer = box.exec();
        if (buttons == TPromptButtons::YesNo)
            return answer == QMessageBox::Yes ? TPromptAnswer::Yes : TPromptAnswer::No;
        return TPromptAnswer::Ok;
    }
};

} // namespace WindowPromptDetail

// Counted by the toolbar windows: the box prompt while one exists.
void HoldWindowPrompt(bool hold)
{
    static WindowPromptDetail::MessageBoxPrompt prompt;
    static int holders = 0;
    holders += hold ? 1 : -1;
    SetWindowPrompt(holders > 0 ? &prompt : nullptr);
}

} // namespace Toolbar
