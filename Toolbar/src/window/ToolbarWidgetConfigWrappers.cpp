#include <ZorvoExplorerToolbar/ToolbarWidgetConfigWrappers.h>

#include <ZorvoExplorerToolbar/Toolbar_Config.h>
#include <ZorvoExplorerToolbar/Toolbar_Prompt.h>

#include <PavexWidgets/PavexLightBars.h>

#include <Pavex/PavexContracts.h>
#include <Pavex/PavexExceptions.h>

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cctype>

namespace Toolbar {

const char* const CONFIG_ERROR_TEXT = "(An error occurred while loading the toolbar configuration file)";

namespace WrappersDetail {

std::string Trim(const std::string& text)
{
    std::size_t start = 0;
    std::size_t end = text.size();
    while (start < end && static_cast<unsigned char>(text[start]) <= ' ')
        ++start;
    while (end > start && static_cast<unsigned char>(text[end - 1]) <= ' ')
        --end;
    return text.substr(start, end - start);
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The toolbar's pictures: a strip of 16 x 16 glyphs on magenta, the mask
// colour. The richer strip for screens of more than 8 bits per pixel.
QImage PictureStrip(int depth)
{
    const QColor colours[] = {QColor(0, 64, 160), QColor(220, 160, 0), QColor(0, 128, 64), QColor(160, 32, 32),
                              QColor(96, 0, 160), QColor(0, 128, 160), QColor(128, 96, 32), QColor(64, 64, 64)};
    constexpr int COUNT = 8;
    QImage strip(16 * COUNT, 16, QImage::Format_RGB32);
    strip.fill(QColor(255, 0, 255));
    QPainter painter(&strip);
    painter.setRenderHint(QPainter::Antialiasing, depth > 8);
    for (int i = 0; i < COUNT; ++i) {
        const QRect cell(i * 16 + 2, 2, 12, 12);
        painter.setPen(depth > 8 ? colours[i].darker(150) : QColor(Qt::black));
        painter.setBrush(depth > 8 ? colours[i] : QColor(Qt::darkBlue));
        switch (i % 4) {
        case 0: // a lens
            painter.drawEllipse(cell.adjusted(0, 0, -3, -3));
            painter.drawLine(cell.center() + QPoint(2, 2), cell.bottomRight());
            break;
        case 1: // a marker
            painter.drawRect(cell.adjusted(2, 0, -2, 0));
            break;
        case 2: // an arrow up
            painter.drawPolygon(QPolygon({QPoint(cell.center().x(), cell.top()), cell.bottomLeft(), cell.bottomRight()}));
            break;
        default: // a page
            painter.drawRect(cell.adjusted(1, 0, -1, 0));
            break;
        }
    }
    return strip;
}

QPixmap DropDownArrow()
{
    QPixmap arrow(7, 4);
    arrow.fill(Qt::transparent);
    QPainter painter(&arrow);
    painter.setBrush(Qt::black);
    painter.setPen(Qt::NoPen);
    painter.drawPolygon(QPolygon({QPoint(0, 0), QPoint(6, 0), QPoint(3, 3)}));
    return arrow;
}

// Sizes a bar to its widgets, laid out left to right.
void FitBar(PavexWidgets::TLightBar& bar)
{
    bar.Changed();
    bar.LayOutChildren();
    int width = 0;
    for (QObject* child : bar.children())
        if (auto* widget = qobject_cast<QWidget*>(child); widget != nullptr && !widget->isHidden())
            width = std::max(width, widget->x() + widget->width());
    bar.resize(width, TOOLBAR_ROW_HEIGHT);
}

} // namespace WrappersDetail

void RunGuarded(QWidget* owner, const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::exception& error) {
        MessageBox(reinterpret_cast<Platform::HWND>(owner), TPromptIcon::Error, TPromptButtons::Ok, error.what());
    } catch (...) {
        MessageBox(reinterpret_cast<Platform::HWND>(owner), TPromptIcon::Error, TPromptButtons::Ok,
                   "An unexpected error occurred.");
    }
}

std::vector<std::string> SplitDelimited(const std::string& text)
{
    // Blanks and the characters below them part the words; a word in double
    // quotes keeps its blanks, two quotes inside standing for one.
    std::vector<std::string> words;
    std::size_t i = 0;
    const auto blank = [&](std::size_t at) { return static_cast<unsigned char>(text[at]) <= ' '; };
    while (i < text.size()) {
        while (i < text.size() && blank(i))
            ++i;
        if (i >= text.size())
            break;
        std::string word;
        if (text[i] == '"') {
            ++i;
            while (i < text.size()) {
                if (text[i] == '"') {
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        word += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                word += text[i++];
            }
            // What follows the closing quote up to the next blank joins it.
            while (i < text.size() && !blank(i))
                word += text[i++];
        } else {
            while (i < text.size() && !blank(i))
                word += text[i++];
        }
        words.push_back(word);
    }
    return words;
}

// ---- the base wrapper ---------------------------------------------------------------------

TToolbarVisualItemWrapper::TToolbarVisualItemWrapper(TBaseToolbarVisualItemWrapper& builder, TBaseToolbarVisualItem& item)
    : m_Builder(&builder), m_ToolbarVisualItemConfig(&item)
{
}

TToolbarVisualItemWrapper::~TToolbarVisualItemWrapper() = default;

std::int32_t TToolbarVisualItemWrapper::GetWidth() const
{
    return m_ToolbarVisualItemConfig->Width();
}

void TToolbarVisualItemWrapper::ExecuteItem(TActionableToolbarVisualItem& item, QWidget* owner)
{
    TXmlConfig* definition = m_Builder->Definition();
    TToolbarActionLibrary* library = ActionLibrary != nullptr ? ActionLibrary : &m_Builder->ActionLibrary();
    if (definition == nullptr)
        return;
    RunGuarded(owner, [&] { item.Execute(*definition, *library); });
}

// ---- wrappers on light bars --------------------------------------------------------------

TToolbarVisualItemWrapperOnLightbar::TToolbarVisualItemWrapperOnLightbar(TBaseToolbarVisualItemWrapper& builder,
                                                                         TBaseToolbarVisualItem& item)
    : TToolbarVisualItemWrapper(builder, item)
{
    if (auto* previous = dynamic_cast<TToolbarVisualItemWrapperOnLightbar*>(builder.LastWrapper());
        previous != nullptr && previous->Bar() != nullptr) {
        m_Bar = previous->Bar();
        return;
    }
    auto* bar = new PavexWidgets::TLightBar(builder.Window());
    bar->SetDropDownBitmap(builder.DropDownArrow());
    bar->SetImages(&builder.Images());
    bar->setObjectName(QStringLiteral("LightBar"));
    bar->setGeometry(builder.CurrentLeft(), 0, 0, TOOLBAR_ROW_HEIGHT);
    bar->show();
    m_Bar = bar;
    m_OwnsBar = true;
}

TToolbarVisualItemWrapperOnLightbar::~TToolbarVisualItemWrapperOnLightbar()
{
    if (m_OwnsBar)
        delete m_Bar.data();
}

void TToolbarVisualItemWrapperOnLightbar::Append(QWidget* widget)
{
    widget->show();
    WrappersDetail::FitBar(*m_Bar);
}

// ---- buttons ---------------------------------------------------------------------------------

TToolbarButtonWrapper::TToolbarButtonWrapper(TBaseToolbarVisualItemWrapper& builder, TBaseToolbarVisualItem& item)
    : TToolbarVisualItemWrapperOnLightbar(builder, item)
{
    auto& button = dynamic_cast<TToolbarButton&>(item);
    auto* light = new PavexWidgets::TLightBtn(Bar());
    light->setObjectName(QString::fromStdString(button.Name()));
    light->SetAutoSize(true);
    light->SetImageIndex(button.ImageIndex());
    std::string caption = button.Caption();
    if (TToolbarPopupMenu* menu = button.Menu()) {
        light->SetButtonStyle(Pavex::TLightButtonStyle::bsDropDown);
        m_Menu = std::make_unique<QMenu>();
        TToolbarDropDownList& entries = menu->Items();
        for (std::int32_t i = 0; i < entries.Count(); ++i) {
            TToolbarDropDownItem* entry = entries.Items(i);
            caption += ' ';
            QAction* action = m_Menu->addAction(QString::fromStdString(entry->Caption()));
            QWidget* owner = builder.Window();
            QObject::connect(action, &QAction::triggered, [this, entry, owner] { ExecuteItem(*entry, owner); });
        }
        light->SetDropDownMenu(m_Menu.get());
    } else {
        QWidget* owner = builder.Window();
        light->OnClick = [this, &button, owner](PavexWidgets::TLightBtn&) { ExecuteItem(button, owner); };
    }
    light->SetCaption(QString::fromStdString(caption));
    light->setAccessibleName(QString::fromStdString(caption));
    m_Button = light;
    Append(light);
}

TToolbarButtonWrapper::~TToolbarButtonWrapper()
{
    if (m_Button)
        m_Button->SetDropDownMenu(nullptr);
}

std::int32_t TToolbarButtonWrapper::GetWidth() const
{
    return m_Button ? m_Button->width() : 0;
}

// ---- combo boxes -----------------------------------------------------------------------------

// Enter runs the action; the key goes no further.
class TToolbarComboBoxWrapper::KeyFilter final : public QObject {
public:
    explicit KeyFilter(TToolbarComboBoxWrapper& wrapper) : m_Wrapper(wrapper) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                m_Wrapper.RunAction();
                return true;
            }
        }
        return false;
    }

