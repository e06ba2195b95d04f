// The objects as conversion scripts see them: JavaScript run by the script
// host with the items "PreConversion", "PostConversion" and "DocumentInfo".

#include "ScriptObjectsTestSupport.h"

#include <VorskCOMHelper/VorskActiveScript.h>

#include <VorskFile/VorskMemoryBuffer.h>

#include "VorskTestSupport.h"

#include <cstdlib>
#include <thread>

namespace {

using namespace ScriptObjectsTesting;
using COMZorvoConvertersWrappersNS::IDocumentInfo;

// Each test builds wrapper objects in C++, hands them to a script as named items, lets the script
// read and change them, and then checks from C++ what the script left behind. Checks inside the
// script throw an Error, which Run turns into a test failure, so both sides report to the same
// test. Run returns only when the script has ended, so the later C++ checks see its finished work.
// The scratch directory serves both as the value of KYTO_RUNTIME_DIR and as the directory given to
// the conversion objects.
class ConversionScripts : public testing::Test {
protected:
    // m_Runtime is a member, so it exists before SetUp runs and outlives TearDown; the variable is
    // set only while the directory object is alive.
    void SetUp() override { setenv("KYTO_RUNTIME_DIR", m_Runtime.Path().c_str(), 1); }
    void TearDown() override { unsetenv("KYTO_RUNTIME_DIR"); }

    // Runs `code` in `language` on a thread of its own (the host enters the
    // multithreaded apartment); a script error fails the test with its text.
    static void Run(const std::u16string& code, const VorskCOM::ActiveScript::NamedItems& items,
                    const std::u16string& language = u"JScript")
    {
        // The exception must be caught inside the thread, because one that left the thread
        // function would end the whole process. Capturing by reference is sound because join comes
        // before the return. ADD_FAILURE does not stop the test, so the C++ checks after Run still
        // execute.
        std::thread([&] {
            try {
                VorskCOM::ActiveScript host(language);
                host.Execute(code, items);
            } catch (const Vorsk::BaseException& error) {
                ADD_FAILURE() << Vorsk::Testing::Utf8(error.What());
            }
        }).join();
    }

    Vorsk::Testing::ScratchDirectory m_Runtime;
};

template <class Interface>
Vorsk::SmartPtr<IDispatch> Item(const Vorsk::SmartPtr<Interface>& object)
{
    // This is a plain pointer conversion, not a QueryInterface, so Interface has to derive from
    // IDispatch.
    return Vorsk::SmartPtr<IDispatch>(object.Get());
}

TEST_F(ConversionScripts, CustomConversionWritesTheReversedInput)
{
    Vorsk::SmartPtr<VorskFile::MemoryBuffer> input(new VorskFile::MemoryBuffer);
    Vorsk::SmartPtr<VorskFile::MemoryBuffer> output(new VorskFile::MemoryBuffer);
    // The length is explicit: eight letters plus 0x01 and 0xFF make the 10 bytes the script
    // expects from GetSize.
    input->Put("stressed\x01\xFF", 10);
    const auto pre =
        COMZorvoConvertersWrappersNS::CreatePreConversionSP(input.Get(), output.Get(), m_Runtime.Path());
    const auto info = SampleDocument(u"/in/bytes.bin");
    Run(uR"(
        var input = PreConversion.InputData;
        if (input.GetSize() !== 10) throw new Error('size ' + input.GetSize());
        var bytes = new VBArray(input.GetBytes(input.GetSize())).toArray();
        bytes.reverse();
        PreConversion.OutputData.PutBytes(bytes);
        if (DocumentInfo.FileExtension !== 'bin') throw new Error('extension');
    )",
        {{u"PreConversion", Item(pre)}, {u"DocumentInfo", Item(info)}});
    std::string written;
    output->SeekG(0);
    output->Copy(written, output->Size());
    // The literal is split because a hex escape takes every hex digit after it: without the break,
    // the "de" of "desserts" would become part of \x01.
    EXPECT_EQ(written, std::string("\xFF\x01" "desserts", 10));
}

