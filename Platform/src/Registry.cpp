#include <Platform/Registry.h>

#include <Platform/Utf8.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace RegistryDetail {

char16_t FoldUnit(char16_t c)
{
    if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
        return static_cast<char16_t>(c - 0x20);
    return c;
}

std::u16string Folded(std::u16string_view text)
{
    std::u16string folded(text);
    for (char16_t& c : folded)
        c = FoldUnit(c);
    return folded;
}

// The path without empty components.
std::u16string CleanPath(std::u16string_view path)
{
    std::u16string clean;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find(u'\\', start);
        if (end == std::u16string_view::npos)
            end = path.size();
        if (end > start) {
            if (!clean.empty())
                clean.push_back(u'\\');
            clean.append(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return clean;
}

std::u16string ParentPath(const std::u16string& path)
{
    const std::size_t last = path.rfind(u'\\');
    return last == std::u16string::npos ? std::u16string() : path.substr(0, last);
}

std::u16string LastComponent(const std::u16string& path)
{
    const std::size_t last = path.rfind(u'\\');
    return last == std::u16string::npos ? path : path.substr(last + 1);
}

void AppendQuoted(std::string& out, std::u16string_view text)
{
    out.push_back('"');
    for (char c : NarrowToUtf8(text)) {
        if (c == '\\' || c == '"')
            out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
}

bool HasControl(std::u16string_view text)
{
    for (char16_t c : text)
        if (c < 0x20 || c == 0x7F)
            return true;
    return false;
}

void AppendHex(std::string& out, const std::vector<std::uint8_t>& bytes)
{
    static const char DIGITS[] = "0123456789abcdef";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0)
            out.push_back(',');
        out.push_back(DIGITS[bytes[i] >> 4]);
        out.push_back(DIGITS[bytes[i] & 0xF]);
    }
}

void AppendValue(std::string& out, const RegistryValue& value)
{
    std::u16string text;
    std::uint32_t number = 0;
    if (value.type == REG_SZ && value.AsText(text) && !HasControl(text)) {
        AppendQuoted(out, text);
    } else if (value.type == REG_DWORD && value.AsNumber(number)) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "dword:%08x", number);
        out += buffer;
    } else if (value.type == REG_BINARY) {
        out += "hex:";
        AppendHex(out, value.data);
    } else {
        char buffer[24];
        std::snprintf(buffer, sizeof buffer, "hex(%x):", value.type);
        out += buffer;
        AppendHex(out, value.data);
    }
}