private:
    TToolbarComboBoxWrapper& m_Wrapper;
};

TToolbarComboBoxWrapper::TToolbarComboBoxWrapper(TBaseToolbarVisualItemWrapper& builder, TBaseToolbarVisualItem& item)
    : TToolbarVisualItemWrapper(builder, item), m_Item(dynamic_cast<TToolbarComboBox&>(item))
{
    auto* box = new QComboBox(builder.Window());
    m_ComboBox = box;
    box->setObjectName(QString::fromStdString(m_Item.Name()));
    box->setGeometry(builder.CurrentLeft(), 0, std::max(0, m_Item.Width()), TOOLBAR_ROW_HEIGHT);
    TToolbarDropDownList& entries = m_Item.List();
    if (entries.Count() > 0) {
        m_Style = TStyle::DropDownList;
        box->setEditable(false);
        for (std::int32_t i = 0; i < entries.Count(); ++i)
            box->addItem(QString::fromStdString(entries.Items(i)->Caption()));
    } else {
        m_Style = m_Item.AddValueToList() && m_Item.MaxListValue() > 0 ? TStyle::DropDown : TStyle::Simple;
        box->setEditable(true);
        box->setInsertPolicy(QComboBox::NoInsert);
        if (m_Style == TStyle::DropDown)
            for (const std::string& entry : Settings::ToolbarSettings().VisualItems().ReadHistory(m_Item.Name()))
                box->addItem(QString::fromStdString(entry));
        box->setEditText(QString());
    }
    box->setProperty("comboStyle", m_Style == TStyle::DropDownList ? "dropdownlist"
                                   : m_Style == TStyle::DropDown   ? "dropdown"
                                                                   : "simple");
    if (QLineEdit* edit = box->lineEdit()) {
        if (m_Item.MaxLength() > 0)
            edit->setMaxLength(m_Item.MaxLength());
    }
    m_KeyFilter = std::make_unique<KeyFilter>(*this);
    box->installEventFilter(m_KeyFilter.get());
    if (QLineEdit* edit = box->lineEdit())
        edit->installEventFilter(m_KeyFilter.get());
    QPointer<QComboBox> guarded = box;
    m_Item.OnGetValue = [guarded] { return guarded ? guarded->currentText().toStdString() : std::string(); };
    m_Item.OnExecuted = [this](TActionableToolbarVisualItem&) { UpdateHistory(); };
    box->show();
}

