#pragma once
// The browser's interfaces, as far as the system calls them: the
// document interfaces the HTML essence library reads a loaded page through
// (its MIME type description, its body's markup, saving it into a stream,
// the browsers of its frames), and those of the browser toolbar (the
// browser, its windows, the document's domain, selection and text ranges,
// the band interfaces a browser calls on a band, and the browser's
// events); the objects a page hosts (the installer objects) read the page's
// domain through them. Only the slots the system calls are declared, in an
// order of our own (nothing outside this project implements them); the
// interface ids are the platform's. The browser host of the toolbar and the
// tests provide such objects.
//
// Window handles are opaque numbers of the host (a widget's address in the
// toolbar's browser host); messages reach a band as MSG records with the
// platform's message numbers; context menus are a small menu model with
// command ids in place of the platform's menu handles.

#include <Platform/PlatformExport.h>
#include <Platform/ComInterfaces.h>
#include <Platform/ComObjectSite.h>
#include <Platform/ComStream.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Platform {

// {332C4425-26CB-11D0-B483-00C04FD90119}
inline constexpr IID IID_IHTMLDocument2 = {0x332C4425, 0x26CB, 0x11D0,
                                           {0xB4, 0x83, 0x00, 0xC0, 0x4F, 0xD9, 0x01, 0x19}};
// {3050F1FF-98B5-11CF-BB82-00AA00BDCE0B}
inline constexpr IID IID_IHTMLElement = {0x3050F1FF, 0x98B5, 0x11CF,
                                         {0xBB, 0x82, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x0B}};
// {7FD52380-4E07-101B-AE2D-08002B2EC713}
inline constexpr IID IID_IPersistStreamInit = {0x7FD52380, 0x4E07, 0x101B,
                                               {0xAE, 0x2D, 0x08, 0x00, 0x2B, 0x2E, 0xC7, 0x13}};