TEST_F(ConversionScripts, PostConversionReadsAndEditsTheDocument)
{
    Vorsk::SmartPtr<VorskFile::MemoryBuffer> text(new VorskFile::MemoryBuffer);
    // These four bytes are "hi" as two little-endian UTF-16 units; the length is given because the
    // text contains NUL bytes. GetUnicodeText(2) in the script counts units, not bytes.
    text->Put("h\0i\0", 4);
    const auto post = COMZorvoConvertersWrappersNS::CreatePostConversionSP(text.Get(), m_Runtime.Path());
    COMZorvoConvertersWrappersNS::DocumentFields fields;
    fields[u"zeta"] = Vorsk::Variant(1);
    fields[u"Alpha"] = Vorsk::Variant(u"first");
    fields[u"beta"] = Vorsk::Variant(2.5);
    // The query after the path tests the extension: "page.asp?id=3" must give "asp", without
    // "?id=3".
    const auto info = COMZorvoConvertersWrappersNS::CreateDocumentInfoSP(
        u"http://host/page.asp?id=3", u"Page", u"Ann", Vorsk::DateTime(0), u"Web", u"Site",
        {u"One sentence.", u"Two sentences."}, {u"old concept"}, fields);
    // Each try block throws an Error of its own if the forbidden call succeeds, and the catch
    // rethrows whatever is not the expected failure. The number -2147024809 is E_INVALIDARG
    // (0x80070057) and -2147418113 is E_UNEXPECTED (0x8000FFFF). Field names are looked up in
    // other letter cases than they were stored in.
    Run(uR"(
        var converted = PostConversion.ConvertedData;
        if (converted.GetUnicodeText(2) !== 'hi') throw new Error('text');
        var sentences = new VBArray(DocumentInfo.SummarySentences).toArray();
        if (sentences.length !== 2 || sentences[1] !== 'Two sentences.') throw new Error('sentences ' + sentences);
        DocumentInfo.Concepts = [sentences[0].toLowerCase(), 'second', 3];
        var names = new VBArray(DocumentInfo.FieldNames).toArray().join(',');
        if (names !== 'Alpha,beta,zeta') throw new Error('names ' + names);
        if (DocumentInfo.Field('ALPHA') !== 'first' || DocumentInfo.Field('Beta') !== 2.5) throw new Error('fields');
        try { DocumentInfo.Field('missing'); throw new Error('missing field read'); }
        catch (e) { if (e.number !== -2147024809) throw e; }
        try { DocumentInfo.URI = 'elsewhere'; throw new Error('URI written'); }
        catch (e) { if (e.message === 'URI written') throw e; }
        try { DocumentInfo.SummarySentences = 'not a list'; throw new Error('string taken'); }
        catch (e) { if (e.number !== -2147024809) throw e; }
        if (DocumentInfo.FileExtension !== 'asp') throw new Error('extension');
        DocumentInfo.Title = '';
        DocumentInfo.Date = new Date(2001, 1, 3, 4, 5, 6);
        if (DocumentInfo.Date.getHours() !== 4) throw new Error('date ' + DocumentInfo.Date);
        try { DocumentInfo.Date = new Date(NaN); throw new Error('no date taken'); }
        catch (e) { if (e.number !== -2147418113) throw e; }
        DocumentInfo.Accepted = 1;
        if (DocumentInfo.Accepted !== false) throw new Error('1 accepted');
        DocumentInfo.Accepted = true;
        if (DocumentInfo.Accepted !== true) throw new Error('true refused');
        DocumentInfo.Accepted = false;
        if (DocumentInfo.Accepted !== false) throw new Error('false accepted');
    )",
        {{u"PostConversion", Item(post)}, {u"DocumentInfo", Item(info)}}, u"JavaScript");

    Var concepts;
    // A failure must stop the test here, since the next line reads parray, which has a meaning
    // only after a successful get.
    ASSERT_EQ(info->get_Concepts(&concepts.value), S_OK);
    // The number 3 in the script's list comes back as the text "3".
    EXPECT_EQ(Texts(concepts.value.parray), (std::vector<std::u16string>{u"one sentence.", u"second", u"3"}));
    std::int32_t flags = 0;
    EXPECT_EQ(info->get_ModifiedFlags(&flags), S_OK);
    // The refused put of SummarySentences sets its bit just as the successful put of Concepts
    // does. The sum is 0x35, so 0x2 and 0x8 must stay clear.
    EXPECT_EQ(flags, 0x1 | 0x4 | 0x10 | 0x20);
    // The script's local date, as local time.
    double date = 0;
    EXPECT_EQ(info->get_Date(&date), S_OK);
    // Months count from 0 in JavaScript, so the script's date is 3 February 2001, day 36925 of the
    // automation calendar. 04:05:06 is 14706 seconds, about 0.1702 of a day; the tolerance is just
    // under a tenth of a second.
    EXPECT_NEAR(date, 36925.0 + (4 * 3600 + 5 * 60 + 6) / 86400.0, 1e-6);
    // Starting from the opposite value proves that the getter wrote the result.
    VARIANT_BOOL accepted = VARIANT_TRUE;
    EXPECT_EQ(info->get_Accepted(&accepted), S_OK);
    EXPECT_EQ(accepted, VARIANT_FALSE);
    Var sentences;
    ASSERT_EQ(info->get_SummarySentences(&sentences.value), S_OK);
    // The refused string left the two original sentences in place.
    EXPECT_EQ(Texts(sentences.value.parray).size(), 2u);
}

TEST_F(ConversionScripts, NoTextStillOffersData)
{
    const auto post = COMZorvoConvertersWrappersNS::CreatePostConversionSP(nullptr, m_Runtime.Path());
    const auto info = SampleDocument();
    // With no text given, ConvertedData still yields an empty object, and later reads yield the
    // same one: the 5 characters of "added" are stored as 10 bytes, and a fresh read of the
    // property sees them.
    Run(uR"(
        var data = PostConversion.ConvertedData;
        if (data === null || data.GetSize() !== 0) throw new Error('no empty data');
        if (PostConversion.ConvertedData.GetSize() !== 0) throw new Error('second read');
        data.PutUnicodeText('added');
        if (PostConversion.ConvertedData.GetSize() !== 10) throw new Error('not the same object');
        DocumentInfo.Accepted = true;
    )",
        {{u"PostConversion", Item(post)}, {u"DocumentInfo", Item(info)}});
    VARIANT_BOOL accepted = VARIANT_FALSE;
    EXPECT_EQ(info->get_Accepted(&accepted), S_OK);
    EXPECT_EQ(accepted, VARIANT_TRUE);
}

} // namespace