TToolbarComboBoxWrapper::~TToolbarComboBoxWrapper()
{
    m_Item.OnGetValue = nullptr;
    m_Item.OnExecuted = nullptr;
    delete m_ComboBox.data();
}

std::int32_t TToolbarComboBoxWrapper::GetWidth() const
{
    return m_ComboBox ? m_ComboBox->width() : 0;
}

void TToolbarComboBoxWrapper::RunAction()
{
    ExecuteItem(m_Item, Builder().Window());
}

void TToolbarComboBoxWrapper::UpdateHistory()
{
    if (!HistoryMode() || !m_ComboBox)
        return;
    const std::string value = m_ComboBox->currentText().toStdString();
    m_Item.SetValue(value);
    Settings::TToolbarConfigVisualItemsSection& section = Settings::ToolbarSettings().VisualItems();
    std::vector<std::string> history = section.ReadHistory(m_Item.Name());
    const std::string key = WrappersDetail::Lower(value);
    history.erase(std::remove_if(history.begin(), history.end(),
                                 [&](const std::string& entry) { return WrappersDetail::Lower(entry) == key; }),
                  history.end());
    history.insert(history.begin(), value);
    while (history.size() > static_cast<std::size_t>(std::max(0, m_Item.MaxListValue())))
        history.pop_back();
    const QString text = m_ComboBox->currentText();
    m_ComboBox->clear();
    for (const std::string& entry : history)
        m_ComboBox->addItem(QString::fromStdString(entry));
    m_ComboBox->setEditText(text);
    section.WriteHistory(m_Item.Name(), history);
}

