// The converter object: the flow of Convert around a test pass (what the
// pass throws is what the conversion framework or the converter's own steps
// would), its retry on a fresh module, its fallback to indexing by
// reference, the translation of every failure with the document's state,
// Stop, UseNewConfig and Priority, and the weight class tables.

#include "ConverterTestFixtures.h"

#include <Converter/CNVException.h>
#include <Converter/Converter.h>
#include <Converter/ConverterConfig.h>
#include <Converter/ConvertersConfig.h>

#include <Tolvan/Document.h>
#include <Tolvan/ExtensionSettings.h>

#include <ZorvoConverters/ZorvoConvertersExceptions.h>
#include <ZorvoConverters/ZorvoConvertersFactoryConfig.h>
#include <ZorvoConverters/ZorvoProxyConvertersFactory.h>
#include <ZorvoConverters/ZorvoProxyManager.h>
#include <ZorvoConverters/ZorvoProxyProcess.h>


#include <Platform/Utf8.h>
#include <VorskCore/VorskLogEntry.h>
#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

namespace ConverterTesting {

using namespace Tolvan;
namespace Z = ZorvoConvertersNS;

// A converter whose pass is the test's: the factory for the document's
// source is made (unless `configureFactory` is false), then `pass` runs
// inside the framework translation, with the pass number (0 first).
class TestConverter : public Converter {
public:
    using Pass = std::function<void(TestConverter&, Document&, int)>;

    // The comma operator calls TemporaryFolder() for its effect, drops the result and passes on
    // `config`, so the folder is set up before the Converter base is constructed.
    explicit TestConverter(const ConvertersConfig& config = ConfigWithTimeout(0))
        : Converter((TemporaryFolder(), config), VorskThread::ThreadPriority::NORMAL)
    {
    }

    // May be left empty or set to nullptr; the pass then does nothing and the document counts as
    // converted.
    Pass pass;
    // Holds one log entry per pass in the order of the passes, so a test can tell whether a later
    // pass was given the document's own entry or another one.
    std::vector<Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>> entries;
    std::vector<std::uint32_t> timeouts;  // the factory configuration of each pass's source
    // Counts over the converter's whole life, not per document. A test that reuses the converter
    // and looks at the pass number or the count sets it back to 0 first.
    int passes = 0;
    bool configureFactory = true;

    using Converter::FactoryFor;