// Reads a quoted text at `at` (on its opening quote); moves past it.
bool ReadQuoted(std::string_view line, std::size_t& at, std::u16string& text)
{
    if (at >= line.size() || line[at] != '"')
        return false;
    std::string raw;
    for (++at; at < line.size(); ++at) {
        char c = line[at];
        if (c == '"') {
            ++at;
            text = WidenUtf8(raw);
            return true;
        }
        if (c == '\\') {
            if (++at >= line.size())
                return false;
            c = line[at];
        }
        raw.push_back(c);
    }
    return false;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool ReadHexBytes(std::string_view text, std::vector<std::uint8_t>& bytes)
{
    bytes.clear();
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
            ++at;
        if (at + 2 > text.size())
            return false;
        const int high = HexDigit(text[at]);
        const int low = HexDigit(text[at + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
        at += 2;
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
            ++at;
        if (at < text.size()) {
            if (text[at] != ',')
                return false;
            ++at;
        }
    }
    return true;
}

bool ReadValueData(std::string_view data, RegistryValue& value)
{
    if (!data.empty() && data[0] == '"') {
        std::size_t at = 0;
        std::u16string text;
        if (!ReadQuoted(data, at, text) || at != data.size())
            return false;
        value = RegistryValue::Text(text);
        return true;
    }
    if (data.starts_with("dword:")) {
        const std::string digits(data.substr(6));
        if (digits.empty() || digits.size() > 8)
            return false;
        char* end = nullptr;
        const unsigned long number = std::strtoul(digits.c_str(), &end, 16);
        if (*end != '\0' || HexDigit(digits[0]) < 0)
            return false;
        value = RegistryValue::Number(static_cast<std::uint32_t>(number));
        return true;
    }
    if (data.starts_with("hex:")) {
        value.type = REG_BINARY;
        return ReadHexBytes(data.substr(4), value.data);
    }
    if (data.starts_with("hex(")) {
        const std::size_t close = data.find("):");
        if (close == std::string_view::npos || close <= 4)
            return false;
        const std::string digits(data.substr(4, close - 4));
        char* end = nullptr;
        const unsigned long type = std::strtoul(digits.c_str(), &end, 16);
        if (*end != '\0' || HexDigit(digits[0]) < 0 || type > 0xFFFFFFFFul)
            return false;
        value.type = static_cast<std::uint32_t>(type);
        return ReadHexBytes(data.substr(close + 2), value.data);
    }
    return false;
}

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool TrustedStat(const struct stat& status)
{
    return (status.st_uid == 0 || status.st_uid == geteuid()) && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

int MakeFolders(const std::string& folder)
{
    if (folder.empty() || folder == "/" || folder == ".")
        return 0;
    struct stat status;
    if (stat(folder.c_str(), &status) == 0)
        return S_ISDIR(status.st_mode) ? 0 : ENOTDIR;
    const int parent = MakeFolders(FolderOf(folder));
    if (parent != 0)
        return parent;
    if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
        return errno;
    return 0;
}

// Closes a descriptor on every way out.
struct RegistryDescriptor {
    int fd = -1;
    ~RegistryDescriptor()
    {
        if (fd >= 0)
            close(fd);
    }
};

int WriteAll(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        done += static_cast<std::size_t>(written);
    }
    return 0;
}

// Writes `bytes` over `path` through a temporary file, flushed and renamed.
int ReplaceFile(const std::string& path, const std::string& bytes)
{
    std::string temporary = path + ".tmp-XXXXXX";
    RegistryDescriptor file;
    file.fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (file.fd < 0)
        return errno;
    int result = fchmod(file.fd, 0644) == 0 ? 0 : errno;
    if (result == 0)
        result = WriteAll(file.fd, bytes);
    if (result == 0 && fsync(file.fd) != 0)
        result = errno;
    if (result == 0 && rename(temporary.c_str(), path.c_str()) != 0)
        result = errno;
    if (result != 0) {
        unlink(temporary.c_str());
        return result;
    }
    RegistryDescriptor folder;
    folder.fd = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder.fd >= 0)
        fsync(folder.fd);
    return 0;
}

} // namespace RegistryDetail

RegistryValue RegistryValue::Text(std::u16string_view text, std::uint32_t type)
{
    RegistryValue value;
    value.type = type;
    value.data.reserve((text.size() + 1) * 2);
    for (char16_t c : text) {
        value.data.push_back(static_cast<std::uint8_t>(c));
        value.data.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    value.data.push_back(0);
    value.data.push_back(0);
    return value;
}

RegistryValue RegistryValue::Number(std::uint32_t number)
{
    RegistryValue value;
    value.type = REG_DWORD;
    for (int i = 0; i < 4; ++i)
        value.data.push_back(static_cast<std::uint8_t>(number >> (8 * i)));
    return value;
}

bool RegistryValue::AsText(std::u16string& text) const
{
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        return false;
    text.clear();
    for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
        const char16_t c = static_cast<char16_t>(data[i] | data[i + 1] << 8);
        if (c == 0)
            break;
        text.push_back(c);
    }
    return true;
}

bool RegistryValue::AsNumber(std::uint32_t& number) const
{
    if (type != REG_DWORD || data.size() != 4)
        return false;
    number = std::uint32_t(data[0]) | std::uint32_t(data[1]) << 8 | std::uint32_t(data[2]) << 16 |
             std::uint32_t(data[3]) << 24;
    return true;
}

bool RegistryHive::KeyExists(std::u16string_view path) const
{
    const std::u16string clean = RegistryDetail::CleanPath(path);
    return clean.empty() || m_Keys.count(RegistryDetail::Folded(clean)) != 0;
}

