#pragma once
// The system log socket of a test process. The process log opens its
// system log sink once, at its first use, on the socket KYTO_SYSLOG_SOCKET
// names then; so every test of one process names the same socket, and a
// test that listens binds it afresh.

#include "DatagramTestSupport.h"

#include <VorskTestSupport.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace KytoServiceNS::Testing {

// The socket's path, named in KYTO_SYSLOG_SOCKET.
inline const std::string& ProcessSyslogPath()
{
    static const Vorsk::Testing::ScratchDirectory folder;
    static const std::string path = folder.File("syslog");
    ::setenv("KYTO_SYSLOG_SOCKET", path.c_str(), 1);
    return path;
}

// Receives what the process log sends to the system log from now on.
inline std::unique_ptr<VorskWindows::Testing::DatagramSocket> ListenToProcessSyslog()
{
    const std::string& path = ProcessSyslogPath();
    // A listener of an earlier test left its socket file.
    ::unlink(path.c_str());
    return std::make_unique<VorskWindows::Testing::DatagramSocket>(path);
}

} // namespace KytoServiceNS::Testing
