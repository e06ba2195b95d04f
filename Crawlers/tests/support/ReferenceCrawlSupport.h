#pragma once
// What the end-to-end tests of web sources share: a site that python's
// http.server serves over a folder, the reference crawl of such sites
// (reference_crawl.py beside this header) and the comparison of an index
// with it.
//
//   ReferenceCrawl::SiteServer site(folder);     // or with a handler class
//   ... crawl site.Base() + "index.html" ...
//   const auto reference = ReferenceCrawl::Run(python, script, {...});
//   EXPECT_EQ(ReferenceCrawl::Differences(indexed, reference), "");

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace ReferenceCrawl {

// python's http.server over one folder, on a free port of 127.0.0.1 (HTTP
// /1.0, as the module answers), until destroyed. The requests go to the
// handler class `Site`: the module's file handler, quiet, unless the
// caller gives python code that defines a class of that name (deriving
// from http.server.SimpleHTTPRequestHandler; the modules functools,
// http.server, os, posixpath and sys are imported).
class SiteServer {
public:
    explicit SiteServer(const std::string& python, const std::string& folder, const std::string& handler = {})
    {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            return;
        const std::string code =
            "import functools, http.server, os, posixpath, sys\n" +
            (handler.empty() ? std::string("class Site(http.server.SimpleHTTPRequestHandler):\n"
                                           "    def log_message(self, *args): pass\n")
                             : handler) +
            "class Server(http.server.ThreadingHTTPServer):\n"
            "    def handle_error(self, request, address): pass\n"
            "server = Server(('127.0.0.1', 0), functools.partial(Site, directory=sys.argv[1]))\n"
            "print(server.server_address[1], flush=True)\n"
            "server.serve_forever()\n";
        m_Process = ::fork();
        if (m_Process == 0) {
            ::dup2(out[1], 1);
            ::execl(python.c_str(), python.c_str(), "-c", code.c_str(), folder.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        char line[32] = {};
        std::size_t used = 0;
        while (used < sizeof line - 1) {
            const ssize_t got = ::read(out[0], line + used, 1);
            if (got <= 0 || line[used] == '\n')
                break;
            ++used;
        }
        ::close(out[0]);
        m_Port = std::atoi(line);
    }
    ~SiteServer()
    {
        if (m_Process > 0) {
            ::kill(m_Process, SIGTERM);
            ::waitpid(m_Process, nullptr, 0);
        }
    }
    SiteServer(const SiteServer&) = delete;
    SiteServer& operator=(const SiteServer&) = delete;

    bool Started() const { return m_Port > 0; }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(m_Port) + "/"; }

private:
    pid_t m_Process = -1;
    int m_Port = 0;
};

// The addresses reference_crawl.py (`script`, run by `python`) gives for
// its `arguments`, sorted; its output goes through `output`. Empty when
// the script failed.
inline std::vector<std::string> Run(const std::string& python, const std::string& script,
                                    const std::vector<std::string>& arguments, const std::string& output)
{
    std::string command = python + " '" + script + "'";
    for (const std::string& argument : arguments)
        command += " '" + argument + "'";
    command += " > '" + output + "'";
    std::vector<std::string> addresses;
    if (std::system(command.c_str()) != 0)
        return addresses;
    std::ifstream lines(output);
    for (std::string line; std::getline(lines, line);)
        addresses.push_back(line);
    std::sort(addresses.begin(), addresses.end());
    return addresses;
}

// Every difference between the indexed addresses and the reference (both
// sorted), one a line: "" when the index holds each address of the
// reference once, and nothing else.
inline std::string Differences(const std::vector<std::string>& indexed, const std::vector<std::string>& reference)
{
    std::ostringstream text;
    std::vector<std::string> missing;
    std::set_difference(reference.begin(), reference.end(), indexed.begin(), indexed.end(),
                        std::back_inserter(missing));
    std::vector<std::string> extra;
    std::set_difference(indexed.begin(), indexed.end(), reference.begin(), reference.end(), std::back_inserter(extra));
    for (const std::string& uri : missing)
        text << "not indexed: " << uri << '\n';
    for (const std::string& uri : extra)
        text << "indexed beyond the reference: " << uri << '\n';
    for (std::size_t i = 1; i < indexed.size(); ++i)
        if (indexed[i] == indexed[i - 1])
            text << "indexed twice: " << indexed[i] << '\n';
    if (reference.empty())
        text << "the reference crawl gave nothing\n";
    return text.str();
}

} // namespace ReferenceCrawl
