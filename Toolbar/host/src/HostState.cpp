/*
 * Walks the open browser windows, then the other visible top-level widgets, and turns them into
 * one JSON object that is saved beside window pictures. Widget facts are read straight from the Qt
 * objects, so this has to run on the GUI thread. Facts about a page come through requests to its
 * document, each of which may wait in a local event loop, so a snapshot is not of a single
 * instant. What a page does not answer is left out rather than failing the snapshot.
 */
#include "HostState.h"

#include "BrowserHost.h"
#include "HostPage.h"

#include <Platform/ComBrowser.h>
#include <Platform/ComGuid.h>

#include <QAbstractButton>
#include <algorithm>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSaveFile>
#include <QScreen>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace KytoBrowserHost {

namespace {

// Position is in global screen coordinates, also for a child widget, so a driver can click it
// without knowing its parents.
void Place(QJsonObject& object, const QWidget& widget)
{
    const QPoint origin = widget.mapToGlobal(QPoint(0, 0));
    object["x"] = origin.x();
    object["y"] = origin.y();
    object["width"] = widget.width();
    object["height"] = widget.height();
}

QJsonObject Widget(const QWidget& widget)
{
    QJsonObject object;
    object["class"] = QString::fromLatin1(widget.metaObject()->className());
    object["name"] = widget.objectName();
    object["accessibleName"] = widget.accessibleName();
    object["enabled"] = widget.isEnabled();
    object["visible"] = widget.isVisible();
    Place(object, widget);
    if (const auto* combo = qobject_cast<const QComboBox*>(&widget)) {
        object["text"] = combo->currentText();
        QJsonArray items;
        for (int i = 0; i < combo->count(); ++i)
            items.append(combo->itemText(i));
        object["items"] = items;
        object["editable"] = combo->isEditable();
    } else if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
        object["text"] = label->text();
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) {
        object["text"] = button->text();
    } else if (const auto* edit = qobject_cast<const QLineEdit*>(&widget)) {
        object["text"] = edit->text();
    }
    QJsonObject properties;
    // Names starting with "_q_" are Qt's own bookkeeping. Values are written as strings, so true
    // becomes "true", and a type without a string form gives an empty one.
    for (const QByteArray& name : widget.dynamicPropertyNames())
        if (!name.startsWith("_q_"))
            properties[QString::fromLatin1(name)] = widget.property(name.constData()).toString();
    if (!properties.isEmpty())
        object["properties"] = properties;
    return object;
}

// Gives an empty string when the band has no IPersist or reports no class id.
QString ClassText(Platform::IUnknown* band)
{
    Pavex::TComPtr<Platform::IPersist> persist = Pavex::QueryFor<Platform::IPersist>(band, Platform::IID_IPersist);
    Platform::CLSID clsid{};
    if (!persist || Platform::FAILED(persist->GetClassID(&clsid)))
        return QString();
    // The braced text form takes 38 characters and a terminator, so 40 are enough.
    char16_t text[40] = {};
    Platform::StringFromGUID2(clsid, text, 40);
    return QString::fromStdU16String(text);
}

// The selection and the highlight marks of a document (the page's or a
// frame's), as the page answers now.
QJsonObject DocumentState(BrowserHostWindow& window, const FramePath& path)
{
    QJsonObject object;
    QJsonArray pathArray;
    for (int index : path)
        pathArray.append(index);
    object["path"] = pathArray;
    Pavex::TComPtr<HostDocument> document = window.DocumentFor(path);
    QJsonValue selection;
    // The key is missing when the page gave no answer, which keeps that case apart from an empty
    // selection.
    if (document->Request(QJsonObject{{"op", "selection"}}, selection))
        object["selection"] = selection;
    QJsonValue text;
    QJsonValue html;
    // Version -1 is what a HostDocument holds before it has read any text, so the request does not
    // depend on the copy kept there.
    if (document->Request(QJsonObject{{"op", "text"}, {"version", -1}}, text)) {
        // The length counts UTF-16 units. It is the end of the html request, which therefore spans
        // the whole text and has to come after this answer.
        const int length = static_cast<int>(text.toObject().value("text").toString().size());
        object["length"] = length;
        if (document->Request(QJsonObject{{"op", "html"}, {"start", 0}, {"end", length}}, html))
            object["highlights"] = static_cast<int>(html.toString().count(QStringLiteral("<span style=\"color: ")));
    }
    return object;
}

} // namespace