    // Stop as a caller's thread asks it, while the pass runs: returns once
    // the flag is up (that thread waits for Convert to return).
    void StopMeanwhile()
    {
        // Assigning to a std::thread that is still joinable ends the program, so a test has to
        // join `stopping` before a second call on the same converter.
        stopping = std::thread([this] { Stop(); });
        // Without this wait the pass could throw before the stop is registered, and Convert would
        // then see an ordinary failure instead of a stop.
        while (!StopFlag())
            std::this_thread::yield();
    }
    ~TestConverter() override
    {
        // Destroying a joinable std::thread terminates the program. The join also has to happen
        // here, before the Converter base goes away, because the thread runs Stop on this object.
        if (stopping.joinable())
            stopping.join();
    }
    std::thread stopping;

protected:
    void ConvertInternal(Vorsk::SmartPtr<Document>& document, SavedFields&,
                         const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& entry, bool) override
    {
        entries.push_back(entry);
        // The count goes up before anything can throw, so failed passes are included. Convert may
        // call this more than once for one document: for the retry after a broken module and for
        // the fallback by reference.
        const int number = passes++;
        // This runs before the pass and outside RunTranslated. A time-out thrown by the pass is
        // therefore reported with the configuration that was in force when the pass began.
        if (configureFactory)
            FactoryFor(*document);
        RunTranslated([&] {
            if (pass)
                pass(*this, *document, number);
        }, entry);
    }
};

// Builds the full text of a failure, with the reason between the fixed opening and the document's
// address. The "lasterror" field holds the reason without this frame.
std::u16string Failed(const std::u16string& reason)
{
    return u"The conversion failed: " + reason + u": " + URI;
}

TEST(ConverterTest, ClassTablesOfTheWeights)
{
    const TestConverter converter;
    // The classes count up from 0 as the keys rise, and the last key is the largest 32-bit number,
    // so no position lies beyond the table.
    const Converter::ClassTable positions = {{100, 0}, {250, 1}, {1000, 2}, {0xFFFFFFFFu, 3}};
    EXPECT_EQ(converter.TermPositionClasses(), positions);
    // Before the last entry, each key is 16 times a power of 1.4, cut to a whole number: 16, 22.4,
    // 31.36 and 43.904 give 16, 22, 31 and 43. The cut is made on the final product and not
    // carried into the next key. The power 30 gives 387222, and the largest 32-bit number closes
    // the table as class 31.
    const std::uint32_t keys[] = {16,    22,    31,    43,    61,     86,     120,    168,    236,    330,    462,
                                  647,   907,   1269,  1777,  2489,   3484,   4878,   6830,   9562,   13386,  18741,
                                  26238, 36733, 51427, 71998, 100797, 141116, 197562, 276587, 387222, 0xFFFFFFFFu};
    Converter::ClassTable lengths;
    for (std::uint8_t i = 0; i < 32; ++i)
        lengths[keys[i]] = i;
    EXPECT_EQ(converter.DocumentLengthClasses(), lengths);
}

TEST(ConverterTest, RemoveExceptionName)
{
    EXPECT_EQ(Converter::RemoveExceptionName(u"CorruptedDocumentException: bad header"), u"bad header");
    // One call removes the text up to and including the first "Exception: " and leaves any later
    // one alone. Text without that marker comes back unchanged.
    EXPECT_EQ(Converter::RemoveExceptionName(u"A Exception: B Exception: C"), u"B Exception: C");
    EXPECT_EQ(Converter::RemoveExceptionName(u"no class name here"), u"no class name here");
    EXPECT_EQ(Converter::RemoveExceptionName(u""), u"");
}

TEST(ConverterTest, ActionsThatAreNotConvertedFailAtOnce)
{
    TestConverter converter;
    for (const auto action : {ExtensionSettings::NoAction, ExtensionSettings::Ignore}) {
        Attempt run(action);
        // Set beforehand so that the check after the run can show that this refusal leaves the
        // document's state alone, unlike the failures that come out of a pass.
        run.document->State(Document::NOT_PROCESSED);
        run.Go(converter);
        ASSERT_NE(run.type, nullptr);
        EXPECT_EQ(*run.type, typeid(UnsupportedFileFormatException));
        // The reason is the class name here, not the sentence used when the same exception comes
        // out of a pass.
        EXPECT_EQ(run.text, Failed(u"Tolvan::UnsupportedFileFormatException"));
        EXPECT_EQ(run.document->State(), Document::NOT_PROCESSED);
    }
    EXPECT_EQ(converter.passes, 0);
}

TEST(ConverterTest, StopWithoutConversionFailsTheNextAndRearms)
{
    TestConverter converter;
    // With no conversion running, the request stays pending. The next Convert takes it up before
    // its first pass, fails with state 5 and clears it, so the document after that converts
    // normally.
    converter.Stop();
    Attempt stopped;
    stopped.Go(converter);
    ASSERT_NE(stopped.type, nullptr);
    EXPECT_EQ(*stopped.type, typeid(ConversionStoppedException));
    EXPECT_EQ(static_cast<int>(stopped.document->State()), 5);
    EXPECT_EQ(converter.passes, 0);
    Attempt next;
    next.Go(converter);
    EXPECT_EQ(next.type, nullptr) << Platform::NarrowToUtf8(next.text);
    EXPECT_EQ(converter.passes, 1);

    // A stop during the pass: the framework's stop ends it as stopped.
    converter.pass = [](TestConverter& self, Document&, int) {
        self.StopMeanwhile();
        throw Z::StopException();
    };
    Attempt during;
    during.Go(converter);
    // The stopping thread may still be inside Stop when Go returns. Joining it here keeps its
    // request from touching the next conversion.
    converter.stopping.join();
    ASSERT_NE(during.type, nullptr);
    EXPECT_EQ(*during.type, typeid(ConversionStoppedException));
    converter.pass = nullptr;
    Attempt after;
    after.Go(converter);
    EXPECT_EQ(after.type, nullptr);
}

TEST(ConverterTest, NewConfigAppliesFromTheNextDocumentOfTheSameSource)
{
    TestConverter converter(ConfigWithTimeout(30));
    converter.pass = [&](TestConverter& self, Document& document, int number) {
        // The new configuration arrives while the first document is being converted under 30
        // seconds. Its message must still name 30, because its factory was set up before the pass;
        // 120 shows up with the second document, although the source is the same.
        if (number == 0)
            self.UseNewConfig(ConfigWithTimeout(120));
        (void)document;
        throw Z::TimeoutException();
    };
    Attempt first;
    first.Go(converter);
    EXPECT_EQ(first.text,
              Failed(u"The conversion timed out (time out value is set to 30 seconds)"));
    converter.pass = [](TestConverter&, Document&, int) { throw Z::TimeoutException(); };
    Attempt second;
    second.Go(converter);
    ASSERT_NE(second.type, nullptr);
    EXPECT_EQ(*second.type, typeid(TimeoutConversionException));
    EXPECT_EQ(second.text, Failed(u"The conversion timed out (time out value is set to 120 seconds)"));
    EXPECT_EQ(static_cast<int>(second.document->State()), 4);
}

TEST(ConverterTest, TimeoutZeroNamesTheManagersDefault)
{
    // In the module a source without a time-out of its own runs under the
    // manager's default inactivity limit. (No module is started here.)
    TestConverter converter(ConfigWithTimeout(0));
    // Leaves out the FactoryFor call, so the pass only throws and the message has to take its
    // limit from the shared manager.
    converter.configureFactory = false;
    converter.pass = [](TestConverter&, Document&, int) { throw Z::TimeoutException(); };
    Converter::UseInProcessConversion(false);
    Attempt run;
    run.Go(converter);
    // The switch is shared by all converters of the process, so it is put back before the checks
    // start.
    Converter::UseInProcessConversion(true);
    const std::u16string limit =
        Platform::WidenUtf8(std::to_string(Converter::SharedProxyManager()->Waits().DefaultTimeout));
    // The expected text is built from the manager's own value, so this line is what pins the
    // default to 600; without it a changed default would go unnoticed.
    EXPECT_EQ(limit, u"600");
    EXPECT_EQ(run.text, Failed(u"The conversion timed out (time out value is set to " + limit + u" seconds)"));
}

TEST(ConverterTest, EveryFrameworkAndConverterFailureIsTranslated)
{
    struct Case {
        std::function<void()> raise;
        // A reference, because std::type_info cannot be copied; the object behind typeid lives
        // until the program ends.
        const std::type_info& type;
        std::u16string reason;
        int state;
        bool fallsBack;  // with ActionOnError 1
    };
    // Language failures give state 1, charset failures state 2 and the others here state 4. Only
    // the rejection by a post-conversion step refuses the fallback. Class name prefixes are taken
    // off the reason repeatedly: "X Exception: Y Exception: no way" is reported as "no way". A
    // reason holding a non-breaking space marks a case whose text is not compared.
    const Case cases[] = {
        {[] { throw Z::EncryptedDocumentException(u"locked"); }, typeid(EncryptedDocumentException),
         u"This is an encrypted document", 4, true},
        {[] { throw Z::CopyProtectedDocumentException(); }, typeid(CopyProtectedDocumentException),
         u"This is a copy protected document", 4, true},
        {[] { throw Z::CorruptedDocumentException(); }, typeid(CorruptedDocumentException),
         u"This is a corrupted document", 4, true},
        {[] { throw Z::UnsupportedCharsetException(); }, typeid(UnsupportedCharsetException),
         u"The charset is not supported", 2, true},
        {[] { throw UnsupportedLanguageException(); }, typeid(UnsupportedLanguageException),
         u"The language is not supported", 1, true},
        {[] { throw Z::UnsupportedVersionException(); }, typeid(UnsupportedVersionException),
         u"The version is not supported", 4, true},
        {[] { throw UnsupportedFileFormatException(); }, typeid(UnsupportedFileFormatException),
         u"The file format is not supported", 4, true},
        {[] { throw Z::UnhandledException(u"UnhandledException: bad pointer"); }, typeid(UnhandledConversionException),
         u"The conversion produced an unhandled exception (bad pointer)", 4, true},
        {[] { throw UnhandledConversionException(); }, typeid(UnhandledConversionException),
         u"The conversion produced an unhandled exception", 4, true},
        {[] { throw Z::RejectedPostConversionException(u"not wanted"); }, typeid(CNVException),
         u"Converter specific failure (not wanted)", 4, false},
        {[] { throw Z::CannotConvertException(u"X Exception: Y Exception: no way"); }, typeid(CNVException),
         u"Converter specific failure (no way)", 4, true},
        {[] { throw Z::InvalidFormatCustomConversionException(u"format"); }, typeid(CNVException),
         u"Converter specific failure (format)", 4, true},
        {[] { throw Z::InvalidCustomConverterException(u"script"); }, typeid(CNVException),
         u"Converter specific failure (script)", 4, true},
        {[] { throw UnsupportedSourceException(); }, typeid(CNVException), u"Converter specific failure (\u00A0)", 4,
         true},
    };
    for (const Case& c : cases) {
        // No fallback: the class, message 0 around the reason, the state.
        TestConverter converter;
        converter.pass = [&](TestConverter&, Document&, int) { c.raise(); };
        Attempt run;
        run.Go(converter);
        ASSERT_NE(run.type, nullptr) << c.type.name();
        EXPECT_EQ(*run.type, c.type) << run.type->name();
        if (c.reason.find(u'\u00A0') == std::u16string::npos) {
            EXPECT_EQ(run.text, Failed(c.reason)) << c.type.name();
        }
        EXPECT_EQ(static_cast<int>(run.document->State()), c.state) << c.type.name();

        // ActionOnError 1: indexed by reference, the reason in "lasterror".
        Attempt allowed(ExtensionSettings::Retrieve, ExtensionSettings::ReferenceOnError);
        // The first document has already used pass number 0. Without the reset the condition below
        // would be false and the failure would not be raised for the second document.
        converter.passes = 0;
        converter.pass = [&](TestConverter&, Document&, int number) {
            // Only the first pass fails; the next one is the pass by reference, and it has to
            // succeed for the fallback to count.
            if (number == 0)
                c.raise();
        };
        allowed.Go(converter);
        if (!c.fallsBack) {
            ASSERT_NE(allowed.type, nullptr);
            EXPECT_EQ(*allowed.type, typeid(CNVException));
            continue;
        }
        EXPECT_EQ(allowed.type, nullptr) << c.type.name() << ": " << Platform::NarrowToUtf8(allowed.text);
        EXPECT_TRUE(allowed.document->IsReference());
        EXPECT_TRUE(allowed.document->ConversionFailed());
        // One failed pass and one by reference: these failures get no second try at a full
        // conversion, unlike a broken module.
        EXPECT_EQ(converter.passes, 2);
        if (c.reason.find(u'\u00A0') == std::u16string::npos) {
            // The field starts with a space and has the bare reason in parentheses, without the
            // opening words and the address that Failed adds.
            EXPECT_EQ(allowed.entry->GetField(u"lasterror"), u" (" + c.reason + u")");
        }
        EXPECT_EQ(allowed.entry->GetSeverity(), Vorsk::LogEntryCallInterface::WARNING);
    }
}

TEST(ConverterTest, FailuresOutsideTheDocumentLeaveAsTheyCame)
{
    // Passed through: the framework's device failure (any library
    // exception), state 4 and message 0; a non-library exception unchanged.
    TestConverter converter;
    converter.pass = [](TestConverter&, Document&, int) { throw Z::NoOutputDeviceException(u"no device"); };
    Attempt device;
    device.Go(converter);
    ASSERT_NE(device.type, nullptr);
    EXPECT_EQ(*device.type, typeid(Z::NoOutputDeviceException));
    EXPECT_EQ(device.text, Failed(u"no device"));
    EXPECT_EQ(static_cast<int>(device.document->State()), 4);

    converter.pass = [](TestConverter&, Document&, int) { throw std::bad_alloc(); };
    Attempt other;
    // Starting from another state proves that the 4 found afterwards was set while the exception
    // was on its way out.
    other.document->State(Document::NOT_PROCESSED);
    EXPECT_THROW(other.Go(converter), std::bad_alloc);
    EXPECT_EQ(static_cast<int>(other.document->State()), 4);

    // A failing post-conversion script only warns; the document converts.
    converter.pass = [](TestConverter&, Document&, int) { throw Z::InvalidPostConversionException(u"script line 3"); };
    Attempt warned;
    warned.Go(converter);
    EXPECT_EQ(warned.type, nullptr);
    // ASSERT rather than EXPECT, because the lines below index the list and must not run when it
    // is empty.
    ASSERT_EQ(warned.log->closed.size(), 1u);
    EXPECT_EQ(warned.log->closed[0]->GetComment(), u"script line 3");
    EXPECT_EQ(warned.log->closed[0]->GetSeverity(), Vorsk::LogEntryCallInterface::WARNING);

    // An unexpected exception in the module: an error entry with message 9.
    converter.pass = [](TestConverter&, Document&, int) { throw Z::UnhandledException(u"boom"); };
    Attempt crashed;
    crashed.Go(converter);
    ASSERT_EQ(crashed.log->closed.size(), 1u);
    EXPECT_EQ(crashed.log->closed[0]->GetComment(), u"The conversion produced an unhandled exception (boom)");
    EXPECT_EQ(crashed.log->closed[0]->GetSeverity(), Vorsk::LogEntryCallInterface::ERROR);
}

TEST(ConverterTest, EncryptedDocumentFallsBackOrFailsByItsSettings)
{
    TestConverter converter;
    converter.pass = [](TestConverter&, Document& document, int number) {
        if (number == 0) {
            // Leaves seven bytes of output behind before failing, so that the second pass can
            // check that the document was cleared in between.
            document.PreProcessedData().Put("partial", 7);
            throw Z::EncryptedDocumentException();
        }
        EXPECT_TRUE(document.IsReference());
        EXPECT_EQ(document.PreProcessedData().Size(), 0u) << "the failed pass's data is gone";
    };
    Attempt allowed(ExtensionSettings::Retrieve, ExtensionSettings::ReferenceOnError);
    allowed.Go(converter);
    EXPECT_EQ(allowed.type, nullptr);
    EXPECT_TRUE(allowed.document->IsReference());
    EXPECT_TRUE(allowed.document->ConversionFailed());
    EXPECT_EQ(allowed.entry->GetField(u"lasterror"), u" (This is an encrypted document)");
    EXPECT_EQ(allowed.entry->GetSeverity(), Vorsk::LogEntryCallInterface::WARNING);
    // The reference pass logs into a detached entry.
    ASSERT_EQ(converter.entries.size(), 2u);
    // The first pass writes to the document's own entry and the second must not, so what the
    // reference pass logs stays apart from the entry that carries "lasterror" and the warning.
    EXPECT_EQ(converter.entries[0].Get(), allowed.entry.Get());
    EXPECT_NE(converter.entries[1].Get(), allowed.entry.Get());

    // Restarts the numbering so that the lambda fails in the next document's first pass again.
    // With the default settings that one failure is final, hence a single pass.
    converter.passes = 0;
    Attempt refused;
    refused.Go(converter);
    ASSERT_NE(refused.type, nullptr);
    EXPECT_EQ(*refused.type, typeid(EncryptedDocumentException));
    EXPECT_EQ(refused.text, Failed(u"This is an encrypted document"));
    EXPECT_EQ(static_cast<int>(refused.document->State()), 4);
    EXPECT_EQ(converter.passes, 1);

    // Action 2 (by reference) never falls back, even with ActionOnError 1.
    converter.passes = 0;
    Attempt reference(ExtensionSettings::Reference, ExtensionSettings::ReferenceOnError);
    reference.Go(converter);
    ASSERT_NE(reference.type, nullptr);
    EXPECT_EQ(converter.passes, 1);
}

TEST(ConverterTest, ABrokenModuleGetsOneRetryThenTheDocumentFails)
{
    TestConverter converter;
    // Once: the pass runs again and converts.
    converter.pass = [](TestConverter&, Document& document, int number) {
        if (number == 0) {
            // One byte stays in the attachment buffer when the module breaks. The retry must find
            // the buffer empty, or attachments of the broken pass would be mixed with those of the
            // new one.
            document.AttachmentBuffer().Put("x", 1);
            throw Z::CommunicationException(u"The conversion module has been shut down.");
        }
        EXPECT_EQ(document.AttachmentBuffer().Size(), 0u);
    };
    Attempt once;
    once.Go(converter);
    EXPECT_EQ(once.type, nullptr);
    EXPECT_EQ(converter.passes, 2);

    // Twice: a failed document (message 9, an error entry, state 4).
    converter.passes = 0;
    converter.pass = [](TestConverter&, Document&, int) {
        throw Z::CommunicationException(u"The conversion module has been shut down.");
    };
    Attempt twice;
    twice.Go(converter);
    ASSERT_NE(twice.type, nullptr);
    EXPECT_EQ(*twice.type, typeid(UnhandledConversionException));
    EXPECT_EQ(twice.text,
              Failed(u"The conversion produced an unhandled exception (The conversion module has been shut down.)"));
    EXPECT_EQ(static_cast<int>(twice.document->State()), 4);
    // The first pass and one retry; a second break ends the attempts, and the error is logged in
    // one entry only.
    EXPECT_EQ(converter.passes, 2);
    ASSERT_EQ(twice.log->closed.size(), 1u);
    EXPECT_EQ(twice.log->closed[0]->GetSeverity(), Vorsk::LogEntryCallInterface::ERROR);

    // Twice, with the fallback allowed: indexed by reference.
    converter.passes = 0;
    converter.pass = [](TestConverter&, Document&, int number) {
        // Passes 0 and 1 are the conversion and its retry, both broken. Pass 2 is the one by
        // reference and goes through, so the retry comes before the fallback.
        if (number < 2)
            throw Z::CommunicationException(u"broken pipe");
    };
    Attempt fallback(ExtensionSettings::Retrieve, ExtensionSettings::ReferenceOnError);
    fallback.Go(converter);
    EXPECT_EQ(fallback.type, nullptr) << Platform::NarrowToUtf8(fallback.text);
    EXPECT_TRUE(fallback.document->IsReference());
    // The parentheses nest: the inner pair holds the module's message within the reason, the outer
    // pair belongs to the field's own format.
    EXPECT_EQ(fallback.entry->GetField(u"lasterror"),
              u" (The conversion produced an unhandled exception (broken pipe))");

    // A break after a stop is the stop.
    converter.passes = 0;
    converter.pass = [](TestConverter& self, Document&, int) {
        // The stop flag is up before the break is thrown, so Convert must report the stop and not
        // start the retry; the count of one pass below confirms it.
        self.StopMeanwhile();
        throw Z::CommunicationException(u"broken pipe");
    };
    Attempt stopped;
    stopped.Go(converter);
    converter.stopping.join();
    ASSERT_NE(stopped.type, nullptr);
    EXPECT_EQ(*stopped.type, typeid(ConversionStoppedException));
    EXPECT_EQ(converter.passes, 1);
}

TEST(ConverterTest, ConvertersShareOneProxyManagerAndItsPriority)
{
    TestConverter first;
    TestConverter second;
    Z::ProxyManager* manager = Converter::SharedProxyManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->TemporaryPath(), TemporaryFolder());
    first.Priority(VorskThread::ThreadPriority::LOWEST);
    EXPECT_EQ(manager->Priority(), VorskThread::ThreadPriority::LOWEST);
    // The manager has a single priority, so the last call wins, whichever converter it came
    // through.
    second.Priority(VorskThread::ThreadPriority::HIGHEST);
    EXPECT_EQ(manager->Priority(), VorskThread::ThreadPriority::HIGHEST);
    // Building one more converter must not replace the manager that the earlier ones already use.
    TestConverter third;
    EXPECT_EQ(Converter::SharedProxyManager(), manager);
    // The module program beside the library.
    const std::string command = Platform::NarrowToUtf8(manager->CommandLine());
    EXPECT_NE(command.find("/KytoConverter"), std::string::npos) << command;
    // The manager is shared by the process, so the usual priority is restored for the tests that
    // follow.
    first.Priority(VorskThread::ThreadPriority::NORMAL);
}

