// Real pages through a spool file: the HTML pages of the Python
// documentation become documents, are written one after another into a
// file and read back byte for byte; and documents built on several threads
// while the temporary folder changes.

#include "TolvanTestSupport.h"

#include <Tolvan/Document.h>

#include <VorskFile/VorskCFile.h>
#include <VorskFile/VorskCFileBuffer.h>

#include <Platform/Utf8.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

namespace DocumentSpoolTests {

using Tolvan::CustomField;
using Tolvan::Document;
using Vorsk::Testing::Encode;

// If the folder is missing, the iterator's constructor sets the error code and the list comes back
// empty, which the test below takes as a reason to skip.
std::vector<std::string> HtmlPages()
{
    std::vector<std::string> pages;
    const std::filesystem::path root = "/usr/share/doc/python3.11/html";
    std::error_code error;
    // The constructor and increment report a folder they cannot read through the error code
    // instead of throwing. Such an error ends the walk, and the pages found so far are kept.
    for (auto entry = std::filesystem::recursive_directory_iterator(root, error);
         !error && entry != std::filesystem::recursive_directory_iterator(); entry.increment(error))
        if (entry->is_regular_file() && entry->path().extension() == ".html")
            pages.push_back(entry->path().string());
    std::sort(pages.begin(), pages.end());
    return pages;
}

// The document a crawler and a converter would make of one page: the page
// as the document's data, a transformed copy as the pre-processed data, its
// first half to store, its links, fields and access rights.
Tolvan::DocumentPtr PageDocument(const std::string& path, const std::string& page)
{
    // The page size serves as the modified date. Nothing in this document depends on the clock, so
    // the same path and bytes give an equal document again, which the read loop of the test relies
    // on.
    Tolvan::DocumentPtr document(
        new Document(Platform::WidenUtf8("file://" + path), Platform::WidenUtf8(std::filesystem::path(path).stem().string()),
                     static_cast<std::int32_t>(page.size())));
    document->DocumentData().Write(page.data(), static_cast<std::uint32_t>(page.size()));
    // The reversed bytes have the page's length but another order, so two buffers exchanged on the
    // way would show.
    std::string processed = page;
    std::reverse(processed.begin(), processed.end());
    document->PreProcessedData().Write(processed.data(), static_cast<std::uint32_t>(processed.size()));
    document->DataToStore().Write(page.data(), static_cast<std::uint32_t>(page.size() / 2));
    // The 6 is the length of the searched text. With a link a.html found at 0, the closing quote
    // is at 12, and 12 - 0 - 6 gives its six characters.
    for (std::size_t at = page.find("href=\""); at != std::string::npos; at = page.find("href=\"", at + 1)) {
        const std::size_t end = page.find('"', at + 6);
        if (end == std::string::npos)
            break;
        document->ForwardLinks().push_back(Platform::WidenUtf8(page.substr(at + 6, end - at - 6)));
    }
    document->AddCustomField(CustomField(CustomField::SYSSIZE, static_cast<std::int32_t>(page.size())));
    document->AddCustomField(CustomField(CustomField::SYSFILENAME, std::filesystem::path(path).filename().string()));
    Tolvan::SecurityAccess access;
    access.Allowed.insert(Tolvan::Testing::UnixUser(1000));
    document->DocumentSecurity(access);
    // This depends on the size alone and keeps the low 32 bits of the product. It only has to come
    // out the same when the document is rebuilt.
    document->CRC(static_cast<std::uint32_t>(page.size() * 31));
    return document;
}

TEST(DocumentSpool, PythonDocumentationPages)
{
    const std::vector<std::string> pages = HtmlPages();
    if (pages.size() < 100)
        GTEST_SKIP() << "python3.11-doc is not installed";
    const std::string& spillFolder = Tolvan::Testing::DocumentSpillFolder();
    const std::size_t descriptors = Tolvan::Testing::OpenDescriptorCount();
    const Vorsk::Testing::ScratchDirectory spool;
    const std::string spoolPath = spool.File("commands.spool");

    std::size_t dataSpilled = 0;
    std::size_t processedSpilled = 0;
    {
        // The block destroys the buffer and then the file before the spool is opened again for
        // reading.
        VorskFile::CFileT<unsigned int> file(spoolPath);
        file.Open(VorskFile::CFileT<unsigned int>::MODE_CREATE);
        VorskFile::OCFileBufferT<unsigned int> buffer(&file, 65536);
        Vorsk::BinaryStream stream(buffer);
        for (const std::string& path : pages) {
            const Tolvan::DocumentPtr document = PageDocument(path, Vorsk::Testing::ReadFile(path));
            dataSpilled += Tolvan::Testing::IsSpilled(document->DocumentData());
            processedSpilled += Tolvan::Testing::IsSpilled(document->PreProcessedData());
            stream << *document;
        }
        buffer.Flush();
    }
    // Pages past 32 KiB and 64 KiB spill their buffers.
    EXPECT_GT(dataSpilled, 100u);
    EXPECT_GT(processedSpilled, 100u);
    // Both buffers hold as many bytes as the page, so a page between the two limits spills only
    // its data.
    EXPECT_LT(processedSpilled, dataSpilled);

    {
        VorskFile::CFileT<unsigned int> file(spoolPath);
        file.Open(VorskFile::CFileT<unsigned int>::MODE_READ);
        VorskFile::ICFileBufferT<unsigned int> buffer(&file, 65536);
        Vorsk::BinaryStream stream(buffer);
        for (const std::string& path : pages) {
            const std::string page = Vorsk::Testing::ReadFile(path);
            const Tolvan::DocumentPtr read(new Document);
            stream >> *read;
            ASSERT_EQ(read->URIAsString(), "file://" + path);
            std::string data;
            read->DocumentData().Copy(data, read->DocumentData().Size());
            ASSERT_TRUE(data == page) << path;
            // Comparing the stream forms covers the links, fields, access rights and CRC in one
            // step.
            ASSERT_EQ(Encode(*read), Encode(*PageDocument(path, page))) << path;
            read->Clear();
            EXPECT_FALSE(Tolvan::Testing::IsSpilled(read->DocumentData()));
        }
        // Reading the same number of documents must use up exactly the bytes that were written.
        EXPECT_TRUE(buffer.EndOfFile());
    }
    // Every spill file went with its buffer.
    EXPECT_TRUE(Tolvan::Testing::FolderEntries(spillFolder).empty());
    EXPECT_EQ(Tolvan::Testing::OpenDescriptorCount(), descriptors);
}

TEST(DocumentSpool, FolderSetWhileThreadsBuildDocuments)
{
    const std::string& base = Tolvan::Testing::DocumentSpillFolder();
    std::atomic<bool> stop{false};
    std::atomic<int> built{0};
    std::vector<std::thread> threads;
    // 70000 bytes pass the 32 KiB limit, so the document and its copy both need a file in the
    // folder of the moment.
    const std::string page(70000, 'p');
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            while (!stop) {
                Document document(u"file:///x", u"x", 0);
                document.DocumentData().Write(page.data(), static_cast<std::uint32_t>(page.size()));
                const Document copy(document);
                Tolvan::Document::GetTemporaryPath();
                ++built;
            }
        });
    // Five folders, round0 to round4, are set ten times each while the threads open files.
    for (int i = 0; i < 50; ++i)
        Document::SetTemporaryPath(base + "/round" + std::to_string(i % 5));
    // The changes can be over before the threads have built much, so the loop waits for 200
    // documents before it lets them stop.
    while (built < 200)
        std::this_thread::yield();
    stop = true;
    // The threads use stop, built and page by reference, so they must end before those go. The
    // base folder comes back only after that, for the tests that follow in this process.
    for (auto& thread : threads)
        thread.join();
    Document::SetTemporaryPath(base);
    EXPECT_GE(built.load(), 200);
}

} // namespace DocumentSpoolTests