QJsonObject HostState()
{
    // Lives as long as the process and starts at 1, so a reader can tell a fresh state from the
    // one before.
    static int sequence = 0;
    QJsonObject state;
    state["sequence"] = ++sequence;
    QJsonArray windows;
    for (BrowserHostWindow* window : BrowserHostWindow::Windows()) {
        QJsonObject object;
        object["title"] = window->windowTitle();
        object["url"] = window->View().url().toString();
        object["pageTitle"] = window->View().page()->title();
        object["loading"] = window->Loading();
        object["visible"] = window->isVisible();
        if (const auto* page = qobject_cast<const HostPage*>(window->View().page()))
            object["refusedNavigations"] = page->Refused();
        Place(object, *window);
        QJsonArray lines;
        const auto bandLines = window->BandLines();
        const auto bands = window->Bands();
        for (const auto& line : bandLines) {
            QJsonArray indexes;
            // A line holds positions in the "bands" array below: [[0,1],[2]] puts the third band
            // added on the second line.
            for (QWidget* row : line)
                for (std::size_t i = 0; i < bands.size(); ++i)
                    if (bands[i].second == row)
                        indexes.append(static_cast<int>(i));
            lines.append(indexes);
        }
        object["lines"] = lines;
        QJsonArray bandArray;
        for (const auto& [band, row] : bands) {
            QJsonObject bandObject;
            bandObject["class"] = ClassText(band);
            bandObject["visible"] = row != nullptr && row->isVisible();
            QJsonArray widgets;
            if (row != nullptr)
                for (const QWidget* child : row->findChildren<QWidget*>())
                    widgets.append(Widget(*child));
            bandObject["widgets"] = widgets;
            bandArray.append(bandObject);
        }
        object["bands"] = bandArray;
        // The page and its frames (one level down).
        QJsonArray documents;
        // A page still loading is asked nothing and leaves "documents" empty. A silent page costs
        // three waits here (selection, text, frames), about 15 s at the default timeout.
        if (!window->Loading()) {
            documents.append(DocumentState(*window, {}));
            QJsonValue frames;
            if (window->DocumentFor({})->Request(QJsonObject{{"op", "frames"}}, frames))
                for (int i = 0; i < std::min(frames.toInt(), 8); ++i)
                    documents.append(DocumentState(*window, {i}));
        }
        object["documents"] = documents;
        windows.append(object);
    }
    state["windows"] = windows;
    QJsonArray dialogs;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!widget->isVisible() || qobject_cast<BrowserHostWindow*>(widget) != nullptr)
            continue;
        QJsonObject object;
        object["class"] = QString::fromLatin1(widget->metaObject()->className());
        object["title"] = widget->windowTitle();
        Place(object, *widget);
        QJsonArray texts;
        // A message box may show this same text in a label, so it can appear twice in "texts".
        if (const auto* box = qobject_cast<const QMessageBox*>(widget))
            texts.append(box->text());
        for (const QLabel* label : widget->findChildren<QLabel*>())
            if (label->isVisible() && !label->text().isEmpty())
                texts.append(label->text());
        object["texts"] = texts;
        QJsonArray buttons;
        for (const QAbstractButton* button : widget->findChildren<QAbstractButton*>())
            if (button->isVisible())
                buttons.append(Widget(*button));
        object["buttons"] = buttons;
        dialogs.append(object);
    }
    state["dialogs"] = dialogs;
    return state;
}

bool WriteHostState(const QString& path)
{
    // A picture of each visible window beside the state.
    int shown = 0;
    // Pictures come before the state, so they are on disk when the new state appears. Only visible
    // windows are numbered: with a hidden window first and a visible one second, the visible one
    // is ".window0.png" though its index in "windows" is 1. A picture that fails to save does not
    // change the result.
    for (BrowserHostWindow* window : BrowserHostWindow::Windows())
        if (window->isVisible() && window->screen() != nullptr)
            window->screen()->grabWindow(window->winId()).save(path + QStringLiteral(".window%1.png").arg(shown++));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(HostState()).toJson(QJsonDocument::Indented));
    // A failed write is remembered by QSaveFile and makes the commit return false, leaving the
    // earlier file as it was.
    return file.commit();
}

} // namespace KytoBrowserHost
