#include "VorskPasswordProtection.h"

#include <VorskScheduler/VorskUserInfo.h>

#include <Platform/Utf8.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace VorskSchedulerNS::PasswordProtection {

namespace {

constexpr std::size_t KEY_SIZE = 32;
constexpr std::size_t NONCE_SIZE = 12;
constexpr std::size_t TAG_SIZE = 16;
constexpr const char* KEY_FILE = "scheduler.key";

using ProtectionException = UserInfo::ProtectionException;

std::mutex g_DirectoryMutex;
std::string g_Directory;
bool g_DirectorySet = false;

// Key bytes, wiped when the scope ends.
struct Key {
    ~Key() { OPENSSL_cleanse(Bytes.data(), Bytes.size()); }
    std::array<unsigned char, KEY_SIZE> Bytes{};
};

struct Descriptor {
    explicit Descriptor(int fd) : Fd(fd) {}
    ~Descriptor()
    {
        if (Fd >= 0)
            ::close(Fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Fd;
};

[[noreturn]] void Fail(const std::string& what, int error = 0)
{
    std::string text = what;
    if (error != 0)
        text += std::string(" (") + std::strerror(error) + ")";
    throw ProtectionException(Platform::WidenUtf8(text));
}

void Random(unsigned char* bytes, std::size_t count)
{
    while (count > 0) {
        const ssize_t got = ::getrandom(bytes, count, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            Fail("Cannot read random bytes", errno);
        }
        bytes += got;
        count -= static_cast<std::size_t>(got);
    }
}

std::string KeyPath()
{
    return GetStateDirectory() + "/" + KEY_FILE;
}

// Reads the key file, refusing one that others than its owner (the
// process's user) may use or that does not hold exactly a key.
bool ReadKey(Key& key)
{
    const std::string path = KeyPath();
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (file.Fd < 0) {
        if (errno == ENOENT)
            return false;
        Fail("Cannot open the key file " + path, errno);
    }
    struct stat status {};
    if (::fstat(file.Fd, &status) != 0)
        Fail("Cannot read the key file " + path, errno);
    if (!S_ISREG(status.st_mode) || (status.st_mode & 077) != 0 || status.st_uid != ::geteuid())
        Fail("The key file " + path + " may be used by others than its owner");
    if (status.st_size != static_cast<off_t>(KEY_SIZE))
        Fail("The key file " + path + " does not hold a key");
    std::size_t done = 0;
    while (done < KEY_SIZE) {
        const ssize_t got = ::read(file.Fd, key.Bytes.data() + done, KEY_SIZE - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            Fail("Cannot read the key file " + path, got < 0 ? errno : EIO);
        done += static_cast<std::size_t>(got);
    }
    return true;
}

// The key, made when there is none: a new file (0600, never one that
// exists) filled from the system's random source and flushed.
void GetOrMakeKey(Key& key)
{
    if (ReadKey(key))
        return;
    const std::string directory = GetStateDirectory();
    if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST)
        Fail("Cannot make the state directory " + directory, errno);
    const std::string path = KeyPath();
    Key fresh;
    Random(fresh.Bytes.data(), KEY_SIZE);
    {
        const Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (file.Fd < 0) {
            if (errno == EEXIST && ReadKey(key)) // made meanwhile by another
                return;
            Fail("Cannot make the key file " + path, errno);
        }
        std::size_t done = 0;
        while (done < KEY_SIZE) {
            const ssize_t put = ::write(file.Fd, fresh.Bytes.data() + done, KEY_SIZE - done);
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0) {
                const int error = put < 0 ? errno : EIO;
                ::unlink(path.c_str());
                Fail("Cannot write the key file " + path, error);
            }
            done += static_cast<std::size_t>(put);
        }
        if (::fsync(file.Fd) != 0) {
            const int error = errno;
            ::unlink(path.c_str());
            Fail("Cannot write the key file " + path, error);
        }
    }
    key.Bytes = fresh.Bytes;
}

struct CipherContext {
    CipherContext() : Context(EVP_CIPHER_CTX_new())
    {
        if (Context == nullptr)
            Fail("Cannot make a cipher");
    }
    ~CipherContext() { EVP_CIPHER_CTX_free(Context); }
    CipherContext(const CipherContext&) = delete;
    CipherContext& operator=(const CipherContext&) = delete;
    EVP_CIPHER_CTX* Context;
};

constexpr char16_t DIGITS[] = u"0123456789abcdef";

int DigitValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

} // namespace

ClearText::~ClearText()
{
    if (!Text.empty())
        OPENSSL_cleanse(Text.data(), Text.size() * sizeof(char16_t));
}

void PutStateDirectory(const std::string& directory)
{
    std::lock_guard<std::mutex> lock(g_DirectoryMutex);
    g_Directory = directory;
    g_DirectorySet = true;
}

std::string GetStateDirectory()
{
    std::lock_guard<std::mutex> lock(g_DirectoryMutex);
    if (g_DirectorySet)
        return g_Directory;
    // systemd lists the unit's state folders separated by ':'.
    if (const char* state = std::getenv("STATE_DIRECTORY"); state != nullptr && *state != '\0') {
        const std::string folders = state;
        return folders.substr(0, folders.find(':'));
    }
    return "/var/lib/kyto";
}

std::u16string Protect(const std::u16string& password)
{
    Key key;
    GetOrMakeKey(key);
    std::array<unsigned char, NONCE_SIZE> nonce{};
    Random(nonce.data(), nonce.size());
    // The password's UTF-16LE bytes.
    std::vector<unsigned char> clear(password.size() * 2);
    for (std::size_t i = 0; i < password.size(); ++i) {
        clear[2 * i] = static_cast<unsigned char>(password[i] & 0xFF);
        clear[2 * i + 1] = static_cast<unsigned char>(password[i] >> 8);
    }
    std::vector<unsigned char> sealed(NONCE_SIZE + clear.size() + TAG_SIZE);
    std::memcpy(sealed.data(), nonce.data(), NONCE_SIZE);
    const CipherContext cipher;
    int length = 0;
    int finalLength = 0;
    const bool done =
        EVP_EncryptInit_ex(cipher.Context, EVP_aes_256_gcm(), nullptr, key.Bytes.data(), nonce.data()) == 1 &&
        EVP_EncryptUpdate(cipher.Context, sealed.data() + NONCE_SIZE, &length, clear.data(),
                          static_cast<int>(clear.size())) == 1 &&
        EVP_EncryptFinal_ex(cipher.Context, sealed.data() + NONCE_SIZE + length, &finalLength) == 1 &&
        EVP_CIPHER_CTX_ctrl(cipher.Context, EVP_CTRL_GCM_GET_TAG, TAG_SIZE,
                            sealed.data() + NONCE_SIZE + clear.size()) == 1;
    if (!clear.empty())
        OPENSSL_cleanse(clear.data(), clear.size());
    if (!done)
        Fail("Cannot protect the password");
    std::u16string text;
    text.reserve(sealed.size() * 2);
    for (const unsigned char byte : sealed) {
        text.push_back(DIGITS[byte >> 4]);
        text.push_back(DIGITS[byte & 0xF]);
    }
    return text;
}

void Recover(const std::u16string& protectedText, std::u16string& password)
{
    password.clear();
    if (protectedText.empty())
        return; // no password was ever given
    if (protectedText.size() % 4 != 0 || protectedText.size() < 2 * (NONCE_SIZE + TAG_SIZE))
        Fail("The protected password is damaged");
    std::vector<unsigned char> sealed(protectedText.size() / 2);
    for (std::size_t i = 0; i < sealed.size(); ++i) {
        const int high = DigitValue(protectedText[2 * i]);
        const int low = DigitValue(protectedText[2 * i + 1]);
        if (high < 0 || low < 0)
            Fail("The protected password is damaged");
        sealed[i] = static_cast<unsigned char>(high << 4 | low);
    }
    Key key;
    if (!ReadKey(key))
        Fail("No key file " + KeyPath() + " to recover the password with");
    const std::size_t clearSize = sealed.size() - NONCE_SIZE - TAG_SIZE;
    std::vector<unsigned char> clear(clearSize + 16);
    const CipherContext cipher;
    int length = 0;
    int finalLength = 0;
    const bool opened =
        EVP_DecryptInit_ex(cipher.Context, EVP_aes_256_gcm(), nullptr, key.Bytes.data(), sealed.data()) == 1 &&
        EVP_DecryptUpdate(cipher.Context, clear.data(), &length, sealed.data() + NONCE_SIZE,
                          static_cast<int>(clearSize)) == 1 &&
        EVP_CIPHER_CTX_ctrl(cipher.Context, EVP_CTRL_GCM_SET_TAG, TAG_SIZE,
                            sealed.data() + NONCE_SIZE + clearSize) == 1 &&
        EVP_DecryptFinal_ex(cipher.Context, clear.data() + length, &finalLength) == 1;
    if (opened) {
        password.reserve(clearSize / 2);
        for (std::size_t i = 0; i + 1 < clearSize; i += 2)
            password.push_back(static_cast<char16_t>(clear[i] | clear[i + 1] << 8));
    }
    OPENSSL_cleanse(clear.data(), clear.size());
    if (!opened)
        Fail("The protected password cannot be opened with this key");
}

} // namespace VorskSchedulerNS::PasswordProtection
