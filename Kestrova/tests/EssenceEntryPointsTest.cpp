// The two C entry points: pages read from fake browser documents (their
// saved bytes, their body's markup, their frames) and from HTML strings and
// arrays of strings.

#include "KestrovaCom.h"

#include <Kestrova/KestrovaExports.h>

#include <Platform/ComSafeArray.h>
#include <Platform/Utf8.h>
#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace EssenceEntryPointsTests {

using namespace Platform;
using KestrovaNS::HtmlDocPartitions;

// The four automation slots, which the library never calls.
template <class Interface>
struct DispatchStubs : Interface {
    // The slots have to be overridden for the fakes to be instantiable; a call that did arrive
    // would get a plain failure code.
    HRESULT GetTypeInfoCount(std::uint32_t*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(std::uint32_t, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, OLECHAR**, std::uint32_t, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, std::uint16_t, DISPPARAMS*, VARIANT*, EXCEPINFO*, std::uint32_t*) override
    {
        return E_NOTIMPL;
    }
};

// Hands out `value` as a new string.
HRESULT GiveString(const std::u16string& value, BSTR* out)
{
    *out = SysAllocStringLen(value.data(), static_cast<std::uint32_t>(value.size()));
    // The string now belongs to the caller, who frees it with SysFreeString.
    return S_OK;
}

class FakeElement : public DispatchStubs<IHTMLElement> {
public:
    explicit FakeElement(std::u16string html) : m_Html(std::move(html)) {}
    // Starts at one for the test's own hold. A test that finds it back at one knows that each
    // reference taken was released.
    std::uint32_t count = 1;

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IHTMLElement) {
            *object = static_cast<IHTMLElement*>(this);
            // COM counts a reference for each interface pointer handed out, so the caller owes one
            // Release for a successful query and none for a refused one.
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    std::uint32_t AddRef() override { return ++count; }
    // Does not delete at zero: the element is owned by a unique_ptr or lives on the test's stack.
    std::uint32_t Release() override { return --count; }
    HRESULT get_outerHTML(BSTR* html) override { return GiveString(m_Html, html); }

private:
    std::u16string m_Html;
};

class FakeDocument;

// Lists the embedded objects once; frees itself when released.
class FakeObjects final : public IEnumUnknown {
public:
    // Keeps bare pointers without counting them, so the listed objects must outlive the
    // enumerator.
    explicit FakeObjects(std::vector<IUnknown*> objects) : m_Objects(std::move(objects)) {}

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (iid == IID_IUnknown || iid == IID_IEnumUnknown) {
            *object = static_cast<IEnumUnknown*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    std::uint32_t AddRef() override { return ++m_Count; }
    std::uint32_t Release() override
    {
        // Kept in a local because the member is gone once the object has deleted itself.
        const std::uint32_t count = --m_Count;
        if (count == 0)
            delete this;
        return count;
    }
    HRESULT Next(std::uint32_t count, IUnknown** objects, std::uint32_t* fetched) override
    {
        // Serves requests for exactly one object. Another count, or the end of the list, gives
        // S_FALSE with nothing fetched.
        if (count != 1 || m_Next == m_Objects.size()) {
            *fetched = 0;
            return S_FALSE;
        }
        objects[0] = m_Objects[m_Next++];
        // The caller gets its own reference and must release each object it fetched.
        objects[0]->AddRef();
        *fetched = 1;
        return S_OK;
    }

private:
    // Private, so that the object can only be destroyed by its last Release and cannot be created
    // on the stack.
    ~FakeObjects() = default;
    std::vector<IUnknown*> m_Objects;
    std::size_t m_Next = 0;
    // The first reference belongs to whoever called EnumObjects.
    std::uint32_t m_Count = 1;
};

// A document with a MIME type description, a body, optionally the saved
// form of itself, and frames.
class FakeDocument : public DispatchStubs<IHTMLDocument2>, public IPersistStreamInit, public IOleContainer {
public:
    std::uint32_t count = 1;
    std::u16string mimeType = u"HTML Document";
    std::unique_ptr<FakeElement> body;
    // Decides the route by which the page is read: when true, the query for IPersistStreamInit
    // succeeds and the bytes come from Save; when false, the markup comes from the body.
    bool offersSave = false;
    std::string saved;
    // What Save returns after it has written the bytes, so a test can pair a failure code with
    // data that did arrive.
    HRESULT saveResult = S_OK;
    bool saveThrows = false;
    // The start value tells a Save that was never called from one that was called with 0.
    std::int32_t clearDirtyAsked = -1;
    // Not owned. While the list is empty the document refuses IOleContainer, as a page without
    // frames.
    std::vector<IUnknown*> frames;

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        // The class inherits IUnknown along three paths, so the cast must name one of them.
        // Answering IUnknown through the same base each time keeps the object's identity, which
        // COM callers may compare.
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IHTMLDocument2)
            *object = static_cast<IHTMLDocument2*>(this);
        else if (iid == IID_IPersistStreamInit && offersSave)
            *object = static_cast<IPersistStreamInit*>(this);
        else if (iid == IID_IOleContainer && !frames.empty())
            *object = static_cast<IOleContainer*>(this);
        else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        // One counter serves all three interfaces, so a single count shows a leak through any of
        // them.
        AddRef();
        return S_OK;
    }
    std::uint32_t AddRef() override { return ++count; }
    std::uint32_t Release() override { return --count; }