// ---- separators ------------------------------------------------------------------------------

TToolbarSeparatorWrapper::TToolbarSeparatorWrapper(TBaseToolbarVisualItemWrapper& builder, TBaseToolbarVisualItem& item)
    : TToolbarVisualItemWrapperOnLightbar(builder, item)
{
    auto* separator = new PavexWidgets::TLightBtnSeparator(Bar());
    separator->setObjectName(QString::fromStdString(item.Name()));
    m_Separator = separator;
    Append(separator);
}

TToolbarSeparatorWrapper::~TToolbarSeparatorWrapper() = default;

std::int32_t TToolbarSeparatorWrapper::GetWidth() const
{
    return m_Separator ? m_Separator->width() : 0;
}

// ---- keyword buttons -------------------------------------------------------------------------

TToolbarKeywordBtnsWrapper::TToolbarKeywordBtnsWrapper(TBaseToolbarVisualItemWrapper& builder,
                                                       TBaseToolbarVisualItem& item)
    : TToolbarVisualItemWrapperOnLightbar(builder, item), m_Item(dynamic_cast<TToolbarKeywordBtns&>(item)),
      m_Timer(CreateToolbarTimer(TIMER_INTERVAL, [this] { Refresh(); }))
{
    m_Timer->SetEnabled(true);
}

TToolbarKeywordBtnsWrapper::~TToolbarKeywordBtnsWrapper()
{
    m_Timer->SetEnabled(false);
    FreeButtons();
}

std::int32_t TToolbarKeywordBtnsWrapper::GetWidth() const
{
    std::int32_t width = 0;
    for (const auto& button : m_ComponentList)
        if (button)
            width += button->width();
    return width;
}

std::vector<PavexWidgets::TLightBtn*> TToolbarKeywordBtnsWrapper::Buttons() const
{
    std::vector<PavexWidgets::TLightBtn*> buttons;
    for (const auto& button : m_ComponentList)
        if (button)
            buttons.push_back(button.data());
    return buttons;
}

void TToolbarKeywordBtnsWrapper::FreeButtons()
{
    for (auto& button : m_ComponentList)
        delete button.data();
    m_ComponentList.clear();
}

void TToolbarKeywordBtnsWrapper::Refresh()
{
    TXmlConfig* definition = Builder().Definition();
    if (definition == nullptr || Bar() == nullptr)
        return;
    const std::string text =
        WrappersDetail::Trim(definition->ExpandParameters(m_Item.Action().ParameterList(), false));
    if (m_Refreshed && text == m_LastText)
        return;
    m_Refreshed = true;
    m_LastText = text;
    FreeButtons();
    std::vector<std::string> seen;
    QWidget* owner = Builder().Window();
    for (const std::string& part : SplitDelimited(text)) {
        const std::string word = WrappersDetail::Trim(part);
        const std::string key = WrappersDetail::Lower(word);
        if (word.size() < 2 || std::find(seen.begin(), seen.end(), key) != seen.end())
            continue;
        seen.push_back(key);
        try {
            auto* button = new PavexWidgets::TLightBtn(Bar());
            button->setObjectName(QStringLiteral("keyword"));
            button->SetAutoSize(true);
            button->SetImageIndex(m_Item.ImageIndex());
            button->SetCaption(QString::fromStdString(word));
            button->setAccessibleName(QString::fromStdString(word));
            button->OnClick = [this, owner](PavexWidgets::TLightBtn& clicked) {
                const std::string caption = clicked.Caption().toStdString();
                RunGuarded(owner, [&] { m_Item.ExecuteWithParameter(Builder().ActionLibrary(), caption); });
            };
            button->show();
            m_ComponentList.emplace_back(button);
        } catch (const std::exception&) {
            // A button that cannot be made is left out.
        }
    }
    WrappersDetail::FitBar(*Bar());
}

