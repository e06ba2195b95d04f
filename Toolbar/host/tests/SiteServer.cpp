/*
 * Runs a Python server as a child process that lives as long as the object. The constructor forks
 * it and waits for the port it prints on a pipe once it is listening, so a caller can connect
 * straight away. The destructor ends and reaps it.
 */
#include "SiteServer.h"

#include "XServer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace HostTesting {

SiteServer::SiteServer(const std::string& folder, bool hang, const std::string& log)
{
    // Both ends close on exec; dup2's copy does not, so the server keeps just its standard output.
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return;
    // Port 0 lets the kernel pick a free one; without the flush Python would hold the line back in
    // its pipe buffer.
    static const char SERVE[] = "import functools, http.server, sys\n"
                                "class Quiet(http.server.SimpleHTTPRequestHandler):\n"
                                "    def log_message(self, *args): pass\n"
                                "    def log_request(self, *args):\n"
                                "        if sys.argv[2]:\n"
                                "            with open(sys.argv[2], 'a') as f: f.write(self.path + '\\n')\n"
                                "server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), "
                                "functools.partial(Quiet, directory=sys.argv[1]))\n"
                                "print(server.server_address[1], flush=True)\n"
                                "server.serve_forever()\n";
    // Accepts connections and never answers.
    static const char HANG[] = "import socket, time\n"
                               "s = socket.socket(); s.bind(('127.0.0.1', 0)); s.listen(16)\n"
                               "print(s.getsockname()[1], flush=True)\n"
                               "held = []\n"
                               "while True:\n"
                               "    c, a = s.accept(); held.append(c)\n";
    m_Process = ::fork();
    if (m_Process == 0) {
        ::dup2(out[1], 1);
        ::execl("/usr/bin/python3", "python3", "-c", hang ? HANG : SERVE, folder.c_str(), log.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    // The write end is closed first, so a child that dies early gives end of file, not an endless
    // wait.
    m_Port = std::atoi(ReadLine(out[0]).c_str());
    ::close(out[0]);
}

SiteServer::~SiteServer()
{
    // After a failed fork this is -1, and kill(-1) would signal every process it may.
    if (m_Process > 0) {
        ::kill(m_Process, SIGTERM);
        ::waitpid(m_Process, nullptr, 0);
    }
}

} // namespace HostTesting
