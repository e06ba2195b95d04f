// Compiles a readable message source into a library's catalogue image.
//
//   VorskMessageCompiler <source.msg> <out.cpp> <out.h>
//
// The source is UTF-8 text, one directive or message per line; '#' starts
// a comment line:
//
//   module VORSK                    catalogue module name of the messages
//   catalogue VorskMsg-I            name the image is registered under
//   namespace Vorsk::CoreMessages   namespace of the generated id constants
//   0 SECTION_NOT_FOUND "The section %1 does not exist."
//
// A message line is its number, a C++ name for it and its English text in
// double quotes (\" and \\ escape a quote and a backslash, \r and \n stand
// for a carriage return and a line feed). The output
// source holds the image in the catalogue format and the static registrar
// that loads it when the library loads; the output header holds MODULE and
// one constant per message.

#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskException.h>
#include <VorskBase/VorskMessages.h>

#include <Platform/Utf8.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Message {
    std::int32_t id;
    std::string name;
    std::string text;
};

struct Source {
    std::string module;
    std::string catalogue;
    std::string nameSpace;
    std::vector<Message> messages;
};

[[noreturn]] void Fail(const std::string& where, const std::string& what)
{
    throw std::runtime_error(where + ": " + what);
}

std::string ParseQuoted(const std::string& line, std::size_t position, const std::string& where)
{
    if (position >= line.size() || line[position] != '"')
        Fail(where, "expected a text in double quotes");
    std::string text;
    for (std::size_t i = position + 1; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) {
            text.push_back(line[++i]);
        } else if (c == '\\' && i + 1 < line.size() && (line[i + 1] == 'r' || line[i + 1] == 'n')) {
            text.push_back(line[++i] == 'r' ? '\r' : '\n');
        } else if (c == '"') {
            for (std::size_t k = i + 1; k < line.size(); ++k)
                if (!std::isspace(static_cast<unsigned char>(line[k])))
                    Fail(where, "unexpected text after the closing quote");
            return text;
        } else {
            text.push_back(c);
        }
    }
    Fail(where, "the text has no closing quote");
}

bool IsIdentifier(const std::string& name)
{
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0])))
        return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            return false;
    return true;
}

Source ParseSource(const std::string& path)
{
    std::ifstream input(path, std::ios::binary);
    if (!input)
        Fail(path, "cannot open the message source");
    Source source;
    std::set<std::int32_t> ids;
    std::set<std::string> names;
    std::string line;
    for (int number = 1; std::getline(input, line); ++number) {
        const std::string where = path + ":" + std::to_string(number);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::istringstream words(line);
        std::string first;
        if (!(words >> first) || first[0] == '#')
            continue;
        if (first == "module" || first == "catalogue" || first == "namespace") {
            std::string value, extra;
            if (!(words >> value) || (words >> extra))
                Fail(where, "'" + first + "' takes one value");
            (first == "module" ? source.module : first == "catalogue" ? source.catalogue : source.nameSpace) = value;
            continue;
        }
        Message message;
        try {
            std::size_t used = 0;
            const long id = std::stol(first, &used);
            if (used != first.size() || id < INT32_MIN || id > INT32_MAX)
                throw std::invalid_argument(first);
            message.id = static_cast<std::int32_t>(id);
        } catch (const std::logic_error&) {
            Fail(where, "expected a directive or a message number, found '" + first + "'");
        }
        if (!(words >> message.name) || !IsIdentifier(message.name))
            Fail(where, "expected a C++ name for message " + first);
        std::size_t quote = line.find('"');
        message.text = ParseQuoted(line, quote == std::string::npos ? line.size() : quote, where);
        if (!ids.insert(message.id).second)
            Fail(where, "message number " + first + " appears twice");
        if (!names.insert(message.name).second)
            Fail(where, "message name " + message.name + " appears twice");
        source.messages.push_back(message);
    }
    if (source.module.empty() || source.catalogue.empty() || source.nameSpace.empty())
        Fail(path, "the source must name its module, catalogue and namespace");
    return source;
}

