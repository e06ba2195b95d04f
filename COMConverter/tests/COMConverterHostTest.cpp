// The converter host's object in this process, made by its ProgID as the
// host program makes it (conversions in this process): its calls before
// Initialize, the temporary folder and dump folder Initialize chooses, the
// results of Convert (converted, without content with and without
// attachments, failures with their records and states), and the module's
// registration keys; then its crash notifications, which write one pair of
// files per process.

#include "COMConverterTestSupport.h"

#include "src/COMConverterNotifications.h"
#include "src/FailureRecords.h"

#include <COMConverter/IZorvoIndexerConverter.h>
#include <COMConverter/ZorvoIndexerConverterModule.h>

#include <Converter/Converter.h>
#include <Converter/ConverterConfig.h>
#include <Converter/ConvertersConfig.h>

#include <Tolvan/Document.h>

#include <VorskCOM/VorskBinaryStreamObject.h>
#include <VorskCOM/VorskCOMLog.h>
#include <VorskCOMHelper/VorskCOMClassRegistry.h>

#include <VorskCompression/VorskCompressedBuffer.h>
#include <VorskCompression/VorskZLib.h>
#include <VorskCore/VorskLogEntry.h>
#include <VorskFile/VorskMemoryBuffer.h>

#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskNotificationContext.h>

#include <Platform/RuntimeDirectory.h>
#include <Platform/Utf8.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <string>

