// The demo (scripts/demo.sh, which scripts/run.sh runs after the build) in a
// short form, over a small tree of pages laid out as the python3.11-doc
// pages, and the administrator's example scripts (scripts/examples/) it
// runs, by the script runner against real stand-alone instances: what they
// print.

#include "DemoTestSupport.h"
#include "OLETestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <pwd.h>
#include <sys/stat.h>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace Demo::Testing {

using Tolvan::Testing::StandaloneInstance;

// setup.js sets a fresh instance up, says so again without changing it,
// and stop.js ends the run.
TEST(ExampleScripts, SetUpAnInstanceAndStopIt)
{
    StandaloneInstance instance;
    ASSERT_TRUE(instance.Start());
    ASSERT_TRUE(instance.WaitForSetupPipe()) << instance.Errors();
    RegisterModules();
    const std::string data = instance.Folder().File("data");

    const ScriptRun usage = RunExample("setup.js", {"data"});
    EXPECT_EQ(usage.status, 2);
    EXPECT_NE(usage.output.find("usage: KytoScript setup.js <data folder"), std::string::npos) << usage.output;

    const ScriptRun setup = RunExample("setup.js", {data});
    EXPECT_EQ(setup.status, 0) << setup.errors;
    EXPECT_EQ(setup.output, "Set up the instance default: its index, logs and work files are in " + data + ".\n");
    // The instance runs once it serves its pipe; the setup is not made twice.
    { KytoServiceNS::Testing::InstanceClient client(instance.Instance()); client.End(); }
    const ScriptRun again = RunExample("setup.js", {data + "/", "--instance=default"});
    EXPECT_EQ(again.status, 0) << again.errors;
    EXPECT_EQ(again.output, "The instance default is set up already.\n");
    for (const char* folder : {"Index", "Logs", "Converters", "Crawlers", "Cache", "Config"})
        EXPECT_TRUE(std::filesystem::is_directory(data + "/" + folder)) << folder;

    const ScriptRun unknown = RunExample("stop.js", {"--now"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.output, "unknown option --now\n");
    const ScriptRun stop = RunExample("stop.js", {});
    EXPECT_EQ(stop.status, 0) << stop.errors;
    EXPECT_EQ(stop.output, "Asked the instance default to stop.\n");
    EXPECT_EQ(instance.Wait(), 0) << instance.Errors();
}

// This process's account name.
std::string OwnName()
{
    const struct passwd* account = ::getpwuid(::geteuid());
    return account != nullptr ? account->pw_name : "";
}

// What search.js says to a caller who may search no collection.
constexpr const char* NO_COLLECTION =
    "Note: you may search no collection of this instance; an administrator adds you to a collection's allowed "
    "accounts with:\n    KytoScript add-folder.js --allow=ACCOUNT --collection=NAME --index=NAME\n";

// add-folder.js without --allow makes a collection that no account may
// search, root included: it and status.js say so and give the command that
// names the accounts. Once that has run the folder is found, and neither
// says it any more.
TEST(ExampleScripts, AFolderAddedWithoutAccountsIsSaidToBeSearchableByNone)
{
    StandaloneInstance instance;
    ASSERT_TRUE(instance.Start());
    ASSERT_EQ(instance.SetUp(), "no error") << instance.Errors();
    RegisterModules();
    const std::string notes = instance.Folder().File("notes");
    std::filesystem::create_directories(notes);
    Vorsk::Testing::WriteFile(notes + "/marsh.txt", "The saltmarsh lies beyond the harbour wall.\n");

    const std::string command = "KytoScript add-folder.js --allow=ACCOUNTS --collection=Documents --index=Main";
    const std::string none = "No account may search the collection Documents: its list of accounts is empty. Name "
                             "them (users or groups, separated by \";\") with:\n  " + command + "\n";
    const ScriptRun added = RunExample("add-folder.js", {notes});
    ASSERT_EQ(added.status, 0) << added.output << added.errors;
    EXPECT_EQ(added.output, "Added the collection Documents to the physical index Main.\nAdded the source notes over " +
                                notes + "/ to the collection Documents; its first refresh has begun.\n" + none);
    ASSERT_EQ(WaitForDocuments(instance, 1), "") << instance.Errors();
    const std::string noneInStatus = "\n  No account may search the collection Documents (index Main), whose list of "
                                     "accounts is empty; name them with:\n    " + command + "\n";
    const ScriptRun status = RunExample("status.js", {});
    EXPECT_NE(status.output.find("\n  notes (index Main, collection Documents): " ), std::string::npos) << status.output;
    EXPECT_NE(status.output.find(noneInStatus), std::string::npos) << status.output;
    // Naming another source leaves the collection out.
    EXPECT_EQ(RunExample("status.js", {"elsewhere"}).output.find("No account"), std::string::npos);
    // The empty list keeps its meaning: even root's search finds nothing.
    const ScriptRun refused = RunExample("search.js", {"saltmarsh", "--collection=Documents"});
    EXPECT_EQ(refused.status, 0) << refused.output << refused.errors;
    EXPECT_EQ(refused.output, "0 documents match saltmarsh.\n" + std::string(NO_COLLECTION)) << refused.output;
    const ScriptRun again = RunExample("add-folder.js", {notes});
    EXPECT_EQ(again.status, 0) << again.output << again.errors;
    EXPECT_EQ(again.output, "The collection Documents has a source notes already.\n" + none);

    // The command given, with this process's account.
    const ScriptRun named = RunExample("add-folder.js", {"--allow=" + OwnName(), "--collection=Documents", "--index=Main"});
    ASSERT_EQ(named.status, 0) << named.output << named.errors;
    EXPECT_TRUE(named.output.starts_with("The accounts that may search the collection Documents: ")) << named.output;
    EXPECT_TRUE(named.output.ends_with("\\" + OwnName() + ".\n")) << named.output;
    const ScriptRun found = RunExample("search.js", {"saltmarsh", "--collection=Documents"});
    EXPECT_TRUE(found.output.starts_with("1 document matches saltmarsh.\n")) << found.output;
    EXPECT_NE(found.output.find("   file://" + notes + "/marsh.txt\n"), std::string::npos) << found.output;
    EXPECT_EQ(RunExample("status.js", {}).output.find("No account"), std::string::npos);
    EXPECT_EQ(RunExample("add-folder.js", {notes}).output, "The collection Documents has a source notes already.\n");

    // Accounts alone make no collection; --allow needs a list.
    const ScriptRun missing = RunExample("add-folder.js", {"--allow=" + OwnName(), "--collection=Nowhere"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.output, "The physical index Main has no collection Nowhere.\n");
    for (const std::vector<std::string>& wrong : {std::vector<std::string>{"--allow"}, {}, {"--allow=", notes, notes}}) {
        const ScriptRun usage = RunExample("add-folder.js", wrong);
        EXPECT_EQ(usage.status, 2) << usage.output;
        EXPECT_TRUE(usage.output.starts_with("usage: KytoScript add-folder.js <folder")) << usage.output;
    }
}

// In a collection open to them, root finds every document (it may read
// every file), the owner of a 0600 file that file and a 0644 one, another
// ordinary account the 0644 one alone: search.js run as each account.
TEST(ExampleScripts, EachAccountFindsWhatItMayReadAndRootFindsEverything)
{
    if (!Vorsk::Testing::SystemAccounts::Available() ||
        std::system("command -v setpriv >/dev/null && unshare -m true 2>/dev/null") != 0)
        GTEST_SKIP() << "other accounts need root, useradd, setpriv and mount namespaces";
    constexpr const char* OWNER = "kyt-demo-owner";
    constexpr const char* OTHER = "kyt-demo-other";
    Vorsk::Testing::SystemAccounts accounts;
    accounts.AddUser(OWNER);
    accounts.AddUser(OTHER);
    StandaloneInstance instance;
    ASSERT_TRUE(instance.Start());
    ASSERT_EQ(instance.SetUp(), "no error") << instance.Errors();
    RegisterModules();
    // The accounts read the hive in the fixture's folder.
    ASSERT_EQ(::chmod(instance.Folder().Path().c_str(), 0755), 0);
    const std::string documents = instance.Folder().File("documents");
    std::filesystem::create_directories(documents);
    const std::string ledger = documents + "/ledger.txt";
    Vorsk::Testing::WriteFile(ledger, "The saltmarsh ledger of one reader.\n");
    ASSERT_EQ(::chown(ledger.c_str(), Vorsk::Testing::SystemAccounts::Uid(OWNER),
                      Vorsk::Testing::SystemAccounts::Gid(OWNER)),
              0);
    ASSERT_EQ(::chmod(ledger.c_str(), 0600), 0);
    const std::string map = documents + "/map.txt";
    Vorsk::Testing::WriteFile(map, "The saltmarsh map for everyone.\n");
    ASSERT_EQ(::chmod(map.c_str(), 0644), 0);

    const ScriptRun added = RunExample(
        "add-folder.js", {documents, "--allow=" + OwnName() + ";" + OWNER + ";" + OTHER});
    ASSERT_EQ(added.status, 0) << added.output << added.errors;
    EXPECT_EQ(added.output.find("No account"), std::string::npos) << added.output;
    ASSERT_EQ(WaitForDocuments(instance, 2), "") << instance.Errors();

    const struct {
        std::string who;
        std::vector<std::string> found;
    } readers[] = {{"", {ledger, map}}, {OWNER, {ledger, map}}, {OTHER, {map}}};
    for (const auto& reader : readers) {
        SCOPED_TRACE(reader.who.empty() ? OwnName() : reader.who);
        const std::vector<std::string> words{"saltmarsh", "--collection=Documents"};
        const ScriptRun run = reader.who.empty() ? RunExample("search.js", words)
                                                 : RunExampleAs(reader.who, "search.js", words);
        ASSERT_EQ(run.status, 0) << run.output << run.errors;
        EXPECT_TRUE(run.output.starts_with(reader.found.size() == 1 ? "1 document matches saltmarsh.\n"
                                                                   : "2 documents match saltmarsh.\n"))
            << run.output;
        for (const std::string& file : {ledger, map}) {
            const bool expected = std::find(reader.found.begin(), reader.found.end(), file) != reader.found.end();
            EXPECT_EQ(run.output.find("   file://" + file + "\n") != std::string::npos, expected) << file << "\n"
                                                                                                  << run.output;
        }
    }
}

// An account in no collection's list is told why it finds nothing, and
// how an administrator lets it search; one that may search a collection
// but names only another is told which it may search. Neither is told
// anything of what the others find.
TEST(ExampleScripts, ACallerWhoMaySearchNoCollectionIsToldWhy)
{
    if (!Vorsk::Testing::SystemAccounts::Available() ||
        std::system("command -v setpriv >/dev/null && unshare -m true 2>/dev/null") != 0)
        GTEST_SKIP() << "other accounts need root, useradd, setpriv and mount namespaces";
    constexpr const char* READER = "kyt-creader";
    constexpr const char* OUTSIDER = "kyt-coutside";
    Vorsk::Testing::SystemAccounts accounts;
    accounts.AddUser(READER);
    accounts.AddUser(OUTSIDER);
    StandaloneInstance instance;
    ASSERT_TRUE(instance.Start());
    ASSERT_EQ(instance.SetUp(), "no error") << instance.Errors();
    RegisterModules();
    ASSERT_EQ(::chmod(instance.Folder().Path().c_str(), 0755), 0);
    const std::string open = instance.Folder().File("open");
    const std::string kept = instance.Folder().File("kept");
    for (const std::string& folder : {open, kept}) {
        std::filesystem::create_directories(folder);
        Vorsk::Testing::WriteFile(folder + "/tide.txt", "The saltmarsh tide table for everyone.\n");
        ASSERT_EQ(::chmod((folder + "/tide.txt").c_str(), 0644), 0);
    }
    ASSERT_EQ(RunExample("add-folder.js", {open, "--allow=" + OwnName() + ";" + READER}).status, 0);
    ASSERT_EQ(RunExample("add-folder.js", {kept, "--collection=Kept", "--allow=" + OwnName()}).status, 0);
    ASSERT_EQ(WaitForDocuments(instance, 2), "") << instance.Errors();

    const ScriptRun outsider = RunExampleAs(OUTSIDER, "search.js", {"saltmarsh"});
    EXPECT_EQ(outsider.status, 0) << outsider.output << outsider.errors;
    EXPECT_EQ(outsider.output, "0 documents match saltmarsh.\n" + std::string(NO_COLLECTION)) << outsider.output;
    const ScriptRun named = RunExampleAs(OUTSIDER, "search.js", {"saltmarsh", "--collection=Documents;Kept"});
    EXPECT_EQ(named.output, "0 documents match saltmarsh.\n" + std::string(NO_COLLECTION)) << named.output;

    const ScriptRun elsewhere = RunExampleAs(READER, "search.js", {"saltmarsh", "--collection=Kept"});
    EXPECT_EQ(elsewhere.status, 0) << elsewhere.output << elsewhere.errors;
    EXPECT_EQ(elsewhere.output,
              "0 documents match saltmarsh.\nNote: you may search none of the collections named (you may search "
              "Documents); an administrator adds you to a collection's allowed accounts with:\n    KytoScript "
              "add-folder.js --allow=ACCOUNT --collection=NAME --index=NAME\n")
        << elsewhere.output;
    const ScriptRun found = RunExampleAs(READER, "search.js", {"saltmarsh"});
    EXPECT_TRUE(found.output.starts_with("1 document matches saltmarsh.\n")) << found.output;
    EXPECT_EQ(found.output.find("Note:"), std::string::npos) << found.output;
}

// The members of a ZIP archive whose names would drive a terminal (OSC 52
// ended by BEL, CSI in its 7-bit form and as the C1 code point, a
// right-to-left override): search.js shows their titles with a blank for
// each control character and their addresses with each percent-encoded;
// on a terminal the override is shown as an escape too.
TEST(ExampleScripts, ZipMemberNamesReachNoTerminalAsSequences)
{
    StandaloneInstance instance;
    ASSERT_TRUE(instance.Start());
    ASSERT_EQ(instance.SetUp(), "no error") << instance.Errors();
    RegisterModules();
    const std::string folder = instance.Folder().File("archives");
    std::filesystem::create_directories(folder);
    const std::string archive = folder + "/bundle.zip";
    const ScriptRun zipped = RunProgram(
        "/usr/bin/python3",
        {"-c",
         "import sys, zipfile\n"
         "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
         "    z.writestr('x\\x1b]52;c;YQ==\\x07 \\x1b[31mred \\x9b31mC1.txt', 'The zzmemberq one of the bundle.')\n"
         "    z.writestr('bad \\x1b[2J \\u202etxt.exe.txt', 'The zzmemberq two of the bundle.')\n",
         archive});
    ASSERT_EQ(zipped.status, 0) << zipped.errors;
    ASSERT_EQ(RunExample("add-folder.js", {folder, "--allow=" + OwnName()}).status, 0);
    // The archive and its two members.
    ASSERT_EQ(WaitForDocuments(instance, 3), "") << instance.Errors();

    const ScriptRun found = RunExample("search.js", {"zzmemberq", "--count=10"});
    ASSERT_EQ(found.status, 0) << found.output << found.errors;
    EXPECT_EQ(found.output.find('\x1b'), std::string::npos) << found.output;
    EXPECT_EQ(found.output.find('\a'), std::string::npos) << found.output;
    EXPECT_EQ(found.output.find("\xC2\x9B"), std::string::npos) << found.output;
    EXPECT_NE(found.output.find("x ]52;c;YQ==   [31mred  31mC1.txt"), std::string::npos) << found.output;
    EXPECT_NE(found.output.find("bundle.zip?x%1B]52;c;YQ==%07 %1B[31mred %C2%9B31mC1.txt"), std::string::npos)
        << found.output;
    EXPECT_NE(found.output.find("bundle.zip?bad %1B[2J \xE2\x80\xAEtxt.exe.txt"), std::string::npos) << found.output;

    // On a terminal (script(1) gives search.js one), the override too is
    // shown as an escape.
    if (std::system("command -v script >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "script is missing";
    const std::string command = std::string(KYTO_SCRIPT_PROGRAM) + " " + DEMO_EXAMPLES_FOLDER + "/search.js zzmemberq";
    const ScriptRun shown = RunProgram("script", {"-qec", command, "/dev/null"});
    ASSERT_EQ(shown.status, 0) << shown.output << shown.errors;
    EXPECT_EQ(shown.output.find("\xE2\x80\xAE"), std::string::npos) << shown.output;
    EXPECT_NE(shown.output.find("\\u202etxt.exe.txt"), std::string::npos) << shown.output;
    EXPECT_EQ(shown.output.find("\xC2\x9B"), std::string::npos) << shown.output;
}

// Near-duplicates folded into the result they resemble: search.js says how
// many were folded and how to see them, its pages are pages of the list it
// shows, and --duplicates lists every document. What documents say (a
// title and a summary with terminal sequences) is written without a
// control character.
TEST(ExampleScripts, FoldedDuplicatesAreCountedAndDocumentsShownVisibly)
{
    StandaloneInstance instance;
    ASSERT_TRUE(instance.Start());
    ASSERT_EQ(instance.SetUp(), "no error") << instance.Errors();
    RegisterModules();
    const std::string copies = instance.Folder().File("copies");
    std::filesystem::create_directories(copies);
    constexpr int COPIES = 40;
    const std::string paragraph =
        "The zzctlqx report of the harbour board lists the boats that came back from the sea this week, the "
        "weight of their catch, the berths they took at the quay, the repairs the yard made to their hulls and "
        "nets, and the prices the market paid for each kind of fish before the auction closed at noon.";
    for (int i = 0; i < COPIES; ++i)
        Vorsk::Testing::WriteFile(copies + "/copy-" + std::to_string(i) + ".txt",
                                  paragraph + " Copy " + std::to_string(i) + ".\n");
    Vorsk::Testing::WriteFile(copies + "/other.txt",
                              "A different zzctlqx note, about the lighthouse keeper and his lamp.\n");
    // Terminal sequences in a page's title and text (the file crawler
    // passes over names that hold a control character).
    Vorsk::Testing::WriteFile(copies + "/signals.html",
                              "<html><head><title>zzctlqx \x1b]52;c;ZWNobyBoaQ==\x07 signals</title></head><body>"
                              "<p>The zzctlqx signals \x1b[2J\x1b[31m of the harbour light at dusk.</p></body></html>");
    constexpr std::size_t DOCUMENTS = COPIES + 2;
    ASSERT_EQ(RunExample("add-folder.js", {copies, "--allow=" + OwnName()}).status, 0);
    ASSERT_EQ(WaitForDocuments(instance, DOCUMENTS), "") << instance.Errors();

    const auto holdsASequence = [](const std::string& output) {
        return output.find('\x1b') != std::string::npos || output.find('\a') != std::string::npos ||
               output.find("\xC2\x9B") != std::string::npos;
    };
    const std::string total = std::to_string(DOCUMENTS) + " documents match zzctlqx.\n";
    const ScriptRun all = RunExample("search.js", {"zzctlqx", "--count=1000"});
    ASSERT_EQ(all.status, 0) << all.output << all.errors;
    EXPECT_TRUE(all.output.starts_with(total + "Note: " + std::to_string(COPIES - 1) +
                                       " documents were folded into the results they nearly duplicate; the list "
                                       "holds 3 documents (--duplicates lists every document).\n"))
        << all.output;
    EXPECT_EQ(Lines(all.output).size(), 2u + 3 * 3) << all.output;
    EXPECT_FALSE(holdsASequence(all.output)) << all.output;
    EXPECT_NE(all.output.find(" ]52;c;ZWNobyBoaQ== signals  ["), std::string::npos) << all.output;
    EXPECT_NE(all.output.find(" [2J [31m of the harbour"), std::string::npos) << all.output;

    // A query's own words are shown so too.
    const ScriptRun odd = RunExample("search.js", {"zzctlqx", "\x1b]0;x\x07"});
    EXPECT_FALSE(holdsASequence(odd.output)) << odd.output;
    EXPECT_NE(odd.output.find("zzctlqx \\x1b]0;x\\x07"), std::string::npos) << odd.output;

    // Past the end of the list shown.
    const ScriptRun past = RunExample("search.js", {"zzctlqx", "--first=4"});
    ASSERT_EQ(past.status, 0) << past.output << past.errors;
    EXPECT_EQ(past.output, total + "Note: " + std::to_string(COPIES - 1) +
                               " documents were folded into the results they nearly duplicate; the list holds 3 "
                               "documents (--duplicates lists every document).\n   (no results from 4 on: the list "
                               "holds 3 documents)\n");
    // The last page of the list is its third result; the engine compared
    // the documents only up to it, so what it folded on the way is a least
    // count (the order of equal scores decides how many that is).
    const ScriptRun last = RunExample("search.js", {"zzctlqx", "--first=3", "--count=1"});
    const std::vector<std::string> lines = Lines(last.output);
    ASSERT_GE(lines.size(), 4u) << last.output;
    EXPECT_TRUE(lines[lines.size() - 3].starts_with("3. ")) << last.output;
    EXPECT_TRUE(lines.size() == 4 || (lines.size() == 5 && lines[1].starts_with("Note: at least "))) << last.output;

    // Every document, paged.
    const ScriptRun every = RunExample("search.js", {"zzctlqx", "--duplicates", "--count=1000"});
    ASSERT_EQ(every.status, 0) << every.output << every.errors;
    EXPECT_TRUE(every.output.starts_with(total + "1. ")) << every.output;
    EXPECT_EQ(Lines(every.output).size(), 1u + DOCUMENTS * 3) << every.output;
    EXPECT_FALSE(holdsASequence(every.output)) << every.output;
    const ScriptRun page = RunExample("search.js", {"zzctlqx", "--duplicates", "--first=41", "--count=5"});
    EXPECT_EQ(Lines(page.output).size(), 1u + 2 * 3) << page.output;
    EXPECT_NE(page.output.find("\n42. "), std::string::npos) << page.output;
}

// The documents of a folder of every format the server converts, each
// with a word of its own: the converters' samples (the workbook and the
// presentation mix English, French and Russian lines) beside a page, a
// text and a Finnish text, a language the language model does not name.
struct FormatDocument {
    const char* Word;
    const char* File;    // below the folder; "?" and a member name for an archive's member
    const char* Sample;  // below the converters' samples, or null
    const char* Content; // the text of a file that is no sample
};
const FormatDocument FORMAT_DOCUMENTS[] = {
    {"jacquard", "info.pdf", "pdf/info.pdf", nullptr},
    {"heating", "sheets.xls", "office/sheets.xls", nullptr},
    {"roadmap", "deck.ppt", "office/deck.ppt.gz", nullptr},
    {"multibyte", "en-utf-8-7.doc", "doc/en-utf-8-7.doc", nullptr},
    {"suchmaschine", "fields-and-hyphens.rtf", "rtf/by-hand/fields-and-hyphens.rtf", nullptr},
    {"uncompressed", "stored-members.zip?notes.txt", "zip/stored-members.zip", nullptr},
    {"lighthouse", "harbour.html", nullptr,
     "<html><head><title>Harbour</title></head><body><p>The lighthouse stands by the harbour.</p></body></html>\n"},
    {"xylophone", "notes.txt", nullptr, "A xylophone plays in this text.\n"},
    {"merenkulku", "meri.txt", nullptr,
     "It\xC3\xA4meren merenkulku on aina ollut t\xC3\xA4rke\xC3\xA4\xC3\xA4 kaupunkien v\xC3\xA4liselle kaupalle, ja "
     "laivat purjehtivat yh\xC3\xA4 joka viikko satamasta saarille.\n"},
};
// The documents the folder holds: its files, and the archive's two members.
constexpr std::size_t FORMAT_FOLDER_DOCUMENTS = std::size(FORMAT_DOCUMENTS) + 2;

// A folder of every format, added by add-folder.js: search.js finds each
// document by its own word, whatever the languages of its text.
TEST(ExampleScripts, EveryFormatOfAFolderIsFoundByAWordOfItsOwn)
{
    StandaloneInstance instance;
    ASSERT_TRUE(instance.Start());
    ASSERT_EQ(instance.SetUp(), "no error") << instance.Errors();
    RegisterModules();
    const std::string documents = instance.Folder().File("documents");
    std::filesystem::create_directories(documents);
    for (const FormatDocument& document : FORMAT_DOCUMENTS) {
        const std::string address = document.File;
        Vorsk::Testing::WriteFile(documents + "/" + address.substr(0, address.find('?')),
                                  document.Sample != nullptr
                                      ? VorskFile::Testing::ReadTestDocument(std::string(DEMO_SAMPLES_FOLDER) + "/" +
                                                                             document.Sample)
                                      : std::string(document.Content));
    }

    const ScriptRun added = RunExample("add-folder.js", {documents, "--allow=" + OwnName()});
    ASSERT_EQ(added.status, 0) << added.output << added.errors;
    ASSERT_EQ(WaitForDocuments(instance, FORMAT_FOLDER_DOCUMENTS), "") << instance.Errors();
    for (const FormatDocument& document : FORMAT_DOCUMENTS) {
        SCOPED_TRACE(document.File);
        const ScriptRun found = RunExample("search.js", {document.Word, "--collection=Documents"});
        ASSERT_EQ(found.status, 0) << found.output << found.errors;
        EXPECT_TRUE(found.output.starts_with("1 document matches " + std::string(document.Word) + ".\n"))
            << found.output;
        EXPECT_NE(found.output.find("   file://" + documents + "/" + document.File + "\n"), std::string::npos)
            << found.output;
    }
}

// A file whose name holds an emoji whose second UTF-16 half is also the
// unit of a stray byte (U+1F4A1: U+D83D U+DCA1) beside a Latin-1 name:
// search.js shows each under its name (the Latin-1 byte as its escape) and
// the address that names the file.
TEST(ExampleScripts, FilesNamedWithEmojiOrLatin1AreShownUnderTheirNames)
{
    StandaloneInstance instance;
    ASSERT_TRUE(instance.Start());
    ASSERT_EQ(instance.SetUp(), "no error") << instance.Errors();
    RegisterModules();
    const std::string notes = instance.Folder().File("notes");
    std::filesystem::create_directories(notes);
    Vorsk::Testing::WriteFile(notes + "/\xF0\x9F\x92\xA1 ideas.txt", "zebrafinch lightbulb notes\n");
    Vorsk::Testing::WriteFile(notes + "/caf\xE9.txt", "sanderling latin notes\n");
    const ScriptRun added = RunExample("add-folder.js", {notes, "--allow=" + OwnName()});
    ASSERT_EQ(added.status, 0) << added.output << added.errors;
    ASSERT_EQ(WaitForDocuments(instance, 2), "") << instance.Errors();
    // The name shown is the last part of the address.
    for (const auto& [word, name] : {std::pair<std::string, std::string>{"zebrafinch", "\xF0\x9F\x92\xA1 ideas.txt"},
                                     {"sanderling", "caf%E9.txt"}}) {
        SCOPED_TRACE(word);
        const ScriptRun found = RunExample("search.js", {word, "--collection=Documents"});
        ASSERT_EQ(found.status, 0) << found.output << found.errors;
        const std::vector<std::string> lines = Lines(found.output);
        ASSERT_GE(lines.size(), 3u) << found.output;
        EXPECT_EQ(lines[0], "1 document matches " + word + ".");
        EXPECT_TRUE(lines[1].starts_with("1. " + name + "  [")) << lines[1];
        EXPECT_EQ(lines[2], "   file://" + notes + "/" + name);
    }
}

// A few pages indexed through the pipe, searched by search.js.
class SearchExample : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Instance.Start());
        ASSERT_EQ(m_Instance.SetUp(), "no error") << m_Instance.Errors();
        RegisterModules();
        m_Pages = m_Instance.Folder().File("pages");
        ASSERT_EQ(IndexPages(m_Instance, m_Pages), "") << m_Instance.Errors();
    }

    // search.js over the pages' collection.
    ScriptRun Search(std::vector<std::string> words) const
    {
        words.insert(words.end(), {"--index=3", "--collection=Pages"});
        return RunExample("search.js", words);
    }

    StandaloneInstance m_Instance;
    std::string m_Pages;
};

// Titles, addresses and summaries, the query's words marked in the title
// and the summary; pages of results.
TEST_F(SearchExample, ResultsShowTitlesAddressesAndMarkedSummaries)
{
    const ScriptRun run = Search({"harbour"});
    ASSERT_EQ(run.status, 0) << run.output << run.errors;
    const std::vector<std::string> lines = Lines(run.output);
    ASSERT_EQ(lines.size(), 1u + 2 * 3) << run.output;
    EXPECT_EQ(lines[0], "2 documents match harbour.") << lines[0];
    // Both pages, in either order: title, address, summary.
    for (std::size_t first : {1u, 4u}) {
        const std::string& title = lines[first];
        const bool amber = title.find("Amber") != std::string::npos;
        EXPECT_TRUE(title.starts_with(std::to_string(first == 1 ? 1 : 2) + ". ")) << title;
        EXPECT_NE(title.find(amber ? "Amber *harbour* guide  [" : "Basalt *harbour* tides  ["), std::string::npos)
            << title;
        EXPECT_TRUE(title.ends_with("%]")) << title;
        EXPECT_EQ(lines[first + 1], "   file://" + m_Pages + (amber ? "/amber.html" : "/basalt.html"));
        EXPECT_TRUE(lines[first + 2].starts_with("   ")) << lines[first + 2];
        EXPECT_NE(lines[first + 2].find("*harbour*"), std::string::npos) << lines[first + 2];
    }

    const ScriptRun second = Search({"harbour", "--count=1", "--first=2"});
    ASSERT_EQ(second.status, 0) << second.output << second.errors;
    const std::vector<std::string> page = Lines(second.output);
    ASSERT_EQ(page.size(), 4u) << second.output;
    // The same order: the second result alone.
    EXPECT_EQ(page[1], lines[4]);
    EXPECT_EQ(page[2], lines[5]);
}

// A misspelt word gets the corrected query; a query of stop words and a
// refused query say so; a wrong command line gives the usage.
TEST_F(SearchExample, CorrectionsRefusalsAndUsage)
{
    const ScriptRun misspelt = Search({"lighthuose"});
    ASSERT_EQ(misspelt.status, 0) << misspelt.output << misspelt.errors;
    EXPECT_TRUE(misspelt.output.starts_with("0 documents match lighthuose.")) << misspelt.output;
    EXPECT_NE(misspelt.output.find("\nDid you mean: lighthouse?\n"), std::string::npos) << misspelt.output;

    const ScriptRun refused = Search({"AND", "AND"});
    EXPECT_EQ(refused.status, 1) << refused.output << refused.errors;
    EXPECT_TRUE(refused.output.starts_with("The query AND AND was refused: a syntax error")) << refused.output;

    for (const std::vector<std::string>& wrong :
         {std::vector<std::string>{}, {"harbour", "--count=0"}, {"harbour", "--first=x"}}) {
        const ScriptRun usage = Search(wrong);
        EXPECT_EQ(usage.status, 2) << usage.output;
        EXPECT_TRUE(usage.output.starts_with("usage: KytoScript search.js <words>...")) << usage.output;
    }
}

// The demo over its own home and demo pages, with two sample queries.
class DemoRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        // As root the conversion module's account must reach the home.
        ::chmod(m_Scratch.Path().c_str(), 0755);
        m_Home = m_Scratch.File("home");
        m_Pages = m_Scratch.File("pages");
        WriteDemoPages(m_Pages);
        m_Environment.Set("KYTO_BUILD_DIR", DEMO_BUILD_FOLDER);
        m_Environment.Set("KYTO_DEMO_HOME", m_Home);
        m_Environment.Set("KYTO_DEMO_PAGES", m_Pages);
        m_Environment.Set("KYTO_DEMO_QUERIES", "harbour\nlighthuose");
        // The demo chooses its own hive and pipes.
        for (const char* name : {"KYTO_REGISTRY_DIR", "KYTO_RUNTIME_DIR", "KYTO_DEMO_DOCUMENTS", "NOTIFY_SOCKET"})
            m_Environment.Unset(name);
    }
    void TearDown() override
    {
        // An instance a failed case left running goes.
        if (Running())
            Demo({"stop"});
    }

    ScriptRun Demo(const std::vector<std::string>& arguments) const { return RunProgram(DEMO_SCRIPT, arguments); }

    // Whether the demo's instance runs: its recorded process is alive.
    bool Running() const
    {
        const std::string pid = Vorsk::Testing::ReadFile(m_Home + "/service.pid");
        return !pid.empty() && ::kill(std::stoi(pid), 0) == 0;
    }
    std::string Documents() const { return m_Home + "/documents"; }
    // The instance's output, for the messages of failures.
    std::string Log() const { return "service.log:\n" + Vorsk::Testing::ReadFile(m_Home + "/service.log"); }

    Vorsk::Testing::ScratchDirectory m_Scratch;
    Environment m_Environment;
    std::string m_Home;
    std::string m_Pages;
};