// {0000011B-0000-0000-C000-000000000046}
inline constexpr IID IID_IOleContainer = {0x0000011B, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// {00000100-0000-0000-C000-000000000046}
inline constexpr IID IID_IEnumUnknown = {0x00000100, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// {D30C1661-CDAF-11D0-8A3E-00C04FC9E26E}
inline constexpr IID IID_IWebBrowser2 = {0xD30C1661, 0xCDAF, 0x11D0,
                                         {0x8A, 0x3E, 0x00, 0xC0, 0x4F, 0xC9, 0xE2, 0x6E}};

// {3050F1D8-98B5-11CF-BB82-00AA00BDCE0B}
inline constexpr IID IID_IHTMLBodyElement = {0x3050F1D8, 0x98B5, 0x11CF,
                                             {0xBB, 0x82, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x0B}};
// {3050F220-98B5-11CF-BB82-00AA00BDCE0B}
inline constexpr IID IID_IHTMLTxtRange = {0x3050F220, 0x98B5, 0x11CF,
                                          {0xBB, 0x82, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x0B}};
// {3050F25A-98B5-11CF-BB82-00AA00BDCE0B}
inline constexpr IID IID_IHTMLSelectionObject = {0x3050F25A, 0x98B5, 0x11CF,
                                                 {0xBB, 0x82, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x0B}};
// {332C4427-26CB-11D0-B483-00C04FD90119}
inline constexpr IID IID_IHTMLWindow2 = {0x332C4427, 0x26CB, 0x11D0,
                                         {0xB4, 0x83, 0x00, 0xC0, 0x4F, 0xD9, 0x01, 0x19}};
// {0002DF05-0000-0000-C000-000000000046}: also the service id of the
// browser application (SID_SWebBrowserApp, with the site interfaces).
inline constexpr IID IID_IWebBrowserApp = {0x0002DF05, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// {34A715A0-6587-11D0-924A-0020AFC7AC4D}
inline constexpr IID DIID_DWebBrowserEvents2 = {0x34A715A0, 0x6587, 0x11D0,
                                                {0x92, 0x4A, 0x00, 0x20, 0xAF, 0xC7, 0xAC, 0x4D}};
// {00000114-0000-0000-C000-000000000046}
inline constexpr IID IID_IOleWindow = {0x00000114, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// {012DD920-7B26-11D0-8CA9-00A0C92DBFE8}
inline constexpr IID IID_IDockingWindow = {0x012DD920, 0x7B26, 0x11D0,
                                           {0x8C, 0xA9, 0x00, 0xA0, 0xC9, 0x2D, 0xBF, 0xE8}};
// {EB0FE172-1A3A-11D0-89B3-00A0C90A90AC}
inline constexpr IID IID_IDeskBand = {0xEB0FE172, 0x1A3A, 0x11D0, {0x89, 0xB3, 0x00, 0xA0, 0xC9, 0x0A, 0x90, 0xAC}};
// {68284FAA-6A48-11D0-8C78-00C04FD918B4}
inline constexpr IID IID_IInputObject = {0x68284FAA, 0x6A48, 0x11D0,
                                         {0x8C, 0x78, 0x00, 0xC0, 0x4F, 0xD9, 0x18, 0xB4}};
// {F1DB8392-7331-11D0-8C99-00A0C92DBFE8}
inline constexpr IID IID_IInputObjectSite = {0xF1DB8392, 0x7331, 0x11D0,
                                             {0x8C, 0x99, 0x00, 0xA0, 0xC9, 0x2D, 0xBF, 0xE8}};
// {000214E4-0000-0000-C000-000000000046}
inline constexpr IID IID_IContextMenu = {0x000214E4, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// {0000010C-0000-0000-C000-000000000046}
inline constexpr IID IID_IPersist = {0x0000010C, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// {00000109-0000-0000-C000-000000000046}
inline constexpr IID IID_IPersistStream = {0x00000109, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// {B722BCCB-4E68-101B-A2BC-00AA00404770}
inline constexpr IID IID_IOleCommandTarget = {0xB722BCCB, 0x4E68, 0x101B,
                                              {0xA2, 0xBC, 0x00, 0xAA, 0x00, 0x40, 0x47, 0x70}};

// EnumObjects flag: the objects embedded in the container.
inline constexpr std::uint32_t OLECONTF_EMBEDDINGS = 1;

struct IHTMLSelectionObject;
struct IHTMLWindow2;
struct IHTMLTxtRange;

// An element of a page.
struct PLATFORM_EXPORT IHTMLElement : IDispatch {
    // The element's markup with its own tags; the caller frees the text.
    virtual HRESULT get_outerHTML(BSTR* html) = 0;

protected:
    ~IHTMLElement() = default;
};

// A loaded page.
struct PLATFORM_EXPORT IHTMLDocument2 : IDispatch {
    // The description of the document's MIME type ("Text Document" for
    // plain text); the caller frees the text.
    virtual HRESULT get_mimeType(BSTR* description) = 0;
    // The body element, or null.
    virtual HRESULT get_body(IHTMLElement** body) = 0;
    // The host name of the page's address (empty for a file); the caller
    // frees the text.
    virtual HRESULT get_domain(BSTR* domain) = 0;
    // The user's selection in the page.
    virtual HRESULT get_selection(IHTMLSelectionObject** selection) = 0;
    // The window that shows the document.
    virtual HRESULT get_parentWindow(IHTMLWindow2** window) = 0;

protected:
    ~IHTMLDocument2() = default;
};

// An object that saves itself into a stream.
struct PLATFORM_EXPORT IPersistStreamInit : IUnknown {
    // Writes the object at the stream's position; `clearDirty` non-zero
    // marks it saved.
    virtual HRESULT Save(IStream* stream, std::int32_t clearDirty) = 0;

protected:
    ~IPersistStreamInit() = default;
};

// Enumerates objects: Next hands out up to `count` references (the caller
// releases them) and answers S_OK when it gave all, S_FALSE when fewer.
struct PLATFORM_EXPORT IEnumUnknown : IUnknown {
    virtual HRESULT Next(std::uint32_t count, IUnknown** objects, std::uint32_t* fetched) = 0;

protected:
    ~IEnumUnknown() = default;
};

// A container of embedded objects (a page's frames).
struct PLATFORM_EXPORT IOleContainer : IUnknown {
    virtual HRESULT EnumObjects(std::uint32_t flags, IEnumUnknown** objects) = 0;

protected:
    ~IOleContainer() = default;
};

// Window handles of the host, and the handle of no window.
using HWND = std::uintptr_t;
inline constexpr HWND HWND_NONE = 0;

// READYSTATE values of a browser.
inline constexpr std::int32_t READYSTATE_UNINITIALIZED = 0;
inline constexpr std::int32_t READYSTATE_LOADING = 1;
inline constexpr std::int32_t READYSTATE_LOADED = 2;
inline constexpr std::int32_t READYSTATE_INTERACTIVE = 3;
inline constexpr std::int32_t READYSTATE_COMPLETE = 4;

// Navigate flags: open in a new window.
inline constexpr std::int32_t navOpenInNewWindow = 1;

// A browser (the browser of a frame, or of a window).
struct PLATFORM_EXPORT IWebBrowser2 : IDispatch {
    // The document the browser shows.
    virtual HRESULT get_Document(IDispatch** document) = 0;
    // Opens the address; `flags` (may be null) holds a 4-byte integer of
    // navigate flags; the other arguments may be null.
    virtual HRESULT Navigate(BSTR url, VARIANT* flags, VARIANT* targetFrameName, VARIANT* postData,
                             VARIANT* headers) = 0;
    virtual HRESULT get_Visible(VARIANT_BOOL* visible) = 0;
    virtual HRESULT put_Visible(VARIANT_BOOL visible) = 0;
    // Whether a navigation or download is going on.
    virtual HRESULT get_Busy(VARIANT_BOOL* busy) = 0;
    // READYSTATE_*.
    virtual HRESULT get_ReadyState(std::int32_t* state) = 0;
    // The address shown; the caller frees the text.
    virtual HRESULT get_LocationURL(BSTR* url) = 0;
    // Closes the browser window.
    virtual HRESULT Quit() = 0;
    // Shows or hides the bar of a band class (`classId` a text with braces).
    virtual HRESULT ShowBrowserBar(VARIANT* classId, VARIANT* show, VARIANT* size) = 0;
    // The browser window's handle.
    virtual HRESULT get_HWND(std::intptr_t* window) = 0;

protected:
    ~IWebBrowser2() = default;
};

// The body element's text ranges.
struct PLATFORM_EXPORT IHTMLBodyElement : IDispatch {
    // A range over the whole text of the body.
    virtual HRESULT createTextRange(IHTMLTxtRange** range) = 0;

protected:
    ~IHTMLBodyElement() = default;
};

// findText flags.
inline constexpr std::int32_t FINDTEXT_WHOLEWORD = 2;
inline constexpr std::int32_t FINDTEXT_MATCHCASE = 4;

// A range of a document's text.
struct PLATFORM_EXPORT IHTMLTxtRange : IDispatch {
    // The range's markup; the caller frees the text.
    virtual HRESULT get_htmlText(BSTR* html) = 0;
    // The range's text; the caller frees the text.
    virtual HRESULT get_text(BSTR* text) = 0;
    virtual HRESULT duplicate(IHTMLTxtRange** copy) = 0;
    // Scrolls the range into view, its start at the top when `start`.
    virtual HRESULT scrollIntoView(VARIANT_BOOL start) = 0;
    // Collapses the range to its start (`start` true) or end.
    virtual HRESULT collapse(VARIANT_BOOL start) = 0;
    // Moves by `count` units ("character"): the whole range collapses and
    // moves; the start or the end alone. `moved` gets the units moved.
    virtual HRESULT move(BSTR unit, std::int32_t count, std::int32_t* moved) = 0;
    virtual HRESULT moveStart(BSTR unit, std::int32_t count, std::int32_t* moved) = 0;
    virtual HRESULT moveEnd(BSTR unit, std::int32_t count, std::int32_t* moved) = 0;
    // Selects the range in the page.
    virtual HRESULT select() = 0;
    // Replaces the range's content by the markup.
    virtual HRESULT pasteHTML(BSTR html) = 0;
    // "StartToStart", "StartToEnd", "EndToStart", "EndToEnd": -1, 0 or 1 as
    // this range's end point lies before, at or after the other's.
    virtual HRESULT compareEndPoints(BSTR how, IHTMLTxtRange* other, std::int32_t* result) = 0;
    // Searches the text within the range (forwards for a positive count,
    // backwards for a negative one, over at most |count| characters); on
    // success the range becomes the match.
    virtual HRESULT findText(BSTR text, std::int32_t count, std::int32_t flags, VARIANT_BOOL* success) = 0;

protected:
    ~IHTMLTxtRange() = default;
};

// The selection of a document.
struct PLATFORM_EXPORT IHTMLSelectionObject : IDispatch {
    // A text range of the selection.
    virtual HRESULT createRange(IDispatch** range) = 0;
    virtual HRESULT empty() = 0;
    // "None" or "Text" (or "Control"); the caller frees the text.
    virtual HRESULT get_type(BSTR* type) = 0;

protected:
    ~IHTMLSelectionObject() = default;
};

// The window of a document (a frame's window has its frame set's window as
// parent; a top window is its own parent).
struct PLATFORM_EXPORT IHTMLWindow2 : IDispatch {
    virtual HRESULT get_parent(IHTMLWindow2** parent) = 0;
    virtual HRESULT get_document(IHTMLDocument2** document) = 0;

protected:
    ~IHTMLWindow2() = default;
};

// Commands of a host (only its identity is used).
struct PLATFORM_EXPORT IOleCommandTarget : IUnknown {
    virtual HRESULT Exec(const GUID* group, std::uint32_t command, std::uint32_t options, VARIANT* in,
                         VARIANT* out) = 0;

protected:
    ~IOleCommandTarget() = default;
};

// ---- Bands -------------------------------------------------------------------

struct PLATFORM_EXPORT POINTL {
    std::int32_t x;
    std::int32_t y;
};

struct PLATFORM_EXPORT RECT {
    std::int32_t left;
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;
};

// A window message, with the platform's numbers.
struct PLATFORM_EXPORT MSG {
    HWND hwnd;
    std::uint32_t message;
    std::uintptr_t wParam;
    std::intptr_t lParam;
    std::uint32_t time;
    POINTL pt;
};

inline constexpr std::uint32_t WM_MOVE = 0x0003;
inline constexpr std::uint32_t WM_SETFOCUS = 0x0007;
inline constexpr std::uint32_t WM_KILLFOCUS = 0x0008;
inline constexpr std::uint32_t WM_MOUSEACTIVATE = 0x0021;
inline constexpr std::uint32_t WM_CONTEXTMENU = 0x007B;
inline constexpr std::uint32_t WM_KEYDOWN = 0x0100;
inline constexpr std::uint32_t WM_KEYUP = 0x0101;
inline constexpr std::uint32_t WM_CHAR = 0x0102;
inline constexpr std::uint32_t EM_SETSEL = 0x00B1;
inline constexpr std::uint32_t WM_CUT = 0x0300;
inline constexpr std::uint32_t WM_COPY = 0x0301;
inline constexpr std::uint32_t WM_PASTE = 0x0302;
inline constexpr std::uint32_t WM_UNDO = 0x0304;

// Virtual key codes.
inline constexpr std::uint32_t VK_BACK = 0x08;
inline constexpr std::uint32_t VK_TAB = 0x09;
inline constexpr std::uint32_t VK_RETURN = 0x0D;
inline constexpr std::uint32_t VK_SHIFT = 0x10;
inline constexpr std::uint32_t VK_CONTROL = 0x11;
inline constexpr std::uint32_t VK_MENU = 0x12;
inline constexpr std::uint32_t VK_PRIOR = 0x21;
inline constexpr std::uint32_t VK_NEXT = 0x22;
inline constexpr std::uint32_t VK_END = 0x23;
inline constexpr std::uint32_t VK_HOME = 0x24;
inline constexpr std::uint32_t VK_LEFT = 0x25;
inline constexpr std::uint32_t VK_UP = 0x26;
inline constexpr std::uint32_t VK_RIGHT = 0x27;
inline constexpr std::uint32_t VK_DOWN = 0x28;
inline constexpr std::uint32_t VK_INSERT = 0x2D;
inline constexpr std::uint32_t VK_DELETE = 0x2E;

// The information a band gives its host.
inline constexpr std::uint32_t DBIM_MINSIZE = 0x0001;
inline constexpr std::uint32_t DBIM_MAXSIZE = 0x0002;
inline constexpr std::uint32_t DBIM_INTEGRAL = 0x0004;
inline constexpr std::uint32_t DBIM_ACTUAL = 0x0008;
inline constexpr std::uint32_t DBIM_TITLE = 0x0010;
inline constexpr std::uint32_t DBIM_MODEFLAGS = 0x0020;
inline constexpr std::uint32_t DBIM_BKCOLOR = 0x0040;
inline constexpr std::uint32_t DBIF_VIEWMODE_NORMAL = 0;
inline constexpr std::uint32_t DBIF_VIEWMODE_VERTICAL = 1;
inline constexpr std::uint32_t DBIF_VIEWMODE_FLOATING = 2;
inline constexpr std::uint32_t DBIMF_NORMAL = 0;

struct PLATFORM_EXPORT DESKBANDINFO {
    std::uint32_t dwMask;
    POINTL ptMinSize;
    POINTL ptMaxSize;
    POINTL ptIntegral;
    POINTL ptActual;
    char16_t wszTitle[256];
    std::uint32_t dwModeFlags;
    std::uint32_t crBkgnd;
};

// Menu item flags.
inline constexpr std::uint32_t MF_GRAYED = 0x0001;
inline constexpr std::uint32_t MF_DISABLED = 0x0002;
inline constexpr std::uint32_t MF_CHECKED = 0x0008;
inline constexpr std::uint32_t MF_MENUBARBREAK = 0x0020;
inline constexpr std::uint32_t MF_MENUBREAK = 0x0040;
inline constexpr std::uint32_t MFT_RADIOCHECK = 0x0200;
inline constexpr std::uint32_t MF_SEPARATOR = 0x0800;
inline constexpr std::uint32_t MFS_DEFAULT = 0x1000;

// The menu a host builds for a band's context menu, in place of a menu
// handle: the items inserted, in the order inserted.
struct PLATFORM_EXPORT MenuModel {
    struct Item {
        std::uint32_t index;  // the position the band asked for
        std::uint32_t flags;  // MF_*
        std::uint32_t id;     // the command id
        std::u16string caption;
    };
    std::vector<Item> items;

    void InsertMenu(std::uint32_t index, std::uint32_t flags, std::uint32_t id, const std::u16string& caption)
    {
        items.push_back(Item{index, flags, id, caption});
    }
};
using HMENU = MenuModel*;

// A command chosen in the context menu: `verb` holds the command's offset
// from the first id in its low word (high word 0), or points at a verb text.
struct PLATFORM_EXPORT CMINVOKECOMMANDINFO {
    std::uint32_t cbSize;
    std::uint32_t fMask;
    HWND hwnd;
    std::uintptr_t verb;
    const char* parameters;
    const char* directory;
    std::int32_t show;
};

struct PLATFORM_EXPORT IOleWindow : IUnknown {
    virtual HRESULT GetWindow(HWND* window) = 0;
    virtual HRESULT ContextSensitiveHelp(std::int32_t enterMode) = 0;

protected:
    ~IOleWindow() = default;
};

struct PLATFORM_EXPORT IDockingWindow : IOleWindow {
    virtual HRESULT ShowDW(std::int32_t show) = 0;
    virtual HRESULT CloseDW(std::uint32_t reserved) = 0;
    virtual HRESULT ResizeBorderDW(const RECT* border, IUnknown* site, std::int32_t reserved) = 0;

protected:
    ~IDockingWindow() = default;
};

struct PLATFORM_EXPORT IDeskBand : IDockingWindow {
    virtual HRESULT GetBandInfo(std::uint32_t bandId, std::uint32_t viewMode, DESKBANDINFO* info) = 0;

protected:
    ~IDeskBand() = default;
};

struct PLATFORM_EXPORT IInputObject : IUnknown {
    virtual HRESULT UIActivateIO(std::int32_t activate, MSG* message) = 0;
    virtual HRESULT HasFocusIO() = 0;
    virtual HRESULT TranslateAcceleratorIO(MSG* message) = 0;

protected:
    ~IInputObject() = default;
};

struct PLATFORM_EXPORT IInputObjectSite : IUnknown {
    virtual HRESULT OnFocusChangeIS(IUnknown* object, std::int32_t focus) = 0;

protected:
    ~IInputObjectSite() = default;
};

struct PLATFORM_EXPORT IContextMenu : IUnknown {
    // Inserts the band's items at `index` with ids from `firstId`; answers
    // the number of items as the result's code (0 for none).
    virtual HRESULT QueryContextMenu(HMENU menu, std::uint32_t index, std::uint32_t firstId, std::uint32_t lastId,
                                     std::uint32_t flags) = 0;
    virtual HRESULT InvokeCommand(CMINVOKECOMMANDINFO* info) = 0;
    virtual HRESULT GetCommandString(std::uintptr_t command, std::uint32_t type, std::uint32_t* reserved,
                                     char* name, std::uint32_t size) = 0;

protected:
    ~IContextMenu() = default;
};

struct PLATFORM_EXPORT IPersist : IUnknown {
    virtual HRESULT GetClassID(CLSID* classId) = 0;

protected:
    ~IPersist() = default;
};

struct PLATFORM_EXPORT IPersistStream : IPersist {
    virtual HRESULT IsDirty() = 0;
    virtual HRESULT Load(IStream* stream) = 0;
    virtual HRESULT Save(IStream* stream, std::int32_t clearDirty) = 0;
    virtual HRESULT GetSizeMax(std::uint64_t* size) = 0;

protected:
    ~IPersistStream() = default;
};

// The dispatch ids of the browser's events (DWebBrowserEvents2), fired
// through IDispatch::Invoke with the arguments last first.
inline constexpr DISPID DISPID_STATUSTEXTCHANGE = 102;
inline constexpr DISPID DISPID_DOWNLOADCOMPLETE = 104;
inline constexpr DISPID DISPID_COMMANDSTATECHANGE = 105;
inline constexpr DISPID DISPID_DOWNLOADBEGIN = 106;
inline constexpr DISPID DISPID_PROGRESSCHANGE = 108;
inline constexpr DISPID DISPID_PROPERTYCHANGE = 112;
inline constexpr DISPID DISPID_TITLECHANGE = 113;
inline constexpr DISPID DISPID_BEFORENAVIGATE2 = 250;
inline constexpr DISPID DISPID_NEWWINDOW2 = 251;
inline constexpr DISPID DISPID_NAVIGATECOMPLETE2 = 252;
inline constexpr DISPID DISPID_DOCUMENTCOMPLETE = 259;

// The browser application of the toolbar's browser host: creating it opens
// a new browser window (hidden until made visible) and answers its
// IWebBrowser2. Only a process that hosts browsers registers it.
// {6E3B7A41-2C5D-4F0E-9B8A-5D1C2E7F3A90}
inline constexpr CLSID CLSID_BrowserApplication = {0x6E3B7A41, 0x2C5D, 0x4F0E,
                                                   {0x9B, 0x8A, 0x5D, 0x1C, 0x2E, 0x7F, 0x3A, 0x90}};

// The band rows of the browser host: IOleCommandTarget::Exec of the band's
// site with this group. BANDSITE_CMDID_OWN_ROW (no arguments) puts the
// calling band on a row of its own, before the bands that followed it.
// {2B8F6C13-7D4A-4E59-A3C2-81F0D6B94E27}
inline constexpr GUID CGID_KytoBandSite = {0x2B8F6C13, 0x7D4A, 0x4E59, {0xA3, 0xC2, 0x81, 0xF0, 0xD6, 0xB9, 0x4E, 0x27}};
inline constexpr std::uint32_t BANDSITE_CMDID_OWN_ROW = 1;
// IOleCommandTarget::Exec's answers for a group or a command it does not know.
inline constexpr HRESULT OLECMDERR_E_NOTSUPPORTED = Detail::Code(0x80040100);
inline constexpr HRESULT OLECMDERR_E_UNKNOWNGROUP = Detail::Code(0x80040104);

} // namespace Platform