namespace COMConverterHostTesting {

using namespace Tolvan;
namespace Z = ZorvoConvertersNS;

// Drives the converter object in this process through its binary interface: requests are
// serialised into memory streams, handed over, and the answers decoded from the bytes the object
// wrote. A test creates the object, initialises it with a configuration stream, then sends
// documents and checks the HRESULT, the state and the written record together. The installed
// notifications, the temporary path of Document and the in-process switch belong to the process,
// not to one object, so they outlive a test. This key ties the documents to the configuration; a
// document with another key finds no converter settings.
const SourceKey SOURCE(1, 1, 1);

// Resolves the ProgID first and creates from the CLSID found, so a wrong mapping shows up here.
// The cast from void* is right because the IID asked for is that of the same interface; change
// both together. The reference CoCreateInstance returned passes to the smart pointer.
Vorsk::SmartPtr<IZorvoIndexerConverter> NewHost()
{
    Platform::CLSID clsid{};
    EXPECT_EQ(VorskCOM::CLSIDFromProgID(ZORVO_INDEXER_CONVERTER_PROGID, &clsid), Platform::S_OK);
    EXPECT_EQ(clsid, CLSID_ZorvoIndexerConverter);
    void* object = nullptr;
    EXPECT_EQ(VorskCOM::CoCreateInstance(clsid, nullptr, VorskCOM::CLSCTX_INPROC_SERVER, IID_IZorvoIndexerConverter,
                                         &object),
              Platform::S_OK);
    return Vorsk::SmartPtr<IZorvoIndexerConverter>(static_cast<IZorvoIndexerConverter*>(object), false);
}

// A stream object over bytes of the test.
struct Stream {
    Stream() : stream(buffer), object(VorskCOM::CreateBinaryStream(&stream)) {}
    // Rewinds before copying, so the result is the whole content wherever reading had stopped. The
    // read position is moved by the call.
    std::string Bytes()
    {
        buffer.SeekG(0);
        std::string bytes;
        buffer.Copy(bytes, buffer.Size());
        return bytes;
    }
    // The declaration order matters: the stream is built over the buffer and the COM object over
    // the stream, and members are constructed in this order and destroyed in reverse.
    VorskFile::MemoryBuffer buffer;
    Vorsk::BinaryStream stream;
    Vorsk::SmartPtr<VorskCOM::IVorskBinaryStream> object;
};

ConvertersConfig HostConfig(const std::string& temporaryPath)
{
    ConvertersConfig config;
    config.SetTemporaryPath(temporaryPath);
    config.SetLangToleranceSize(0xFFFFFFFF);
    // SOURCE is the one source configured, which is what makes the document with key (9, 9, 9)
    // fail later.
    config.AddConverterConfig(SOURCE, ConverterConfigPtr(new ConverterConfig()));
    return config;
}

Platform::HRESULT Initialize(IZorvoIndexerConverter& host, const std::string& temporaryPath, std::uint32_t& build)
{
    Stream initialisation;
    // The configuration comes first and the priority after it as a 32-bit integer. The cast fixes
    // the width, since the reader takes the fields in this order with no names to find them by.
    initialisation.stream << HostConfig(temporaryPath) << static_cast<std::int32_t>(0);
    return host.Initialize(initialisation.object.Get(), &build);
}

// A document of SOURCE converted as plain text, or by content.
Vorsk::SmartPtr<Document> TextDocument(const std::string& bytes, bool detect = false)
{
    Vorsk::SmartPtr<Document> document(new Document(u"file:///docs/a.txt", u"", Vorsk::DateTime(1700000000)));
    document->SetSourceKey(SOURCE);
    document->SetExtensionSettings(ExtensionSettings(ExtensionSettings::Retrieve, ExtensionSettings::NoActionOnError,
                                                     detect, Z::CONVERTER_TYPE_TXT, false, VorskCOM::ScriptFile()));
    // compressBound gives the worst-case size, 19 for the six bytes of "words\n", so compress2
    // cannot run out of room. An empty text still becomes a non-empty zlib stream, with its header
    // and checksum.
    std::string compressed(::compressBound(static_cast<uLong>(bytes.size())), '\0');
    // In and out value: the capacity before compress2, the real length after it. Only that many
    // bytes are stored, without the unused tail of the string.
    uLongf size = static_cast<uLongf>(compressed.size());
    ::compress2(reinterpret_cast<Bytef*>(compressed.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
                static_cast<uLong>(bytes.size()), 1);
    document->DocumentData().Put(compressed.data(), static_cast<std::uint32_t>(size));
    return document;
}

// What one call gives back. How to decode the written bytes depends on the result: a compressed
// record after S_OK, a plain failure record after E_ABORT, nothing after S_FALSE.
struct Outcome {
    Platform::HRESULT result = Platform::S_OK;
    std::int32_t state = 0;
    std::string written;
};

// Writes the document through a compressor into the buffer behind the request's COM object, so the
// host reads exactly those bytes. The default argument is evaluated at each call, which gives
// calls without an entry a fresh one.
Outcome Convert(IZorvoIndexerConverter& host, const Document& document,
                const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& entry = new Vorsk::LogEntry())
{
    Stream sent;
    VorskCompression::ZLib zlib(1, 8, 15);
    VorskCompression::OCompressedBuffer compressing(&sent.buffer, &zlib, 0x10000);
    Vorsk::BinaryStream writer(compressing);
    writer << document;
    // Ends the compressed stream before the host reads it; without this the last part could still
    // sit in the compressor and the host would see a truncated document.
    compressing.EndRun();
    Stream result;
    Outcome outcome;
    // A value no test expects back, so a host that left the state unset would be noticed.
    outcome.state = 77;
    outcome.result = host.Convert(sent.object.Get(), result.object.Get(), VorskCOM::MakeCOMLogEntry(entry).Get(),
                                  &outcome.state);
    outcome.written = result.Bytes();
    return outcome;
}

// Undoes the compression and reads the record into a new Document, so what the tests then see came
// from the host and not from the document sent. The ZLib arguments match those used for sending.
Document ConvertedRecord(const std::string& written)
{
    Vorsk::ByteStreamBuf bytes(written);
    VorskCompression::ZLib zlib(1, 8, 15);
    VorskCompression::ICompressedBuffer decompressing(&bytes, &zlib, 0x10000);
    Vorsk::BinaryStream reader(decompressing);
    Document document;
    document.StreamOutConvertedDocument(reader);
    return document;
}

class COMConverterHostTest : public ::testing::Test {
protected:
    // Runs once, before the first test: the temporary folder has to be set and conversions
    // switched to this process before a host converts anything.
    static void SetUpTestSuite()
    {
        COMConverterTesting::Temporary();
        Converter::UseInProcessConversion(true);
    }
};

// The order of the steps is the test: the refusals need an object that was not initialised yet,
// and the later steps build on the folder chosen before them.
TEST_F(COMConverterHostTest, CallsBeforeInitializeAndTheFoldersItChooses)
{
    const auto host = NewHost();
    Stream stream;
    std::int32_t state = 77;
    // Convert refuses with E_UNEXPECTED, unlike the other three calls with E_FAIL, and still sets
    // the state, to -1.
    EXPECT_EQ(host->Convert(stream.object.Get(), stream.object.Get(), nullptr, &state), Platform::E_UNEXPECTED);
    EXPECT_EQ(state, -1);
    EXPECT_EQ(host->Stop(), Platform::E_FAIL);
    EXPECT_EQ(host->UseNewConfig(stream.object.Get()), Platform::E_FAIL);
    EXPECT_EQ(host->Priority(stream.object.Get()), Platform::E_FAIL);
    std::uint32_t build = 0;
    EXPECT_EQ(host->Initialize(nullptr, &build), Platform::E_POINTER);
    // A stream that ends early.
    EXPECT_EQ(host->Initialize(stream.object.Get(), &build), Platform::E_UNEXPECTED);

    // An empty temporary path: the private temporary directory takes the
    // documents and the dumps.
    std::string privateFolder;
    ASSERT_EQ(Platform::TempDirectory(privateFolder), 0);
    ASSERT_EQ(Initialize(*host, "", build), Platform::S_OK);
    EXPECT_EQ(build, 1085u);
    EXPECT_EQ(Document::GetTemporaryPath(), privateFolder);
    const Vorsk::SmartPtr<Vorsk::GlobalNotifications> installed =
        Vorsk::GlobalNotifications::GetNotificationInterface();
    // The cast gives null if some other notification object is installed, hence the ASSERT before
    // it is used.
    const auto* notifications = dynamic_cast<const Notifications*>(installed.Get());
    ASSERT_NE(notifications, nullptr);
    // The dump folder carries a trailing slash, while the temporary path of Document is kept
    // without one.
    EXPECT_EQ(std::string(notifications->DumpFolder()), privateFolder + "/");

    // Initialize again: the given folder.
    ASSERT_EQ(Initialize(*host, COMConverterTesting::Temporary(), build), Platform::S_OK);
    EXPECT_EQ(Document::GetTemporaryPath(), COMConverterTesting::Temporary());
    // Stop succeeds with no conversion running, in contrast to the E_FAIL before Initialize.
    EXPECT_EQ(host->Stop(), Platform::S_OK);
    // The stop waits for the next Convert, which fails as stopped: code 1.
    const Outcome stopped = Convert(*host, *TextDocument("words\n"));
    EXPECT_EQ(stopped.result, Platform::E_ABORT);
    EXPECT_EQ(stopped.state, 5);
    // Failure records are read straight from the written bytes, with no decompression, unlike
    // converted records.
    Vorsk::ByteStreamBuf record(stopped.written);
    Vorsk::BinaryStream reader(record);
    EXPECT_EQ(FailureRecords::Read(reader).code, FAILURE_CONVERSION_STOPPED);
}

TEST_F(COMConverterHostTest, ConvertedWithoutContentAndFailed)
{
    const auto host = NewHost();
    std::uint32_t build = 0;
    ASSERT_EQ(Initialize(*host, COMConverterTesting::Temporary(), build), Platform::S_OK);

    // Converted: S_OK and the record, which carries the document's results.
    const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry(new Vorsk::LogEntry());
    const Outcome converted = Convert(*host, *TextDocument("Words of a text the host converts.\n"), entry);
    EXPECT_EQ(converted.result, Platform::S_OK);
    EXPECT_EQ(converted.state, 0);
    const Document record = ConvertedRecord(converted.written);
    EXPECT_EQ(static_cast<int>(record.State()), 0);
    EXPECT_GT(record.PreProcessedData().Size(), 0u);
    // The field was set on the caller's own entry, so changes made during the conversion pass
    // through the COM wrapper.
    EXPECT_EQ(entry->GetField(u"format"), u"txt");

    // Without content and without attachments: S_FALSE and nothing written.
    const Outcome empty = Convert(*host, *TextDocument(""));
    // S_FALSE is a success code to the usual COM macros, so a caller has to compare for it before
    // trying to read a record.
    EXPECT_EQ(empty.result, Platform::S_FALSE);
    EXPECT_EQ(empty.state, 3);
    EXPECT_TRUE(empty.written.empty());

    // Without content but with an attachment (an archive whose one member
    // is named by no word): S_OK, and the record brings the attachment.
    const std::string archive = COMConverterTesting::ZipOf({{"-", "member words\n"}});
    // Detection by content is on here, because the document's address ends in .txt and its bytes
    // are an archive.
    const Outcome attached = Convert(*host, *TextDocument(archive, true));
    EXPECT_EQ(attached.result, Platform::S_OK);
    // Result and state answer different questions: the state stays 3 as for the empty text, while
    // S_OK says there is a record to read.
    EXPECT_EQ(attached.state, 3);
    ASSERT_FALSE(attached.written.empty());
    EXPECT_GT(ConvertedRecord(attached.written).AttachmentBuffer().Size(), 0u);

    // Failures: E_ABORT and the record; the state as the conversion left it.
    Vorsk::SmartPtr<Document> ignored = TextDocument("words\n");
    // Replaces the settings made by TextDocument; Ignore instead of Retrieve is the difference
    // that makes the conversion refuse the document.
    ignored->SetExtensionSettings(ExtensionSettings(ExtensionSettings::Ignore, ExtensionSettings::NoActionOnError,
                                                    false, Z::CONVERTER_TYPE_TXT, false, VorskCOM::ScriptFile()));
    const Outcome unsupported = Convert(*host, *ignored);
    EXPECT_EQ(unsupported.result, Platform::E_ABORT);
    EXPECT_EQ(unsupported.state, -1);
    Vorsk::ByteStreamBuf bytes(unsupported.written);
    Vorsk::BinaryStream reader(bytes);
    const FailureRecords::Failure failure = FailureRecords::Read(reader);
    EXPECT_EQ(failure.code, FAILURE_UNSUPPORTED_FILE_FORMAT);
    EXPECT_EQ(failure.text, u"The conversion failed: Tolvan::UnsupportedFileFormatException: file:///docs/a.txt");

    // A document of a source the configuration lacks: a plain CNVException.
    Vorsk::SmartPtr<Document> unknown = TextDocument("words\n");
    unknown->SetSourceKey(SourceKey(9, 9, 9));
    const Outcome foreign = Convert(*host, *unknown);
    EXPECT_EQ(foreign.result, Platform::E_ABORT);
    EXPECT_EQ(foreign.state, 4);
    Vorsk::ByteStreamBuf foreignBytes(foreign.written);
    Vorsk::BinaryStream foreignReader(foreignBytes);
    EXPECT_EQ(FailureRecords::Read(foreignReader).code, FAILURE_CONVERSION);

    // Damaged document bytes: a failure the conversion step does not name.
    Stream garbage;
    // Written without the compressor, so the host fails while decoding the request, before it has
    // a document to convert.
    garbage.stream << std::string("not a zlib stream");
    Stream result;
    std::int32_t state = 77;
    // The missing log entry is accepted: the call gets as far as writing a failure record instead
    // of returning E_POINTER.
    EXPECT_EQ(host->Convert(garbage.object.Get(), result.object.Get(), nullptr, &state), Platform::E_ABORT);
    EXPECT_EQ(state, -1);
    Vorsk::ByteStreamBuf garbageBytes(result.Bytes());
    Vorsk::BinaryStream garbageReader(garbageBytes);
    EXPECT_EQ(FailureRecords::Read(garbageReader).code, FAILURE_UNEXPECTED);
    // Without a result stream there is nowhere to put a failure record, so the call is refused
    // with E_POINTER.
    EXPECT_EQ(host->Convert(garbage.object.Get(), nullptr, nullptr, &state), Platform::E_POINTER);
}

TEST_F(COMConverterHostTest, RegistrationWritesTheClassKeys)
{
    // The variable points the registry at a scratch folder and must be set before
    // DllRegisterServer, which would otherwise write elsewhere.
    Vorsk::Testing::ScratchDirectory registry;
    ::setenv("KYTO_REGISTRY_DIR", registry.Path().c_str(), 1);
    ASSERT_EQ(DllRegisterServer(), Platform::S_OK);
    // All files are joined into one text, so the checks depend neither on file names nor on the
    // unspecified order of the directory.
    std::string hive;
    for (const auto& file : std::filesystem::directory_iterator(registry.Path()))
        hive += Vorsk::Testing::ReadFile(file.path().string());
    const std::string clsid = Platform::GuidToStringUtf8(CLSID_ZorvoIndexerConverter);
    const std::string appId = Platform::GuidToStringUtf8(APPID_ZorvoIndexerConverter);
    // The literals are wrapped in std::string because a braced list in a range-for needs elements
    // of one type.
    for (const std::string& expected :
         {std::string("[SOFTWARE\\Classes\\ZorvoIndexerConverterLib.ZorvoIndexerConverter.3.10]"),
          std::string("@=\"Kyto Converter Class\""), "[SOFTWARE\\Classes\\CLSID\\" + clsid + "\\InprocServer32]",
          std::string("\"ThreadingModel\"=\"Free\""), "[SOFTWARE\\Classes\\CLSID\\" + clsid + "\\Programmable]",
          "\"AppID\"=\"" + appId + "\"", "[SOFTWARE\\Classes\\AppID\\" + appId + "]",
          std::string("@=\"Kyto Converter Classes\""), std::string("\"DLLSurrogate\"=\"\""),
          std::string("[SOFTWARE\\Classes\\ZorvoIndexerConverterLib.ZorvoIndexerConverter\\CurVer]")})
        EXPECT_NE(hive.find(expected), std::string::npos) << expected << "\n" << hive;
    // Looked up by file name alone, since the folder of the library varies with the build.
    EXPECT_NE(hive.find("libWemboConverterLib.so"), std::string::npos);
    ASSERT_EQ(DllUnregisterServer(), Platform::S_OK);
    // Without clearing, the text from before the removal would still contain the keys.
    hive.clear();
    for (const auto& file : std::filesystem::directory_iterator(registry.Path()))
        hive += Vorsk::Testing::ReadFile(file.path().string());
    EXPECT_EQ(hive.find(clsid), std::string::npos) << hive;
    EXPECT_EQ(hive.find("ZorvoIndexerConverterLib"), std::string::npos) << hive;
    ::unsetenv("KYTO_REGISTRY_DIR");
}

// The limit of one pair holds across objects and kinds of crash: two notification objects and four
// calls in one process share it.
TEST(COMConverterNotificationsTest, TwoCrashesLeaveOnePairOfFiles)
{
    Vorsk::Testing::ScratchDirectory scratch;
    // Neither level exists yet, so the notifications have to create both; listing the folder below
    // would throw otherwise.
    const std::string folder = scratch.File("dumps/nested");
    // In a child: the process's files are its own.
    const pid_t child = ::fork();
    if (child == 0) {
        Notifications first(folder);
        Notifications second(folder);
        first.Terminate();
        first.UnexpectedException();
        second.Terminate();
        first.UnhandledException(Vorsk::NotificationContext());
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child ended by a signal fails here: the notifications must return to their caller, not
    // abort the process.
    ASSERT_TRUE(WIFEXITED(status));
    std::size_t reports = 0;
    std::size_t cores = 0;
    std::string stamps[2];
    for (const auto& file : std::filesystem::directory_iterator(folder)) {
        const std::string name = file.path().filename().string();
        EXPECT_EQ(name.rfind("KytoCOMConverter_", 0), 0u) << name;
        struct stat status;
        ASSERT_EQ(::stat(file.path().c_str(), &status), 0);
        // The mask removes the file type bits and leaves the permissions: read and write for the
        // owner alone.
        EXPECT_EQ(status.st_mode & 0777, 0600u) << name;
        if (file.path().extension() == ".txt") {
            ++reports;
            // Cuts the four characters of the extension, so a name of 34 characters leaves a stamp
            // of 30 that can be compared with the other file's.
            stamps[0] = name.substr(0, name.size() - 4);
        } else if (file.path().extension() == ".dmp") {
            ++cores;
            stamps[1] = name.substr(0, name.size() - 4);
        }
    }
    EXPECT_EQ(reports, 1u);
    EXPECT_EQ(cores, 1u);
    EXPECT_EQ(stamps[0], stamps[1]);
    // The time itself cannot be predicted, so the length is compared: 17 characters of prefix, 6
    // of date, an underscore and 6 of time make 30.
    EXPECT_EQ(stamps[0].size(), std::string("KytoCOMConverter_yymmdd_HHMMSS").size());
}

} // namespace COMConverterHostTesting