TEST(ConverterTest, SourceWithoutRecordAndBadTemporaryFolder)
{
    TestConverter converter;
    converter.pass = [](TestConverter& self, Document& document, int) { self.FactoryFor(document); };
    Attempt unknown;
    // A key that the configuration has no record for; the failure comes from looking up the
    // factory.
    unknown.document->SetSourceKey(SourceKey(9, 9, 9));
    unknown.Go(converter);
    ASSERT_NE(unknown.type, nullptr);
    EXPECT_EQ(*unknown.type, typeid(CNVException));

    const std::string folder = TemporaryFolder();
    // Moving the folder away makes the configured path invalid without changing the configuration.
    // The next rename brings it back before the outcome is checked, because a failing ASSERT would
    // return early and leave later tests without the folder.
    ASSERT_EQ(std::rename(folder.c_str(), (folder + ".away").c_str()), 0);
    Attempt bad;
    bad.Go(converter);
    ASSERT_EQ(std::rename((folder + ".away").c_str(), folder.c_str()), 0);
    ASSERT_NE(bad.type, nullptr);
    EXPECT_EQ(*bad.type, typeid(ConverterUnavailableException));
    // This message stands without the usual opening and document address, since the fault lies
    // with the converter's setup and not with the document.
    EXPECT_EQ(bad.text, u"The provided temporary path is not valid (" + Platform::WidenUtf8(folder) + u")");
}

} // namespace ConverterTesting