// The image in the catalogue format, written by the catalogue itself.
std::string BuildImage(const Source& source)
{
    Vorsk::VorskMessagesInit catalogue;
    for (const Message& message : source.messages)
        Vorsk::VorskMessages::AddMessage(Platform::WidenUtf8(message.text), source.module, message.id,
                                         Vorsk::VorskMessages::ENGLISH);
    Vorsk::ByteStreamBuf buffer;
    Vorsk::BinaryStream stream(buffer);
    Vorsk::VorskMessages::Save(stream);
    return buffer.Bytes();
}

void WriteFile(const std::string& path, const std::string& content)
{
    // Leave an unchanged output alone so that its dependants do not rebuild.
    std::ifstream existing(path, std::ios::binary);
    if (existing) {
        std::ostringstream old;
        old << existing.rdbuf();
        if (old.str() == content)
            return;
    }
    std::ofstream output(path, std::ios::binary | std::ios::trunc);
    output << content;
    if (!output.flush())
        Fail(path, "cannot write the output");
}

std::string SourceFile(const Source& source, const std::string& sourceName, const std::string& image)
{
    std::ostringstream out;
    out << "// Generated from " << sourceName << " by VorskMessageCompiler: do not edit.\n"
        << "#include <VorskBase/VorskMessages.h>\n\n"
        << "namespace {\n\n"
        << "// The catalogue image of module \"" << source.module << "\".\n"
        << "const unsigned char IMAGE[] = {";
    for (std::size_t i = 0; i < image.size(); ++i) {
        if (i % 16 == 0)
            out << "\n   ";
        char byte[8];
        std::snprintf(byte, sizeof byte, " 0x%02X,", static_cast<unsigned char>(image[i]));
        out << byte;
    }
    out << "\n};\n\n"
        << "// Counts the library in while it is loaded and registers the image once.\n"
        << "const Vorsk::VorskMessagesInit REGISTRAR(IMAGE, sizeof IMAGE, \"" << source.catalogue << "\");\n\n"
        << "} // namespace\n";
    return out.str();
}

// The text on one comment line: line breaks written as their escapes.
std::string CommentText(const std::string& text)
{
    std::string comment;
    for (char c : text)
        comment += c == '\r' ? "\\r" : c == '\n' ? "\\n" : std::string(1, c);
    return comment;
}

std::string HeaderFile(const Source& source, const std::string& sourceName)
{
    std::ostringstream out;
    out << "#pragma once\n"
        << "// Generated from " << sourceName << " by VorskMessageCompiler: do not edit.\n\n"
        << "#include <cstdint>\n\n"
        << "namespace " << source.nameSpace << " {\n\n"
        << "// The catalogue module of these messages.\n"
        << "inline constexpr char MODULE[] = \"" << source.module << "\";\n\n"
        << "enum : std::int32_t {\n";
    for (const Message& message : source.messages)
        out << "    " << message.name << " = " << message.id << ", // " << CommentText(message.text) << "\n";
    out << "};\n\n"
        << "} // namespace " << source.nameSpace << "\n";
    return out.str();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::cerr << "usage: VorskMessageCompiler <source.msg> <out.cpp> <out.h>\n";
        return 2;
    }
    try {
        const std::string sourcePath = argv[1];
        const std::string sourceName = sourcePath.substr(sourcePath.find_last_of('/') + 1);
        const Source source = ParseSource(sourcePath);
        WriteFile(argv[2], SourceFile(source, sourceName, BuildImage(source)));
        WriteFile(argv[3], HeaderFile(source, sourceName));
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "VorskMessageCompiler: " << error.what() << "\n";
    } catch (const Vorsk::BaseException& error) {
        std::cerr << "VorskMessageCompiler: " << error.WhatUtf8() << "\n";
    }
    return 1;
}
