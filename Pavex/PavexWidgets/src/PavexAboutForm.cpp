#include <PavexWidgets/PavexAboutForm.h>

#include <Pavex/PavexComponentVars.h>
#include <Pavex/PavexErrorReport.h>
#include <Pavex/PavexWebBrowse.h>

#include <QApplication>
#include <QPointer>

namespace PavexWidgets {

const char* const ABOUT_LEGAL_NOTICE =
    "This program is protected by copyright law. Copying or passing on the program, or any part of it, "
    "without the maker's permission is not allowed.";

namespace {

QPointer<TAboutFrm> s_Open;

} // namespace

TAboutFrm::TAboutFrm(QWidget* owner) : QDialog(owner)
{
    setWindowTitle(QString::fromStdString(Pavex::ComponentVars().Expand("About %APPNAME%")));
    setWindowFlags((windowFlags() & ~Qt::WindowContextHelpButtonHint & ~Qt::WindowMinMaxButtonsHint) | Qt::Dialog |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFont(QFont(QStringLiteral("MS Sans Serif")));
    setFixedSize(389, 268);

    m_Bottom = new QWidget(this);
    m_Bottom->setGeometry(0, 268 - 40, 389, 40);
    m_Ok = new QPushButton(QStringLiteral("OK"), m_Bottom);
    m_Ok->setGeometry(389 - 75 - 10, (40 - 23) / 2, 75, 23);
    m_Ok->setDefault(true);
    connect(m_Ok, &QPushButton::clicked, this, &QDialog::accept);
    m_WebLink = new THyperLink(m_Bottom);
    m_WebLink->move(10, 11);
    m_WebLink->SetWordWrap(false);
    m_WebLink->SetLinkColor(Pavex::clBlue);
    m_WebLink->OnClick = [this](THyperLink&) { WebLinkClick(); };

    m_Panel = new TPavexPanel2004(this);
    m_Panel->setGeometry(0, 0, 389, 268 - 40);
    QFont title(QStringLiteral("Arial"));
    title.setBold(true);
    title.setPixelSize(13);
    m_Panel->SetTitleFont(title);
    m_Version = new QLabel(m_Panel);
    m_Version->setGeometry(42, 41, 327, 16);
    QFont bold = font();
    bold.setBold(true);
    m_Version->setFont(bold);
    m_Info = new QLabel(m_Panel);
    m_Info->setGeometry(42, 65, 327, 150);
    m_Info->setWordWrap(true);
    m_Info->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

TAboutFrm::~TAboutFrm() = default;

std::string TAboutFrm::InformationText(const std::string& copyright, const std::string& additional)
{
    std::string text;
    for (const std::string& part : {copyright, additional, std::string(ABOUT_LEGAL_NOTICE)}) {
        if (part.empty())
            continue;
        if (!text.empty())
            text += "\n\n";
        text += part;
    }
    return text;
}

void TAboutFrm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_Panel->SetIcon(QApplication::windowIcon());
}

void TAboutFrm::WebLinkClick()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Pavex::Guarded("AboutBox.webLink", [&] { Pavex::BrowseURL(m_WebAddress, false); });
    QApplication::restoreOverrideCursor();
}

TAboutFrm* OpenAboutBox()
{
    return s_Open.data();
}

void ShowAboutBox(QWidget* owner, const std::string& title, const std::string& versionText,
                  const std::string& versionHint, const std::string& additionalText, const std::string& webAddress,
                  int helpContext, const std::string& copyright, const std::string& linkText)
{
    if (s_Open != nullptr) {
        if (s_Open->isVisible() && s_Open->isEnabled()) {
            s_Open->activateWindow();
            s_Open->raise();
            s_Open->setFocus(Qt::OtherFocusReason);
        }
        return;
    }
    TAboutFrm form(owner);
    s_Open = &form;
    struct Forget {
        ~Forget() { s_Open = nullptr; }
    } forget;
    form.AboutPanel()->SetCaption(title);
    form.VersionLbl()->setText(QString::fromStdString(versionText));
    form.VersionLbl()->setToolTip(QString::fromStdString(versionHint));
    form.WebLink()->SetCaption(linkText.empty() ? webAddress : linkText);
    form.SetWebAddress(webAddress);
    form.SetHelpContext(helpContext);
    form.AboutInfoLbl()->setText(QString::fromStdString(TAboutFrm::InformationText(copyright, additionalText)));
    if (owner != nullptr)
        form.move(owner->geometry().center() - form.rect().center());
    form.exec();
}

} // namespace PavexWidgets