// The lines after "Sample query: <query>" up to the next blank line.
std::vector<std::string> Answer(const std::string& output, const std::string& query)
{
    const std::vector<std::string> lines = Lines(output);
    std::vector<std::string> answer;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == "Sample query: " + query) {
            for (std::size_t j = i + 1; j < lines.size() && !lines[j].empty(); ++j)
                answer.push_back(lines[j]);
            break;
        }
    return answer;
}

// The first run registers, sets up, makes the demo folder, crawls it and
// answers; the second reuses all of it and answers the same; each stops
// its instance at the end.
TEST_F(DemoRun, AFirstRunSetsUpAndASecondReusesTheIndex)
{
    const ScriptRun first = Demo({});
    ASSERT_EQ(first.status, 0) << first.output << first.errors;
    for (const std::string& said : std::vector<std::string>{
             "Making the demo folder ", "Registering the demo instance in ", "Starting the demo instance (its log: ",
          "Setting it up (first run): its index, logs and work files go to ",
          "Added the source demo over " + Documents() + "/ to the collection Documents",
          "Crawling ", "Stopped the demo instance.", "Ask more:", "Add a folder:", "scripts/demo.sh console",
          "The server is stopped"})
        EXPECT_NE(first.output.find(said), std::string::npos) << said << "\n" << first.output;
    // The crawl's last line: the source has ended its refresh.
    EXPECT_NE(first.output.find("demo: idle; its last refresh ended after "), std::string::npos) << first.output;

    // The crawl is followed until every document found is indexed, so
    // the answers are those of the whole folder.
    EXPECT_NE(first.output.find(" found, "), std::string::npos) << first.output;
    const std::vector<std::string> harbour = Answer(first.output, "harbour");
    const std::vector<std::string> misspelt = Answer(first.output, "lighthuose");
    ASSERT_EQ(harbour.size(), 1u + 3 * 3) << first.output << first.errors << Log();
    EXPECT_EQ(harbour[0], "8 documents match harbour.");
    for (std::size_t i = 1; i < harbour.size(); i += 3) {
        EXPECT_TRUE(harbour[i].starts_with(std::to_string(i / 3 + 1) + ". ")) << harbour[i];
        EXPECT_NE(harbour[i].find("%]"), std::string::npos) << harbour[i];
        EXPECT_TRUE(harbour[i + 1].starts_with("   file://" + Documents() + "/")) << harbour[i + 1];
        EXPECT_NE(harbour[i + 2].find("*harbour"), std::string::npos) << harbour[i + 2];
    }
    ASSERT_EQ(misspelt.size(), 2u) << first.output;
    EXPECT_EQ(misspelt[0], "0 documents match lighthuose.");
    EXPECT_EQ(misspelt[1], "Did you mean: lighthouse?");
    EXPECT_FALSE(Running());

    const ScriptRun second = Demo({});
    ASSERT_EQ(second.status, 0) << second.output << second.errors;
    for (const char* notAgain : {"Making the demo folder", "Registering", "Setting it up", "Crawling "})
        EXPECT_EQ(second.output.find(notAgain), std::string::npos) << notAgain << "\n" << second.output;
    EXPECT_NE(second.output.find("The collection Documents has a source demo already."), std::string::npos)
        << second.output;
    EXPECT_NE(second.output.find("The index is kept from an earlier run"), std::string::npos) << second.output;
    EXPECT_EQ(Answer(second.output, "harbour"), harbour) << second.output;
    EXPECT_EQ(Answer(second.output, "lighthuose"), misspelt) << second.output;
    EXPECT_FALSE(Running());
}