    HRESULT get_mimeType(BSTR* description) override { return GiveString(mimeType, description); }
    // The toolbar's slots, which the library never calls.
    HRESULT get_domain(BSTR*) override { return E_NOTIMPL; }
    HRESULT get_selection(IHTMLSelectionObject**) override { return E_NOTIMPL; }
    HRESULT get_parentWindow(IHTMLWindow2**) override { return E_NOTIMPL; }
    HRESULT get_body(IHTMLElement** element) override
    {
        *element = body.get();
        // Without a body the call still succeeds and hands out a null pointer, for which no
        // reference is counted.
        if (body)
            body->AddRef();
        return S_OK;
    }
    HRESULT Save(IStream* stream, std::int32_t clearDirty) override
    {
        // Recorded first, so the value is there even when the call goes on to throw.
        clearDirtyAsked = clearDirty;
        if (saveThrows)
            throw std::runtime_error("the document cannot be saved");
        std::uint32_t written = 0;
        stream->Write(saved.data(), static_cast<std::uint32_t>(saved.size()), &written);
        return saveResult;
    }
    HRESULT EnumObjects(std::uint32_t flags, IEnumUnknown** objects) override
    {
        // Checks that the reader asks for the embedded objects and nothing else.
        EXPECT_EQ(flags, OLECONTF_EMBEDDINGS);
        *objects = new FakeObjects(frames);
        return S_OK;
    }
};

