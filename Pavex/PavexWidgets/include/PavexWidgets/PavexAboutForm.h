#pragma once
// The maker's about box: a title panel with the program's icon and title,
// the version line (its hint when there is one), the information text
// (copyright, an additional text, the legal notice, each left out when
// empty, an empty line between them), an OK button and a link that opens
// the maker's address in the user's browser (BrowseURL).

#include <PavexWidgets/PavexHyperLinks.h>
#include <PavexWidgets/PavexPanel2004.h>
#include <PavexWidgets/PavexWidgetsExport.h>

#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include <string>

namespace PavexWidgets {

// The legal notice at the end of the information text.
PAVEXWIDGETS_EXPORT extern const char* const ABOUT_LEGAL_NOTICE;

class PAVEXWIDGETS_EXPORT TAboutFrm : public QDialog {
    Q_OBJECT

public:
    explicit TAboutFrm(QWidget* owner = nullptr);
    ~TAboutFrm() override;

    TPavexPanel2004* AboutPanel() const noexcept { return m_Panel; }
    QLabel* VersionLbl() const noexcept { return m_Version; }
    QLabel* AboutInfoLbl() const noexcept { return m_Info; }
    QPushButton* OkBtn() const noexcept { return m_Ok; }
    THyperLink* WebLink() const noexcept { return m_WebLink; }
    const std::string& WebAddress() const noexcept { return m_WebAddress; }
    void SetWebAddress(const std::string& address) { m_WebAddress = address; }
    int HelpContext() const noexcept { return m_HelpContext; }
    void SetHelpContext(int context) noexcept { m_HelpContext = context; }

    // The information text from its parts.
    static std::string InformationText(const std::string& copyright, const std::string& additional);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void WebLinkClick();

    TPavexPanel2004* m_Panel;
    QLabel* m_Version;
    QLabel* m_Info;
    QWidget* m_Bottom;
    QPushButton* m_Ok;
    THyperLink* m_WebLink;
    std::string m_WebAddress;
    int m_HelpContext = 0;
};

// Shows the about box modally; while one is open, a call focuses it.
PAVEXWIDGETS_EXPORT void ShowAboutBox(QWidget* owner, const std::string& title, const std::string& versionText,
                                      const std::string& versionHint, const std::string& additionalText,
                                      const std::string& webAddress, int helpContext, const std::string& copyright,
                                      const std::string& linkText);
// The box open now, or null.
PAVEXWIDGETS_EXPORT TAboutFrm* OpenAboutBox();

} // namespace PavexWidgets
