#include "VorskCurlTransfer.h"

#include <VorskNetworkProtocol/VorskTrustedCertificates.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string_view>

namespace VorskNetwork::Detail {

namespace {

// Body bytes kept for Read before the transfer is paused. Curl hands the
// body over in pieces of at most CURL_MAX_WRITE_SIZE (16 KiB) while it
// runs, so the buffer stays near this size.
constexpr std::size_t PENDING_LIMIT = 256 * 1024;
// The longest single wait for the sockets: the deadline is looked at
// between waits.
constexpr int LONGEST_WAIT_MS = 1000;

void InitialiseCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

CurlTransfer::CurlTransfer()
{
    InitialiseCurl();
    m_Easy = curl_easy_init();
    m_Multi = curl_multi_init();
    if (!IsOpen())
        return;
    curl_easy_setopt(m_Easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(m_Easy, CURLOPT_ERRORBUFFER, m_ErrorText);
    curl_easy_setopt(m_Easy, CURLOPT_HEADERFUNCTION, &CurlTransfer::OnHeader);
    curl_easy_setopt(m_Easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(m_Easy, CURLOPT_WRITEFUNCTION, &CurlTransfer::OnBody);
    curl_easy_setopt(m_Easy, CURLOPT_WRITEDATA, this);
    // Web addresses only: no redirect or address may reach a file or
    // another protocol through curl.
    curl_easy_setopt(m_Easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(m_Easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(m_Easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(m_Easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    // The path goes out as the address holds it (already cleaned).
    curl_easy_setopt(m_Easy, CURLOPT_PATH_AS_IS, 1L);
    // A proxy's answer to CONNECT is not the response.
    curl_easy_setopt(m_Easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(m_Easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(m_Easy, CURLOPT_SSL_VERIFYHOST, 2L);
    const std::string authorities = TrustedCertificates::GetAuthorityFile();
    if (!authorities.empty()) {
        curl_easy_setopt(m_Easy, CURLOPT_CAINFO, authorities.c_str());
        curl_easy_setopt(m_Easy, CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    }
}

CurlTransfer::~CurlTransfer()
{
    if (IsOpen())
        Stop();
    if (m_Multi != nullptr)
        curl_multi_cleanup(m_Multi);
    if (m_Easy != nullptr)
        curl_easy_cleanup(m_Easy);
}

void CurlTransfer::Start(const std::string& url, const std::string& userName, const std::string& password,
                         unsigned long schemes)
{
    Stop();
    m_Done = false;
    m_Result = CURLE_OK;
    m_ErrorText[0] = '\0';
    m_HeaderEnded = false;
    m_HeaderStatus = 0;
    m_BodyStarted = false;
    m_Pending.clear();
    m_PendingRead = 0;
    m_LastArrival = std::chrono::steady_clock::now();
    curl_easy_setopt(m_Easy, CURLOPT_URL, url.c_str());
    if (userName.empty() && password.empty()) {
        curl_easy_setopt(m_Easy, CURLOPT_USERNAME, static_cast<const char*>(nullptr));
        curl_easy_setopt(m_Easy, CURLOPT_PASSWORD, static_cast<const char*>(nullptr));
        curl_easy_setopt(m_Easy, CURLOPT_HTTPAUTH, static_cast<unsigned long>(CURLAUTH_BASIC));
        m_MayAnswerChallenge = false;
    } else {
        curl_easy_setopt(m_Easy, CURLOPT_USERNAME, userName.c_str());
        curl_easy_setopt(m_Easy, CURLOPT_PASSWORD, password.c_str());
        curl_easy_setopt(m_Easy, CURLOPT_HTTPAUTH, schemes);
        // Basic alone goes with the first request; other schemes take
        // rounds of their own inside the transfer.
        m_MayAnswerChallenge = (schemes & ~static_cast<unsigned long>(CURLAUTH_BASIC)) != 0;
    }
    if (curl_multi_add_handle(m_Multi, m_Easy) != CURLM_OK) {
        m_Done = true;
        m_Result = CURLE_FAILED_INIT;
        return;
    }
    m_Running = true;
}

void CurlTransfer::Stop()
{
    if (!m_Running)
        return;
    if (m_Paused) {
        // What curl still holds for the paused callback is dropped.
        m_Paused = false;
        m_Discarding = true;
        curl_easy_pause(m_Easy, CURLPAUSE_CONT);
        m_Discarding = false;
    }
    curl_multi_remove_handle(m_Multi, m_Easy);
    m_Running = false;
}

void CurlTransfer::Step()
{
    int running = 0;
    const CURLMcode code = curl_multi_perform(m_Multi, &running);
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(m_Multi, &left)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == m_Easy) {
            m_Done = true;
            m_Result = message->data.result;
        }
    }
    if (code != CURLM_OK && !m_Done) {
        m_Done = true;
        m_Result = CURLE_RECV_ERROR;
    }
}

bool CurlTransfer::Wait(int waitMs)
{
    curl_waitfd wake{m_WakeHandle, CURL_WAIT_POLLIN, 0};
    curl_multi_poll(m_Multi, m_WakeHandle >= 0 ? &wake : nullptr, m_WakeHandle >= 0 ? 1 : 0, waitMs, nullptr);
    return (wake.revents & CURL_WAIT_POLLIN) == 0;
}

void CurlTransfer::EndWith(CURLcode result)
{
    m_Target = nullptr;
    Stop();
    m_Done = true;
    m_Result = result;
}

bool CurlTransfer::IsHeaderFinal() const
{
    if (m_BodyStarted)
        return true;
    if (!m_HeaderEnded || m_HeaderStatus < 200)
        return false;
    return !(m_MayAnswerChallenge && (m_HeaderStatus == 401 || m_HeaderStatus == 407));
}

CurlTransfer::HeaderWait CurlTransfer::WaitForHeader(Deadline deadline)
{
    if (!m_Running && !m_Done)
        return HeaderWait::FAILED;
    for (;;) {
        if (!m_Done)
            Step();
        // Curl takes a connection closed part-way through the header for
        // the end of a header (and what came of its last line for a body):
        // a header without its blank line is a failed transfer.
        if (!m_HeaderEnded && (m_BodyStarted || (m_Done && m_Result == CURLE_OK))) {
            EndWith(CURLE_PARTIAL_FILE);
            std::snprintf(m_ErrorText, sizeof m_ErrorText, "%s",
                          "The connection was closed before the end of the response's header");
            return HeaderWait::FAILED;
        }
        if (IsHeaderFinal())
            return HeaderWait::ARRIVED;
        if (m_Done)
            return m_Result == CURLE_OK ? HeaderWait::ARRIVED : HeaderWait::FAILED;
        const Deadline end = m_Deadline && *m_Deadline < deadline ? *m_Deadline : deadline;
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return HeaderWait::TIMED_OUT;
        if (!Wait(static_cast<int>(std::min<std::int64_t>(left, LONGEST_WAIT_MS)))) {
            EndWith(CURLE_ABORTED_BY_CALLBACK);
            return HeaderWait::FAILED;
        }
    }
}

long CurlTransfer::Status() const { return m_HeaderEnded ? m_HeaderStatus : 0; }

bool CurlTransfer::Header(const char* name, std::string& value) const
{
    curl_header* header = nullptr;
    if (curl_easy_header(m_Easy, name, 0, CURLH_HEADER, -1, &header) != CURLHE_OK)
        return false;
    if (header->amount > 1 &&
        curl_easy_header(m_Easy, name, header->amount - 1, CURLH_HEADER, -1, &header) != CURLHE_OK)
        return false;
    value = header->value;
    return true;
}

unsigned long CurlTransfer::OfferedSchemes() const
{
    long schemes = 0;
    if (curl_easy_getinfo(m_Easy, CURLINFO_HTTPAUTH_AVAIL, &schemes) != CURLE_OK)
        return 0;
    return static_cast<unsigned long>(schemes);
}

std::int64_t CurlTransfer::ContentLength() const
{
    curl_off_t length = -1;
    if (curl_easy_getinfo(m_Easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK)
        return -1;
    return length;
}

void CurlTransfer::Resume()
{
    m_Paused = false;
    // Curl gives the bytes it held back to OnBody from inside this call.
    curl_easy_pause(m_Easy, CURLPAUSE_CONT);
}

std::uint32_t CurlTransfer::Read(void* buffer, std::uint32_t size)
{
    if (size == 0)
        return 0;
    for (;;) {
        if (Pending() > 0) {
            const std::size_t count = std::min<std::size_t>(size, Pending());
            std::memcpy(buffer, m_Pending.data() + m_PendingRead, count);
            m_PendingRead += count;
            if (m_PendingRead == m_Pending.size()) {
                m_Pending.clear();
                m_PendingRead = 0;
            }
            if (m_Paused && Pending() < PENDING_LIMIT / 2)
                Resume();
            return static_cast<std::uint32_t>(count);
        }
        if (m_Paused) {
            Resume();
            continue;
        }
        if (m_Done || !m_Running)
            return 0;
        // The callback fills the caller's area directly while it waits.
        m_Target = static_cast<char*>(buffer);
        m_TargetRoom = size;
        m_TargetFilled = 0;
        Step();
        if (m_TargetFilled == 0 && Pending() == 0 && !m_Done && !m_Paused) {
            Deadline end = m_LastArrival + m_StallLimit;
            if (m_Deadline && *m_Deadline < end)
                end = *m_Deadline;
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
            if (left <= 0) {
                EndWith(CURLE_OPERATION_TIMEDOUT);
                return 0;
            }
            if (!Wait(static_cast<int>(std::min<std::int64_t>(left, LONGEST_WAIT_MS)))) {
                EndWith(CURLE_ABORTED_BY_CALLBACK);
                return 0;
            }
            Step();
        }
        m_Target = nullptr;
        if (m_TargetFilled > 0)
            return static_cast<std::uint32_t>(m_TargetFilled);
    }
}

std::string CurlTransfer::ResultText() const
{
    if (m_ErrorText[0] != '\0')
        return m_ErrorText;
    return curl_easy_strerror(m_Result);
}

std::size_t CurlTransfer::OnHeader(char* bytes, std::size_t size, std::size_t count, void* self)
{
    auto& transfer = *static_cast<CurlTransfer*>(self);
    const std::size_t total = size * count;
    const std::string_view line(bytes, total);
    if (line.substr(0, 5) == "HTTP/") {
        // A new header block: "HTTP/1.1 200 OK".
        transfer.m_HeaderEnded = false;
        transfer.m_HeaderStatus = 0;
        const std::size_t blank = line.find(' ');
        if (blank != std::string_view::npos) {
            long status = 0;
            for (std::size_t i = blank + 1; i < line.size() && line[i] >= '0' && line[i] <= '9' && status < 1000; ++i)
                status = status * 10 + (line[i] - '0');
            transfer.m_HeaderStatus = status;
        }
    } else if (line == "\r\n" || line == "\n") {
        transfer.m_HeaderEnded = true;
    }
    return total;
}

std::size_t CurlTransfer::OnBody(char* bytes, std::size_t size, std::size_t count, void* self)
{
    auto& transfer = *static_cast<CurlTransfer*>(self);
    const std::size_t total = size * count;
    transfer.m_BodyStarted = true;
    transfer.m_LastArrival = std::chrono::steady_clock::now();
    if (transfer.m_Discarding)
        return total;
    std::size_t taken = 0;
    if (transfer.m_Target != nullptr && transfer.Pending() == 0) {
        taken = std::min(total, transfer.m_TargetRoom - transfer.m_TargetFilled);
        std::memcpy(transfer.m_Target + transfer.m_TargetFilled, bytes, taken);
        transfer.m_TargetFilled += taken;
    }
    // Refusing a piece keeps all of it for later, so only a piece of which
    // nothing was taken may be refused.
    if (taken == 0 && transfer.Pending() >= PENDING_LIMIT) {
        transfer.m_Paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    if (taken < total) {
        if (transfer.m_PendingRead > 0 && transfer.m_PendingRead == transfer.m_Pending.size()) {
            transfer.m_Pending.clear();
            transfer.m_PendingRead = 0;
        }
        transfer.m_Pending.append(bytes + taken, total - taken);
    }
    return total;
}

} // namespace VorskNetwork::Detail
