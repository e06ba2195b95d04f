#pragma once
// python's http.server over a folder on a free loopback port, for the host's
// window tests; or, with `hang`, a server that accepts and never answers.
// With a log file named, the server appends the path (and query) of every
// request it answers to it, one a line.

#include <string>

#include <sys/types.h>

namespace HostTesting {

class SiteServer {
public:
    explicit SiteServer(const std::string& folder, bool hang = false, const std::string& log = std::string());
    ~SiteServer();
    SiteServer(const SiteServer&) = delete;
    SiteServer& operator=(const SiteServer&) = delete;

    int Port() const noexcept { return m_Port; }

private:
    pid_t m_Process = -1;
    int m_Port = 0;
};

} // namespace HostTesting