void RegistryHive::CreateKey(std::u16string_view path)
{
    const std::u16string clean = RegistryDetail::CleanPath(path);
    if (clean.empty() || KeyExists(clean))
        return;
    const std::u16string parent = RegistryDetail::ParentPath(clean);
    CreateKey(parent);
    // The parent keeps its stored case; the new component keeps the caller's.
    std::u16string stored = RegistryDetail::LastComponent(clean);
    if (!parent.empty())
        stored = m_Keys.at(RegistryDetail::Folded(parent)).name + u"\\" + stored;
    m_Keys[RegistryDetail::Folded(clean)].name = stored;
}

bool RegistryHive::DeleteKey(std::u16string_view path)
{
    const std::u16string clean = RegistryDetail::CleanPath(path);
    if (clean.empty()) {
        const bool had = !m_Keys.empty();
        m_Keys.clear();
        return had;
    }
    const std::u16string folded = RegistryDetail::Folded(clean);
    if (m_Keys.erase(folded) == 0)
        return false;
    const std::u16string prefix = folded + u"\\";
    for (auto it = m_Keys.lower_bound(prefix); it != m_Keys.end() && it->first.starts_with(prefix);)
        it = m_Keys.erase(it);
    return true;
}

std::vector<std::u16string> RegistryHive::SubKeys(std::u16string_view path) const
{
    const std::u16string clean = RegistryDetail::CleanPath(path);
    const std::u16string prefix = clean.empty() ? std::u16string() : RegistryDetail::Folded(clean) + u"\\";
    std::map<std::u16string, std::u16string> names;
    for (auto it = m_Keys.lower_bound(prefix); it != m_Keys.end() && it->first.starts_with(prefix); ++it) {
        const std::u16string rest = it->first.substr(prefix.size());
        if (rest.find(u'\\') == std::u16string::npos)
            names.emplace(rest, RegistryDetail::LastComponent(it->second.name));
    }
    std::vector<std::u16string> result;
    for (auto& [folded, name] : names)
        result.push_back(name);
    return result;
}

bool RegistryHive::GetValue(std::u16string_view path, std::u16string_view name, RegistryValue& value) const
{
    const auto key = m_Keys.find(RegistryDetail::Folded(RegistryDetail::CleanPath(path)));
    if (key == m_Keys.end())
        return false;
    const auto found = key->second.values.find(RegistryDetail::Folded(name));
    if (found == key->second.values.end())
        return false;
    value = found->second.second;
    return true;
}

void RegistryHive::SetValue(std::u16string_view path, std::u16string_view name, const RegistryValue& value)
{
    const std::u16string clean = RegistryDetail::CleanPath(path);
    CreateKey(clean);
    Key& key = m_Keys[RegistryDetail::Folded(clean)];
    auto& entry = key.values[RegistryDetail::Folded(name)];
    if (entry.first.empty())
        entry.first = std::u16string(name);
    entry.second = value;
}

bool RegistryHive::DeleteValue(std::u16string_view path, std::u16string_view name)
{
    const auto key = m_Keys.find(RegistryDetail::Folded(RegistryDetail::CleanPath(path)));
    return key != m_Keys.end() && key->second.values.erase(RegistryDetail::Folded(name)) != 0;
}

std::vector<std::u16string> RegistryHive::ValueNames(std::u16string_view path) const
{
    std::vector<std::u16string> names;
    const auto key = m_Keys.find(RegistryDetail::Folded(RegistryDetail::CleanPath(path)));
    if (key != m_Keys.end())
        for (const auto& [folded, entry] : key->second.values)
            names.push_back(entry.first);
    return names;
}

std::string RegistryHive::Format() const
{
    std::string out = "; Kyto registry hive\n";
    for (const auto& [folded, key] : m_Keys) {
        out += "\n[" + NarrowToUtf8(key.name) + "]\n";
        for (const auto& [foldedName, entry] : key.values) {
            if (entry.first.empty())
                out.push_back('@');
            else
                RegistryDetail::AppendQuoted(out, entry.first);
            out.push_back('=');
            RegistryDetail::AppendValue(out, entry.second);
            out.push_back('\n');
        }
    }
    return out;
}