// Every format of the demo folder is found by its own word (those made
// with LibreOffice where it is installed); a kept instance answers the
// demo's commands and stops on "stop".
TEST_F(DemoRun, AKeptInstanceFindsEveryFormatAndStops)
{
    const ScriptRun kept = Demo({"--keep"});
    ASSERT_EQ(kept.status, 0) << kept.output << kept.errors;
    ASSERT_TRUE(Running()) << kept.output;
    EXPECT_NE(kept.output.find("Stop the server:  "), std::string::npos) << kept.output;
    const bool office = std::system("command -v soffice >/dev/null 2>&1") == 0;
    for (const MadeFormat& made : MADE_FORMATS) {
        // Found once indexed (the crawl may have handed it over only).
        ScriptRun found;
        std::vector<std::string> lines;
        Tolvan::Testing::StandaloneInstance::WaitUntil([&] {
            found = Demo({"search", made.Word});
            lines = Lines(found.output);
            return found.status != 0 || (!lines.empty() && !lines[0].starts_with("0 documents"));
        });
        ASSERT_EQ(found.status, 0) << found.output << found.errors << Log();
        ASSERT_GE(lines.size(), 3u) << made.Format << "\n" << found.output;
        EXPECT_EQ(lines[0], std::string("1 document matches ") + made.Word + ".") << found.output;
        const std::string address = lines[2];
        if (made.NeedsOffice && !office) {
            EXPECT_TRUE(address.ends_with(".html")) << address;
        } else {
            EXPECT_NE(address.find(std::string("/") + made.Format + "/"), std::string::npos) << address;
            EXPECT_NE(address.find(made.Extension), std::string::npos) << address;
        }
    }
    // The instance was running: the search leaves it so.
    EXPECT_TRUE(Running());

    const ScriptRun status = Demo({"status"});
    EXPECT_EQ(status.status, 0) << status.output << status.errors;
    EXPECT_NE(status.output.find("  demo (index Main, collection Documents): idle; its last refresh ended after "),
              std::string::npos)
        << status.output;

    // A forced refresh of the demo source converts everything again and
    // is followed to its end.
    const ScriptRun refreshed = Demo({"refresh", "demo", "--force"});
    EXPECT_EQ(refreshed.status, 0) << refreshed.output << refreshed.errors;
    EXPECT_NE(refreshed.output.find("Refreshing demo (index Main, collection Documents), every document converted "
                                    "again.\n"),
              std::string::npos)
        << refreshed.output;
    EXPECT_NE(refreshed.output.find("demo: idle; its last refresh ended after "), std::string::npos)
        << refreshed.output;

    // Another folder joins the collection and is found.
    const std::string notes = m_Scratch.File("notes");
    std::filesystem::create_directories(notes);
    Vorsk::Testing::WriteFile(notes + "/marsh.txt", "The saltmarsh lies beyond the harbour wall.\n");
    const ScriptRun added = Demo({"add-folder", notes});
    ASSERT_EQ(added.status, 0) << added.output << added.errors;
    EXPECT_NE(added.output.find("Added the source notes over " + notes + "/ to the collection Documents"),
              std::string::npos)
        << added.output;
    ScriptRun marsh;
    Tolvan::Testing::StandaloneInstance::WaitUntil([&] {
        marsh = Demo({"search", "saltmarsh"});
        return marsh.status != 0 || !marsh.output.starts_with("0 documents");
    });
    ASSERT_EQ(marsh.status, 0) << marsh.output << marsh.errors;
    EXPECT_NE(marsh.output.find("   file://" + notes + "/marsh.txt\n"), std::string::npos) << marsh.output;
    // A text file has no title: its file name stands for it.
    EXPECT_NE(marsh.output.find("\n1. marsh.txt  ["), std::string::npos) << marsh.output;

    const ScriptRun stop = Demo({"stop"});
    EXPECT_EQ(stop.status, 0) << stop.output << stop.errors;
    EXPECT_EQ(stop.output, "Stopped the demo instance.\n");
    EXPECT_FALSE(Running());
    EXPECT_EQ(Demo({"stop"}).output, "The demo instance is not running.\n");
    EXPECT_EQ(Demo({"status"}).output, "The demo instance is not running.\n");
}

} // namespace Demo::Testing