namespace ConverterTesting {

// The pass itself, in process: a page by content and a text by type give
// their record (state 0), the page its title and the address it names.
TEST(ConverterPassTest, DocumentsConvertInProcessWithTheirRecord)
{
    // Short texts: no language is told, and every one is accepted.
    ConvertersConfig config = ConfigWithTimeout(0);
    config.SetLangToleranceSize(0xFFFFFFFF);
    Converter converter((TemporaryFolder(), config), VorskThread::ThreadPriority::NORMAL);
    struct Case {
        std::string bytes;
        bool detect;
        std::u16string title;
    };
    // The page is recognised by content and replaces the title, with the spaces around "Release
    // notes" trimmed. The plain text is converted by its given type and has no title of its own,
    // so the one set beforehand must survive.
    const Case cases[] = {
        {"<html><head><title>  Release notes  </title></head><body><p>The converter reads pages and "
         "writes their words.</p></body></html>",
         true, u"Release notes"},
        {"Plain words of a plain text document, converted by its type.\n", false, u"kept title"},
    };
    for (const Case& c : cases) {
        Attempt run;
        run.document->Title(u"kept title");
        run.document->SetExtensionSettings(ExtensionSettings(ExtensionSettings::Retrieve,
                                                             ExtensionSettings::NoActionOnError, c.detect,
                                                             Z::CONVERTER_TYPE_TXT, false, VorskCOM::ScriptFile()));
        PutCompressed(*run.document, c.bytes);
        run.Go(converter);
        // run.type is dereferenced only when the assertion fails, and then it is not null: gtest
        // evaluates the streamed message on failure only.
        ASSERT_EQ(run.type, nullptr) << run.type->name() << ": " << Platform::NarrowToUtf8(run.text);
        EXPECT_EQ(static_cast<int>(run.document->State()), 0);
        EXPECT_EQ(run.document->Title(), c.title);
        EXPECT_GT(run.document->PreProcessedData().Size(), 0u);
        EXPECT_FALSE(run.entry->GetField(u"format").empty());
    }

    // An unknown source fails each time, not only the first.
    for (int i = 0; i < 2; ++i) {
        Attempt unknown;
        unknown.document->SetSourceKey(SourceKey(7, 7, 7));
        // Uses the same converter both times, so a lookup that failed once must not leave anything
        // behind that lets the second one succeed.
        unknown.Go(converter);
        ASSERT_NE(unknown.type, nullptr);
        EXPECT_EQ(*unknown.type, typeid(CNVException)) << i;
    }
}

} // namespace ConverterTesting

