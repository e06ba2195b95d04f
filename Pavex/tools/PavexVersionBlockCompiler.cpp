// Writes a C++ source that puts a version block into the ELF section
// ".kyto_version" of the program or library it is compiled into.
//
//   PavexVersionBlockCompiler <output.cpp> --file-version a.b.c.d
//       [--product-version a.b.c.d] [--language 0409] [--code-page 04E4]
//       [--string Name=Text]...
//
// The block is what Pavex::TFileVersionInfo reads back.

#include <Pavex/PavexVersionInfo.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

namespace {

int Usage()
{
    std::cerr << "usage: PavexVersionBlockCompiler <output.cpp> --file-version a.b.c.d [--product-version a.b.c.d]\n"
                 "       [--language hex] [--code-page hex] [--string Name=Text]...\n";
    return 2;
}

} // namespace

// Exit status is 2 for a bad command line, 1 when the output cannot be opened, and 0 both when the
// file is written and when it is already up to date.
int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    const std::string output = argv[1];
    Pavex::TVersionBlockContents contents;
    bool fileVersion = false;
    bool productVersion = false;
    for (int i = 2; i < argc; ++i) {
        const std::string option = argv[i];
        // Each option takes exactly one value, so a trailing option without one is refused before
        // its name is even looked at. The ++i below consumes the value, and the loop's own ++i
        // then moves on to the next option.
        if (i + 1 >= argc)
            return Usage();
        const std::string value = argv[++i];
        if (option == "--file-version") {
            if (!Pavex::ParseVersionNumbers(value, contents.Fixed.FileVersionMS, contents.Fixed.FileVersionLS)) {
                std::cerr << "not a version: " << value << "\n";
                return 2;
            }
            fileVersion = true;
        } else if (option == "--product-version") {
            if (!Pavex::ParseVersionNumbers(value, contents.Fixed.ProductVersionMS, contents.Fixed.ProductVersionLS)) {
                std::cerr << "not a version: " << value << "\n";
                return 2;
            }
            productVersion = true;
        } else if (option == "--language") {
            // Read as hexadecimal with or without a 0x prefix: "0409" gives 0x0409, which is 1033.
            contents.Language = static_cast<std::uint16_t>(std::strtoul(value.c_str(), nullptr, 16));
        } else if (option == "--code-page") {
            contents.CodePage = static_cast<std::uint16_t>(std::strtoul(value.c_str(), nullptr, 16));
        } else if (option == "--string") {
            // Only the first '=' separates, so the text may hold more of them: "Note=a=b" gives
            // the name "Note" and the text "a=b". An empty text is accepted, an empty name is not.
            const std::size_t equals = value.find('=');
            if (equals == std::string::npos || equals == 0)
                return Usage();
            contents.Strings.emplace_back(value.substr(0, equals), value.substr(equals + 1));
        } else {
            return Usage();
        }
    }
    if (!fileVersion)
        return Usage();
    // Decided after the loop, so the default holds whatever order the options came in.
    if (!productVersion) {
        contents.Fixed.ProductVersionMS = contents.Fixed.FileVersionMS;
        contents.Fixed.ProductVersionLS = contents.Fixed.FileVersionLS;
    }
    const std::vector<std::uint8_t> block = Pavex::BuildVersionBlock(contents);

    // The __has_attribute tests are nested because a preprocessor without it could not parse both
    // in one #if. KYTO_VERSION_RETAIN carries its own comma, so the attribute list stays valid
    // when it expands to nothing. Nothing refers to the array: "used" stops the compiler dropping
    // it, "retain" stops the linker's section garbage collection.
    std::string text = "// Written by PavexVersionBlockCompiler: the version block of this module.\n"
                       "#if defined(__has_attribute)\n#if __has_attribute(retain)\n#define KYTO_VERSION_RETAIN retain,\n"
                       "#endif\n#endif\n#ifndef KYTO_VERSION_RETAIN\n#define KYTO_VERSION_RETAIN\n#endif\n"
                       "namespace {\n__attribute__((section(\".kyto_version\"), KYTO_VERSION_RETAIN used, aligned(4)))\n"
                       "const unsigned char kytoVersionBlock[] = {";
    for (std::size_t i = 0; i < block.size(); ++i) {
        // The longest piece is a newline, four spaces and "0xFF": 9 characters and the terminator,
        // within the 16.
        char byte[16];
        std::snprintf(byte, sizeof(byte), "%s0x%02X", i % 16 == 0 ? "\n    " : " ", block[i]);
        text += byte;
        if (i + 1 < block.size())
            text += ",";
    }
    text += "\n};\n} // namespace\n";
    // Unchanged contents leave the file (and what is built from it) alone.
    {
        // A missing file reads as empty text, which never equals the generated one, so it gets
        // written. The enclosing block closes this stream before the same path is opened for
        // truncation.
        std::ifstream existing(output, std::ios::binary);
        std::string old((std::istreambuf_iterator<char>(existing)), std::istreambuf_iterator<char>());
        if (old == text)
            return 0;
    }
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out << text;
    return out ? 0 : 1;
}