bool RegistryHive::Parse(std::string_view text, std::size_t* errorLine)
{
    m_Keys.clear();
    std::u16string current;
    bool inKey = false;
    std::size_t lineNumber = 0;
    std::size_t start = 0;
    auto fail = [&] {
        m_Keys.clear();
        if (errorLine != nullptr)
            *errorLine = lineNumber;
        return false;
    };
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string line(text.substr(start, end - start));
        start = end + 1;
        ++lineNumber;
        // A hex list may go on over lines ending with '\'.
        while (!line.empty() && line.back() == '\\' && line.find("=hex") != std::string::npos &&
               start < text.size()) {
            line.pop_back();
            end = text.find('\n', start);
            if (end == std::string_view::npos)
                end = text.size();
            line += std::string(text.substr(start, end - start));
            start = end + 1;
            ++lineNumber;
        }
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == ';')
            continue;
        line.erase(0, first);
        if (line[0] == '[') {
            if (line.back() != ']')
                return fail();
            current = WidenUtf8(line.substr(1, line.size() - 2));
            CreateKey(current);
            inKey = true;
            continue;
        }
        if (!inKey)
            return fail();
        std::u16string name;
        std::size_t at = 0;
        if (line[0] == '@') {
            at = 1;
        } else if (!RegistryDetail::ReadQuoted(line, at, name)) {
            return fail();
        }
        if (at >= line.size() || line[at] != '=')
            return fail();
        RegistryValue value;
        if (!RegistryDetail::ReadValueData(std::string_view(line).substr(at + 1), value))
            return fail();
        SetValue(current, name, value);
    }
    return true;
}

std::string RegistryStore::MachineHivePath()
{
    const char* folder = std::getenv("KYTO_REGISTRY_DIR");
    return std::string(folder != nullptr && *folder != '\0' ? folder : "/etc/kyto/registry") +
           "/HKEY_LOCAL_MACHINE.reg";
}

std::string RegistryStore::UserHivePath()
{
    std::string base;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config == '/') {
        base = config;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || *home == '\0') {
            if (const passwd* entry = getpwuid(geteuid()))
                home = entry->pw_dir;
        }
        base = std::string(home != nullptr ? home : "") + "/.config";
    }
    return base + "/kyto/registry/HKEY_CURRENT_USER.reg";
}

int RegistryStore::Read(const std::string& hivePath, RegistryHive& hive, bool* trusted)
{
    if (trusted != nullptr)
        *trusted = false;
    RegistryDetail::RegistryDescriptor file;
    file.fd = open(hivePath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (file.fd < 0) {
        if (errno == ENOENT) {
            hive = RegistryHive();
            return 0;
        }
        return errno;
    }
    struct stat status;
    if (fstat(file.fd, &status) != 0)
        return errno;
    if (!S_ISREG(status.st_mode))
        return EINVAL;
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(file.fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (got == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    RegistryHive parsed;
    if (!parsed.Parse(text))
        return EINVAL;
    hive = std::move(parsed);
    if (trusted != nullptr) {
        struct stat folder;
        *trusted = RegistryDetail::TrustedStat(status) &&
                   stat(RegistryDetail::FolderOf(hivePath).c_str(), &folder) == 0 &&
                   RegistryDetail::TrustedStat(folder);
    }
    return 0;
}

int RegistryStore::Update(const std::string& hivePath, const std::function<bool(RegistryHive&)>& change)
{
    const int made = RegistryDetail::MakeFolders(RegistryDetail::FolderOf(hivePath));
    if (made != 0)
        return made;
    RegistryDetail::RegistryDescriptor lock;
    lock.fd = open((hivePath + ".lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (lock.fd < 0)
        return errno;
    while (flock(lock.fd, LOCK_EX) != 0) {
        if (errno != EINTR)
            return errno;
    }
    // The lock goes with the descriptor, on every way out.
    RegistryHive hive;
    const int read = Read(hivePath, hive);
    if (read != 0)
        return read;
    if (!change(hive))
        return 0;
    return RegistryDetail::ReplaceFile(hivePath, hive.Format());
}

bool RegistryStore::IsTrustedPath(const std::string& path)
{
    struct stat status;
    struct stat folder;
    return lstat(path.c_str(), &status) == 0 && !S_ISLNK(status.st_mode) && RegistryDetail::TrustedStat(status) &&
           stat(RegistryDetail::FolderOf(path).c_str(), &folder) == 0 && RegistryDetail::TrustedStat(folder);
}

} // namespace Platform