// The browser of a frame, showing a document.
class FakeBrowser : public DispatchStubs<IWebBrowser2> {
public:
    // Holds a plain reference, so a test must declare the document before the browser that shows
    // it.
    explicit FakeBrowser(FakeDocument& document) : m_Document(document) {}
    std::uint32_t count = 1;

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IWebBrowser2) {
            *object = static_cast<IWebBrowser2*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    std::uint32_t AddRef() override { return ++count; }
    std::uint32_t Release() override { return --count; }
    HRESULT get_Document(IDispatch** document) override
    {
        *document = static_cast<IHTMLDocument2*>(&m_Document);
        m_Document.AddRef();
        return S_OK;
    }
    // The toolbar's slots, which the library never calls.
    HRESULT Navigate(BSTR, VARIANT*, VARIANT*, VARIANT*, VARIANT*) override { return E_NOTIMPL; }
    HRESULT get_Visible(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT put_Visible(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT get_Busy(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT get_ReadyState(std::int32_t*) override { return E_NOTIMPL; }
    HRESULT get_LocationURL(BSTR*) override { return E_NOTIMPL; }
    HRESULT Quit() override { return E_NOTIMPL; }
    HRESULT ShowBrowserBar(VARIANT*, VARIANT*, VARIANT*) override { return E_NOTIMPL; }
    HRESULT get_HWND(std::intptr_t*) override { return E_NOTIMPL; }

private:
    FakeDocument& m_Document;
};

std::u16string Wide(const std::string& text)
{
    return WidenUtf8(text);
}

// Takes the length from SysStringLen, so characters after an embedded null would be compared too
// and a null string reads as empty. For a variant of another type the check fails and no wrong
// union member is read.
std::string TextOf(const VARIANT& variant)
{
    EXPECT_EQ(variant.vt, VT_BSTR);
    return variant.vt == VT_BSTR ? NarrowToUtf8(std::u16string_view(variant.bstrVal, SysStringLen(variant.bstrVal)))
                                 : std::string();
}

// A variant that holds a string, cleared with the holder.
struct StringVariant {
    explicit StringVariant(const std::string& text)
    {
        value.vt = VT_BSTR;
        value.bstrVal = SysAllocString(Wide(text).c_str());
    }
    // Frees the string, so a variant that refers to it by VT_BYREF must not be used after this
    // holder is gone.
    ~StringVariant() { VariantClear(&value); }
    VARIANT value{};
};

// An integer variant, standing for "untouched".
VARIANT Marker(std::int32_t number)
{
    // An integer owns nothing, so overwriting a marker leaks nothing, and a test sees by its type
    // whether a result was stored.
    VARIANT marker{};
    marker.vt = VT_I4;
    marker.lVal = number;
    return marker;
}

TEST(GetBeautifiedTextTest, ADocumentWithoutSavingIsReadFromItsBody)
{
    FakeDocument document;
    document.body = std::make_unique<FakeElement>(u"<body><p>Hello body world</p></body>");
    VARIANT result = Marker(7);
    // The document does not offer IPersistStreamInit here, so the body's markup is the only source
    // of text.
    EXPECT_EQ(GetBeautifiedText(&document, &result), S_OK);
    EXPECT_EQ(TextOf(result), "Hello body world\n\n");
    VariantClear(&result);
    EXPECT_EQ(document.count, 1u);
    EXPECT_EQ(document.body->count, 1u);

    // Without a body, the page gives no essence: an empty string.
    FakeDocument bodiless;
    // Marked again so that the check below tells a stored empty string from a result that was
    // never touched.
    result = Marker(7);
    EXPECT_EQ(GetBeautifiedText(&bodiless, &result), S_OK);
    EXPECT_EQ(TextOf(result), "");
    VariantClear(&result);
}

TEST(GetBeautifiedTextTest, ATextDocumentIsStillReadAsHtml)
{
    FakeDocument document;
    document.mimeType = u"Text Document";
    document.body = std::make_unique<FakeElement>(u"<pre>plain <b>text</b> here</pre>");
    HtmlDocPartitions partition;
    // Read directly because the content type leaves no trace in the essence: the markup is parsed
    // as HTML either way.
    EXPECT_EQ(KestrovaNS::ReadBrowserDocument(document, partition), S_OK);
    EXPECT_EQ(partition.GetContentType(), HtmlDocPartitions::TextContent);
    EXPECT_EQ(partition.GetCharset(), Vorsk::CHARSET_UTF8);
    VARIANT result{};
    EXPECT_EQ(GetBeautifiedText(&document, &result), S_OK);
    EXPECT_EQ(TextOf(result), "plain text here\n");
    VariantClear(&result);
    // A description that only begins the same is HTML.
    document.mimeType = u"Text Documents";
    // The partition still says text from the first read, so this read has to replace the type and
    // not just leave it.
    KestrovaNS::ReadBrowserDocument(document, partition);
    EXPECT_EQ(partition.GetContentType(), HtmlDocPartitions::HtmlContent);
}

TEST(GetBeautifiedTextTest, SavedDocumentsAreReadInTheirDetectedCharset)
{
    FakeDocument document;
    document.offersSave = true;
    // Present only as a decoy: its words would appear if the body were preferred to the saved
    // bytes.
    document.body = std::make_unique<FakeElement>(u"<p>the body is not read</p>");
    document.saved = "<html><body><p>Saved page words</p></body></html>";
    VARIANT result{};
    EXPECT_EQ(GetBeautifiedText(&document, &result), S_OK);
    EXPECT_EQ(TextOf(result), "Saved page words\n\n");
    // Zero asks the document to keep its modified flag, so reading a page does not change its
    // state.
    EXPECT_EQ(document.clearDirtyAsked, 0);
    VariantClear(&result);

    // UTF-16 with its mark becomes UTF-8.
    const std::u16string page = u"\uFEFF<html><body><p>Wide caf\u00E9 words</p></body></html>";
    // Copies the raw bytes of the units, two for each, with the byte order mark in front for the
    // detection to find.
    document.saved.assign(reinterpret_cast<const char*>(page.data()), page.size() * 2);
    HtmlDocPartitions partition;
    EXPECT_EQ(KestrovaNS::ReadBrowserDocument(document, partition), S_OK);
    EXPECT_EQ(partition.GetCharset(), Vorsk::CHARSET_UTF8);
    EXPECT_EQ(GetBeautifiedText(&document, &result), S_OK);
    EXPECT_EQ(TextOf(result), "Wide caf\xC3\xA9 words\n\n");
    VariantClear(&result);

    // Bytes of no charset the detection knows are cleaned and read as
    // Windows-1252 (here the zero bytes break the tags: all reads as text).
    const std::string page8 = "<html><body><p>Odd bytes page</p></body></html>";
    document.saved.clear();
    // Puts two zero bytes before each character, so "<" becomes 00 00 3C and the stream matches
    // neither UTF-8 text nor UTF-16.
    for (char c : page8)
        document.saved += std::string(2, '\0') + c;
    EXPECT_EQ(KestrovaNS::ReadBrowserDocument(document, partition), S_OK);
    EXPECT_EQ(partition.GetCharset(), Vorsk::CHARSET_CP1252);
    EXPECT_EQ(GetBeautifiedText(&document, &result), S_OK);
    // Only searched for, since the broken tags come out as text around it. Finding the words
    // unbroken shows that the zero bytes between the letters were removed.
    EXPECT_NE(TextOf(result).find("Odd bytes page"), std::string::npos);
    VariantClear(&result);
    EXPECT_EQ(document.count, 1u);
}

TEST(GetBeautifiedTextTest, FailuresLeaveTheResultAlone)
{
    FakeDocument document;
    // Saving is offered but `saved` is empty, so the reader receives no bytes at all.
    document.offersSave = true;
    VARIANT result = Marker(7);
    // Nothing saved: no charset to detect.
    EXPECT_EQ(GetBeautifiedText(&document, &result), KestrovaNS::KESTROVA_E_CHARSET);
    EXPECT_EQ(result.vt, VT_I4);
    // The saving fails with its own code.
    document.saved = "<p>x</p>";
    // There are bytes to read now, so the code returned can only come from Save and not from the
    // charset detection.
    document.saveResult = E_ACCESSDENIED;
    EXPECT_EQ(GetBeautifiedText(&document, &result), E_ACCESSDENIED);
    EXPECT_EQ(result.vt, VT_I4);
    // An exception inside is no result but E_FAIL.
    document.saveThrows = true;
    // The failure code set above is still in place, but Save throws before it would return it.
    EXPECT_EQ(GetBeautifiedText(&document, &result), E_FAIL);
    EXPECT_EQ(result.vt, VT_I4);
    EXPECT_EQ(result.lVal, 7);

    EXPECT_EQ(GetBeautifiedText(nullptr, &result), E_INVALIDARG);
    // Save would still throw here and give E_FAIL, so this code also shows that the arguments are
    // checked before the document is read.
    EXPECT_EQ(GetBeautifiedText(&document, nullptr), E_INVALIDARG);
}

TEST(GetBeautifiedTextTest, FramesBecomeChildPartitionsDepthFirst)
{
    FakeDocument main, first, second, inner;
    main.body = std::make_unique<FakeElement>(u"<p>main</p>");
    first.body = std::make_unique<FakeElement>(u"<p>frame one</p>");
    second.body = std::make_unique<FakeElement>(u"<p>frame two</p>");
    inner.body = std::make_unique<FakeElement>(u"<p>inner frame</p>");
    // The browsers keep references to the documents and are declared after them, so they are
    // destroyed first.
    FakeBrowser firstBrowser(first), secondBrowser(second), innerBrowser(inner);
    FakeElement notABrowser(u"");
    // The middle object refuses IWebBrowser2. It must be passed over without leaving an empty
    // partition, which is why two children are expected below and not three.
    main.frames = {&firstBrowser, &notABrowser, &secondBrowser};
    second.frames = {&innerBrowser};

    HtmlDocPartitions root;
    EXPECT_EQ(KestrovaNS::ReadBrowserFrames(main, root), S_OK);
    ASSERT_EQ(root.GetChildren().size(), 2u);
    EXPECT_EQ(root.GetChildren()[0]->GetChildren().size(), 0u);
    ASSERT_EQ(root.GetChildren()[1]->GetChildren().size(), 1u);
    // A stream shows that the page of the nested frame was read, and not merely that a partition
    // was added for it.
    EXPECT_TRUE(root.GetChildren()[1]->GetChildren()[0]->GetStream());

    VARIANT result{};
    EXPECT_EQ(GetBeautifiedText(&main, &result), S_OK);
    EXPECT_EQ(TextOf(result), "main\n\nframe one\n\nframe two\n\ninner frame\n\n");
    VariantClear(&result);
    // The documents have been read twice by now, once for the partitions and once for the text,
    // and both passes must have given back their references.
    for (const auto* document : {&main, &first, &second, &inner})
        EXPECT_EQ(document->count, 1u);
    for (const auto* browser : {&firstBrowser, &secondBrowser, &innerBrowser})
        EXPECT_EQ(browser->count, 1u);
    // The object that was passed over was queried as well, so its reference from the enumerator
    // has to be released too.
    EXPECT_EQ(notABrowser.count, 1u);
}

// A one-dimensional array of strings.
SAFEARRAY* Strings(const std::vector<std::string>& texts)
{
    SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, static_cast<std::uint32_t>(texts.size()));
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(texts.size()); ++i) {
        const BSTR text = SysAllocString(Wide(texts[i]).c_str());
        // The array stores its own copy of a string element, so the local string has to be freed
        // after each step.
        SafeArrayPutElement(array, &i, text);
        SysFreeString(text);
    }
    // The caller owns the array; a VariantClear on the variant that holds it frees the strings
    // with it.
    return array;
}

TEST(GetBeautifiedTextFromStringTest, OneString)
{
    StringVariant html("<title>A title</title><p>Some text here</p>");
    VARIANT essence = Marker(1);
    VARIANT title = Marker(2);
    EXPECT_EQ(GetBeautifiedTextFromString(&html.value, &essence, &title), S_OK);
    EXPECT_EQ(TextOf(essence), "Some text here\n\n");
    EXPECT_EQ(TextOf(title), "A title");
    VariantClear(&title);

    // By reference, without a title.
    StringVariant untitled("<p>Other text</p>");
    VARIANT reference{};
    reference.vt = VT_BSTR | VT_BYREF;
    // Points into the holder above and owns nothing, so only the holder clears the string.
    reference.pbstrVal = &untitled.value.bstrVal;
    EXPECT_EQ(GetBeautifiedTextFromString(&reference, &essence, &title), S_OK);
    EXPECT_EQ(TextOf(essence), "Other text\n\n");
    // A page without a title stores an empty string, which replaces the earlier value; the output
    // is not skipped.
    EXPECT_EQ(TextOf(title), "");
    VariantClear(&essence);
    VariantClear(&title);
}

TEST(GetBeautifiedTextFromStringTest, NothingToWorkOnLeavesTheOutputsAlone)
{
    VARIANT essence = Marker(1);
    VARIANT title = Marker(2);
    VARIANT nullString{};
    // A null pointer is a valid empty string in COM, so this is answered with a success code and
    // not an error.
    nullString.vt = VT_BSTR;
    EXPECT_EQ(GetBeautifiedTextFromString(&nullString, &essence, &title), KestrovaNS::KESTROVA_S_NOTHING);
    // An empty essence: done, but nothing stored.
    StringVariant wordless("<p> </p>");
    // The return value alone does not tell that there is an essence: the call succeeds, yet both
    // outputs keep their markers.
    EXPECT_EQ(GetBeautifiedTextFromString(&wordless.value, &essence, &title), S_OK);
    VARIANT emptyTexts{};
    emptyTexts.vt = VT_ARRAY | VT_BSTR;
    emptyTexts.parray = Strings({"", ""});
    EXPECT_EQ(GetBeautifiedTextFromString(&emptyTexts, &essence, &title), KestrovaNS::KESTROVA_S_NOTHING);
    VariantClear(&emptyTexts);
    // Checked once for the three calls above, since none of them may store anything.
    EXPECT_EQ(essence.vt, VT_I4);
    EXPECT_EQ(title.vt, VT_I4);
    EXPECT_EQ(essence.lVal, 1);

    EXPECT_EQ(GetBeautifiedTextFromString(nullptr, &essence, &title), E_INVALIDARG);
    EXPECT_EQ(GetBeautifiedTextFromString(&wordless.value, nullptr, &title), E_INVALIDARG);
    // The title pointer is required even from a caller who does not want the title.
    EXPECT_EQ(GetBeautifiedTextFromString(&wordless.value, &essence, nullptr), E_INVALIDARG);
}

TEST(GetBeautifiedTextFromStringTest, ArraysGiveAPageAndItsFrames)
{
    VARIANT html{};
    html.vt = VT_ARRAY | VT_BSTR;
    // The empty first element is dropped, so the second becomes the page and the third its frame.
    html.parray = Strings({"", "<p>page words</p>", "<p>frame words</p>"});
    VARIANT essence{};
    VARIANT title{};
    EXPECT_EQ(GetBeautifiedTextFromString(&html, &essence, &title), S_OK);
    EXPECT_EQ(TextOf(essence), "page words\n\nframe words\n\n");

    // By reference too.
    VARIANT reference{};
    reference.vt = VT_ARRAY | VT_BSTR | VT_BYREF;
    // Refers to the array that `html` still owns. That variant is therefore cleared only after
    // this call, and the reference itself is not.
    reference.pparray = &html.parray;
    EXPECT_EQ(GetBeautifiedTextFromString(&reference, &essence, &title), S_OK);
    EXPECT_EQ(TextOf(essence), "page words\n\nframe words\n\n");
    VariantClear(&html);

    // Variants: strings and references to strings; other elements skipped.
    SAFEARRAY* variants = SafeArrayCreateVector(VT_VARIANT, 1, 3);
    VARIANT* elements = nullptr;
    // Locks the array and gives its elements as a plain C array. The array's own indexes run from
    // 1 to 3, so elements[0] here is index 1, and a reader that assumed indexes from 0 would miss
    // an element.
    ASSERT_EQ(SafeArrayAccessData(variants, reinterpret_cast<void**>(&elements)), S_OK);
    // The integer comes first on purpose: it is skipped without failing the call, and the next
    // string takes the place of the page.
    elements[0].vt = VT_I4;
    elements[0].lVal = 5;
    elements[1].vt = VT_BSTR;
    // Stored without a copy, so the array now owns this string and frees it when `html` is
    // cleared.
    elements[1].bstrVal = SysAllocString(u"<p>alpha beta</p>");
    StringVariant referred("<p>gamma</p>");
    elements[2].vt = VT_BSTR | VT_BYREF;
    elements[2].pbstrVal = &referred.value.bstrVal;
    // Gives back the lock; an array that is still locked cannot be destroyed by VariantClear.
    SafeArrayUnaccessData(variants);
    html.vt = VT_ARRAY | VT_VARIANT;
    html.parray = variants;
    EXPECT_EQ(GetBeautifiedTextFromString(&html, &essence, &title), S_OK);
    EXPECT_EQ(TextOf(essence), "alpha beta\n\ngamma\n\n");
    VariantClear(&html);
    VariantClear(&essence);
    VariantClear(&title);
}

TEST(GetBeautifiedTextFromStringTest, UnsupportedInputLeavesTheOutputsAlone)
{
    VARIANT essence = Marker(1);
    VARIANT title = Marker(2);
    VARIANT number = Marker(3);
    // A type that holds no text is an error, unlike the null and empty strings, which give a
    // success code.
    EXPECT_EQ(GetBeautifiedTextFromString(&number, &essence, &title), KestrovaNS::KESTROVA_E_UNSUPPORTED);

    // Each bound is a number of elements and a lowest index, so this makes a 2 by 2 array. Its
    // strings are of a supported type; the second dimension alone causes the refusal.
    SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 0}};
    VARIANT square{};
    square.vt = VT_ARRAY | VT_BSTR;
    square.parray = SafeArrayCreate(VT_BSTR, 2, bounds);
    EXPECT_EQ(GetBeautifiedTextFromString(&square, &essence, &title), KestrovaNS::KESTROVA_E_UNSUPPORTED);
    VariantClear(&square);

    VARIANT integers{};
    integers.vt = VT_ARRAY | VT_I4;
    // The counterpart of the square: one dimension, as supported, but elements that are not
    // strings or variants.
    integers.parray = SafeArrayCreateVector(VT_I4, 0, 2);
    EXPECT_EQ(GetBeautifiedTextFromString(&integers, &essence, &title), KestrovaNS::KESTROVA_E_UNSUPPORTED);
    VariantClear(&integers);

    VARIANT noArray{};
    // The type promises an array but the pointer is null. This is refused as unsupported, while a
    // null string counts as nothing to work on.
    noArray.vt = VT_ARRAY | VT_BSTR;
    EXPECT_EQ(GetBeautifiedTextFromString(&noArray, &essence, &title), KestrovaNS::KESTROVA_E_UNSUPPORTED);
    EXPECT_EQ(essence.lVal, 1);
    EXPECT_EQ(title.lVal, 2);
}

} // namespace EssenceEntryPointsTests
