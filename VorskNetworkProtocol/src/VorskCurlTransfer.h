#pragma once
// CurlTransfer: the platform HTTP connection's Internet handle, one libcurl
// easy handle driven through a multi handle of its own.
//
// One object stands for the session, the connection and the request of
// the platform library: each Start sends a new request on it (cancelling
// the one running; curl keeps a finished request's connection for the
// next). WaitForHeader drives the request until its final response header
// has arrived, within a deadline; Read then hands out the body as it
// arrives. Body bytes that come before they are asked for wait in a
// bounded buffer: past it the transfer is paused (the write callback
// refuses them) until Read has drained it, so a slow reader never makes
// the body pile up in memory.
//
// Only http and https are spoken (a redirect elsewhere is refused by
// curl), curl never follows redirects by itself, and certificate and
// host-name checks stay on. Nothing is logged: curl's verbose output is
// never turned on, and the credentials set for a request are taken off the
// handle by the next Start.
//
// A watched transfer (Watch) also ends every wait as soon as a wake
// descriptor turns readable (the request ends with CURLE_ABORTED_BY_CALLBACK)
// and never lets Read wait past an overall deadline (the request ends with
// CURLE_OPERATION_TIMEDOUT), whatever the stall limit says.

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace VorskNetwork::Detail {

class CurlTransfer {
public:
    using Deadline = std::chrono::steady_clock::time_point;

    // How a wait for the response header ended.
    enum class HeaderWait {
        ARRIVED,   // the final response's header is there (Status, Header)
        FAILED,    // the request ended without one: Result tells why
        TIMED_OUT, // the deadline passed first
    };

    // Fails (Open false) only when curl cannot make its handles.
    CurlTransfer();
    ~CurlTransfer();
    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;

    bool IsOpen() const { return m_Easy != nullptr && m_Multi != nullptr; }
    // For the options of the whole session (agent, time-outs).
    CURL* Easy() const { return m_Easy; }

    // Sends a GET for `url` (escaped, ASCII), cancelling the request that
    // runs. With a user name, the credentials answer the authentication
    // schemes in `schemes` (CURLAUTH_* bits); they hold for this request
    // only.
    void Start(const std::string& url, const std::string& userName = {}, const std::string& password = {},
               unsigned long schemes = 0);
    // Ends the request that runs, if any.
    void Stop();

    HeaderWait WaitForHeader(Deadline deadline);

    // The final response's status; 0 before it or without one.
    long Status() const;
    // The last value of header field `name` of the final response; false
    // when it has none.
    bool Header(const char* name, std::string& value) const;
    // The authentication schemes (CURLAUTH_* bits) the final response's
    // challenges offer.
    unsigned long OfferedSchemes() const;
    // The announced body length; -1 when the response gave none.
    std::int64_t ContentLength() const;

    // The wake descriptor (-1: none) and the deadline (none: the stall
    // limit alone) of every later wait.
    void Watch(int wakeHandle, const std::optional<Deadline>& deadline)
    {
        m_WakeHandle = wakeHandle;
        m_Deadline = deadline;
    }

    // How long Read waits for the next body byte before the transfer ends
    // with CURLE_OPERATION_TIMEDOUT. (Curl's own low-speed limit measures
    // an average over seconds, so it notices a stall late.)
    void SetStallLimit(std::chrono::milliseconds limit) { m_StallLimit = limit; }

    // Copies up to `size` bytes of the body into `buffer`, waiting for them
    // as long as the transfer runs and bytes keep coming (the stall limit);
    // 0 at the body's end, or when the transfer failed (Result).
    std::uint32_t Read(void* buffer, std::uint32_t size);

    // Why the request ended: CURLE_OK while it runs or when it ended well.
    CURLcode Result() const { return m_Result; }
    // Curl's text for Result: the detailed one when curl gave it.
    std::string ResultText() const;

private:
    static std::size_t OnHeader(char* bytes, std::size_t size, std::size_t count, void* self);
    static std::size_t OnBody(char* bytes, std::size_t size, std::size_t count, void* self);

    // Lets curl do what its sockets allow now; notes the end of the request.
    void Step();
    // Waits at most `waitMs` for curl's sockets, or until the wake
    // descriptor is readable: then false.
    bool Wait(int waitMs);
    // Ends the request with `result` (a wake, the deadline, a stall).
    void EndWith(CURLcode result);
    bool IsHeaderFinal() const;
    std::size_t Pending() const { return m_Pending.size() - m_PendingRead; }
    void Resume();

    CURL* m_Easy = nullptr;
    CURLM* m_Multi = nullptr;
    bool m_Running = false; // the easy handle is in the multi handle
    bool m_Done = false;    // the request has ended (m_Result)
    CURLcode m_Result = CURLE_OK;
    char m_ErrorText[CURL_ERROR_SIZE] = {};

    // The header block being received: its status once its blank line came.
    bool m_HeaderEnded = false;
    long m_HeaderStatus = 0;
    // Curl may answer a 401 or 407 itself with the credentials it holds:
    // then only the body or the end tells that a challenge was final.
    bool m_MayAnswerChallenge = false;
    bool m_BodyStarted = false;

    // Body bytes not yet read, from m_PendingRead on.
    std::string m_Pending;
    std::size_t m_PendingRead = 0;
    bool m_Paused = false;
    // When a body byte last arrived (or the request started).
    std::chrono::steady_clock::time_point m_LastArrival;
    std::chrono::milliseconds m_StallLimit{60000};
    int m_WakeHandle = -1;
    std::optional<Deadline> m_Deadline;
    // Set while a stopped request's held bytes are dropped.
    bool m_Discarding = false;
    // The area of the Read that waits, filled straight by the callback.
    char* m_Target = nullptr;
    std::size_t m_TargetRoom = 0;
    std::size_t m_TargetFilled = 0;
};

} // namespace VorskNetwork::Detail
