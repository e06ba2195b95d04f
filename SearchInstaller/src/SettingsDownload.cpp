#include "SettingsDownload.h"

#include <ZorvoSearchInstaller/CompanionProgram.h>

#include <Platform/Utf8.h>

#include <curl/curl.h>

#include <memory>

namespace ZorvoSearchInstaller {

namespace {

bool StartsWithNoCase(const std::u16string& text, std::u16string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char16_t unit = text[i];
        if (unit >= u'A' && unit <= u'Z')
            unit = static_cast<char16_t>(unit - u'A' + u'a');
        if (unit != prefix[i])
            return false;
    }
    return true;
}

// What the reads gather, up to the cap.
struct Received {
    std::string bytes;
    bool tooLarge = false;
};

std::size_t Gather(char* data, std::size_t size, std::size_t count, void* context)
{
    Received& received = *static_cast<Received*>(context);
    const std::size_t length = size * count;
    if (received.bytes.size() + length > MAX_SETTINGS_BYTES) {
        received.tooLarge = true;
        return 0; // ends the transfer with an error
    }
    received.bytes.append(data, length);
    return length;
}

} // namespace

bool IsWebAddress(const std::u16string& address)
{
    std::size_t rest = 0;
    if (StartsWithNoCase(address, u"http://"))
        rest = 7;
    else if (StartsWithNoCase(address, u"https://"))
        rest = 8;
    else
        return false;
    return address.size() > rest && address[rest] != u'/';
}

std::string DownloadText(const std::u16string& address)
{
    if (!IsWebAddress(address))
        return {};
    const std::string url = Platform::NarrowToUtf8(address);
    const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> session(curl_easy_init(), &curl_easy_cleanup);
    if (session == nullptr)
        return {};
    Received received;
    CURL* const handle = session.get();
    const bool ready =
        curl_easy_setopt(handle, CURLOPT_URL, url.c_str()) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 10L) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_USERAGENT, DOWNLOAD_AGENT) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, static_cast<long>(DOWNLOAD_PIECE_BYTES)) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(MAX_SETTINGS_BYTES)) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
        // A server that stops sending ends the call instead of blocking the
        // page for good.
        curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, 60L) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, 60L) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &Gather) == CURLE_OK &&
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &received) == CURLE_OK;
    if (!ready || curl_easy_perform(handle) != CURLE_OK || received.tooLarge)
        return {};
    return std::move(received.bytes);
}

} // namespace ZorvoSearchInstaller