// ---- the error text --------------------------------------------------------------------------

TToolbarErrorMsg::TToolbarErrorMsg(QWidget* parent, const QString& text, int left) : QLabel(text, parent)
{
    setObjectName(QStringLiteral("ToolbarErrorMsg"));
    setEnabled(false);
    adjustSize();
    move(left, (TOOLBAR_ROW_HEIGHT - height()) / 2);
    show();
}

TToolbarErrorMsg::~TToolbarErrorMsg() = default;

// ---- the builder -----------------------------------------------------------------------------

TBaseToolbarVisualItemWrapper::TBaseToolbarVisualItemWrapper(QWidget* explorerBandFrm,
                                                             TToolbarActionLibrary* toolbarActionLibrary)
    : m_Window(explorerBandFrm), m_ActionLibrary(toolbarActionLibrary), m_Images(16, 16),
      m_DropDownArrow(WrappersDetail::DropDownArrow())
{
    PAVEX_PRE(explorerBandFrm != nullptr, "Assigned(AExplorerBandFrm)");
    PAVEX_PRE(toolbarActionLibrary != nullptr, "Assigned(AToolbarActionLibrary)");
}

TBaseToolbarVisualItemWrapper::~TBaseToolbarVisualItemWrapper()
{
    delete m_ErrorMsg.data();
    // The wrappers go last made first: a bar is freed by the wrapper that
    // made it, after the wrappers that shared it.
    while (!m_Wrappers.empty())
        m_Wrappers.pop_back();
}

void TBaseToolbarVisualItemWrapper::LoadImages(int depth)
{
    const QImage strip = WrappersDetail::PictureStrip(depth);
    m_Images.BeginLoading();
    m_Images.SetMaskColor(Pavex::clFuchsia);
    m_Images.SetBitmaps(PavexWidgets::ImagePixelBuffer(strip));
    m_Images.Loaded();
}

void TBaseToolbarVisualItemWrapper::Build(TXmlConfig& config)
{
    m_Config = &config;
    const QScreen* screen = m_Window->screen();
    LoadImages(screen != nullptr && screen->depth() > 8 ? 24 : 8);
    while (!m_Wrappers.empty())
        m_Wrappers.pop_back();
    TToolbarConfig& toolbar = config.VisualItemConfigList();
    for (std::int32_t i = 0; i < toolbar.VisibleCount(); ++i) {
        TBaseToolbarVisualItem* item = toolbar.VisibleItems(i);
        std::unique_ptr<TToolbarVisualItemWrapper> wrapper;
        if (dynamic_cast<TToolbarButton*>(item) != nullptr)
            wrapper = std::make_unique<TToolbarButtonWrapper>(*this, *item);
        else if (dynamic_cast<TToolbarComboBox*>(item) != nullptr)
            wrapper = std::make_unique<TToolbarComboBoxWrapper>(*this, *item);
        else if (dynamic_cast<TToolbarSeparator*>(item) != nullptr)
            wrapper = std::make_unique<TToolbarSeparatorWrapper>(*this, *item);
        else if (dynamic_cast<TToolbarKeywordBtns*>(item) != nullptr)
            wrapper = std::make_unique<TToolbarKeywordBtnsWrapper>(*this, *item);
        if (!wrapper)
            continue;
        wrapper->ActionLibrary = m_ActionLibrary;
        m_Wrappers.push_back(std::move(wrapper));
    }
}

void TBaseToolbarVisualItemWrapper::ShowError(const std::string& text)
{
    delete m_ErrorMsg.data();
    m_ErrorMsg = new TToolbarErrorMsg(m_Window, QString::fromStdString(text), CurrentLeft());
}

std::int32_t TBaseToolbarVisualItemWrapper::CurrentLeft() const
{
    std::int32_t left = 0;
    for (const auto& wrapper : m_Wrappers)
        left += wrapper->Width();
    return left;
}

TToolbarVisualItemWrapper* TBaseToolbarVisualItemWrapper::LastWrapper() const
{
    return m_Wrappers.empty() ? nullptr : m_Wrappers.back().get();
}

} // namespace Toolbar