namespace ConverterTesting {

// Through the conversion module program beside the library: two converters
// of the process convert in one module.
TEST(ConverterModuleTest, TwoConvertersConvertInOneModule)
{
    Vorsk::Testing::ScratchDirectory runtime;
    ::setenv("KYTO_RUNTIME_DIR", runtime.Path().c_str(), 1);
    const std::string& folder = TemporaryFolder();
    // From here on, conversions go through the module process. The switch is shared by the process
    // and is turned back at the end of the test.
    Converter::UseInProcessConversion(false);
    ConvertersConfig config = ConfigWithTimeout(30);
    config.SetLangToleranceSize(0xFFFFFFFF);
    Converter first(config, VorskThread::ThreadPriority::NORMAL);
    Converter second(config, VorskThread::ThreadPriority::NORMAL);
    Z::ProxyManager* manager = Converter::SharedProxyManager();
    if (Z::ProxyModuleProcess::SwitchesAccount()) {
        // The module runs under an account of its own: one every system has.
        GiveFolderToModuleAccount(folder, "nobody");
        manager->Account("nobody");
    }
    std::int32_t module = 0;
    // The second converter shows that the module is shared, and the return to the first shows that
    // the same module is still in use after the other has worked with it.
    for (Converter* converter : {&first, &second, &first}) {
        Attempt run;
        const std::string words = "Words converted in the conversion module.\n";
        PutCompressed(*run.document, words);
        run.Go(*converter);
        ASSERT_EQ(run.type, nullptr) << Platform::NarrowToUtf8(run.text);
        EXPECT_EQ(static_cast<int>(run.document->State()), 0);
        EXPECT_GT(run.document->PreProcessedData().Size(), 0u);
        // 0 means that no id has been noted yet. The first round stores the module's id and the
        // later rounds compare with it; a module restarted in between would show a different one.
        // The check after the loop rules out that every reading was 0.
        if (module == 0)
            module = manager->ProcessID();
        EXPECT_EQ(manager->ProcessID(), module);
    }
    EXPECT_NE(module, 0);
    // Ends the module before the in-process setting, the environment and the folders are put back.
    manager->Kill();
    Converter::UseInProcessConversion(true);
    ::unsetenv("KYTO_RUNTIME_DIR");
    // Removes the entries beside the scratch directory whose names begin with its path and
    // "-convert-". The closing quote stands before the asterisk so that the shell still expands
    // it.
    Vorsk::Testing::CommandOutput("rm -rf '" + runtime.Path() + "'-convert-*");
}

} // namespace ConverterTesting
