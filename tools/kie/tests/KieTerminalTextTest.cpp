// What kie writes of documents and files is text a terminal shows and never
// obeys: pages whose titles, meta tags and text carry terminal sequences
// (OSC 52 writing the clipboard, OSC 0 the window's title, OSC 8 a hidden
// link, CSI clearing the screen or colouring, BEL, C1), and files whose
// names carry them (a text file's name is its title; an empty file is
// skipped by name; a link that leads nowhere is a note by name), through
// kie index, kie query and kie list: no byte written is ESC, BEL, CR or a
// C1 control, while the titles and names show, escaped.

#include "KieToolTestSupport.h"
#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace KieTerminalTextTests {

using KieToolTesting::Quoted;
using KieToolTesting::RunKie;

struct Sequence {
    const char* name;
    std::string bytes;
};

const Sequence SEQUENCES[] = {
    {"osc52", "\x1b]52;c;ZWNobyBoaQ==\x1b\\"},
    {"osc0", "\x1b]0;fake title\x07"},
    {"osc8", "\x1b]8;;file:///etc/shadow\x1b\\innocent\x1b]8;;\x1b\\"},
    {"csi", "\x1b[2J\x1b[31m"},
    {"c1", "\xC2\x9B" "31m\xC2\x9D" "0;x\xC2\x9C"},
    {"return", "safe\rfake"},
};

// The first byte a terminal would obey, as text for the failure; empty
// when there is none.
std::string Obeyed(const std::string& output)
{
    for (std::size_t i = 0; i < output.size(); ++i) {
        const auto byte = static_cast<unsigned char>(output[i]);
        const bool c1 = byte == 0xC2 && i + 1 < output.size() && static_cast<unsigned char>(output[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(output[i + 1]) <= 0x9F;
        if (byte == 0x1B || byte == 0x07 || byte == '\r' || c1)
            return "byte " + std::to_string(byte) + " at " + std::to_string(i) + " in:\n" + output;
    }
    return {};
}

TEST(KieTerminalText, DocumentsAndNamesReachTheTerminalVisible)
{
    Vorsk::Testing::ScratchDirectory scratch;
    const std::string pages = scratch.File("pages");
    std::filesystem::create_directories(pages);
    for (const Sequence& sequence : SEQUENCES) {
        const std::string name = sequence.name;
        // In a file's name, with no slash.
        std::string inName = sequence.bytes;
        std::replace(inName.begin(), inName.end(), '/', '|');
        scratch.Create("pages/" + name + ".html",
                       "<html><head><meta charset=\"utf-8\"><title>zqctlword " + sequence.bytes + " page " + name +
                           "</title><meta name=\"description\" content=\"" + sequence.bytes + "\"></head><body>"
                           "<p>The zqctlword harbour " + sequence.bytes + " opens every morning at six, when the "
                           "boats come back from the sea.</p></body></html>");
        scratch.Create("pages/note " + inName + " " + name + ".txt",
                       "zqctlword notes on the tide " + sequence.bytes + " of the harbour.\n");
        scratch.Create("pages/empty " + inName + " " + name + ".txt", "");
        std::filesystem::create_symlink(scratch.File("nowhere"), pages + "/gone " + inName + " " + name);
    }

    const std::string index = Quoted(scratch.File("index"));
    const auto indexed = RunKie("index " + index + " " + Quoted(pages) + " --verbose");
    EXPECT_EQ(indexed.status, 0) << indexed.output;
    EXPECT_EQ(Obeyed(indexed.output), "");
    EXPECT_NE(indexed.output.find("empty \\x1b]52;c;ZWNobyBoaQ==\\x1b\\ osc52.txt"), std::string::npos)
        << indexed.output;
    EXPECT_NE(indexed.output.find("gone \\x1b[2J\\x1b[31m csi"), std::string::npos) << indexed.output;

    const auto found = RunKie("query " + index + " zqctlword --count 100");
    EXPECT_EQ(found.status, 0) << found.output;
    EXPECT_EQ(Obeyed(found.output), "");
    EXPECT_NE(found.output.find(std::to_string(2 * std::size(SEQUENCES)) + " documents match"),
              std::string::npos)
        << found.output;
    // A page's title is stored without its sequences (blanks in their
    // place); a file's name, its title, is shown escaped.
    EXPECT_NE(found.output.find("zqctlword  ]0;fake title page osc0"), std::string::npos) << found.output;
    EXPECT_NE(found.output.find("note \\x1b]0;fake title\\x07 osc0.txt"), std::string::npos) << found.output;
    EXPECT_NE(found.output.find("note safe\\x0dfake return.txt"), std::string::npos) << found.output;
    EXPECT_NE(found.output.find("*zqctlword*"), std::string::npos) << found.output;

    const auto listed = RunKie("list " + index);
    EXPECT_EQ(listed.status, 0) << listed.output;
    EXPECT_EQ(Obeyed(listed.output), "");
    EXPECT_NE(listed.output.find("osc52.txt"), std::string::npos) << listed.output;

    // An argument that names nothing indexed is shown as given, escaped.
    const auto missing = RunKie("list " + index + " " + Quoted(pages + "/\x1b]0;x\x07"));
    EXPECT_EQ(missing.status, 1) << missing.output;
    EXPECT_EQ(Obeyed(missing.output), "");
}

} // namespace KieTerminalTextTests
