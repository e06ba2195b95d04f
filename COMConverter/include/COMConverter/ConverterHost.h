#pragma once
// The converter host program's body (KytoConverterHost, which a
// COMConverterCallInterface starts for itself): it serves one host object
// (created by its versioned ProgID) to one client on a pipe of its own, and
// ends when that client goes.
//
//   KytoConverterHost -p:<pipe> -s:<uid> [-u:<account>] [-m:<module>]
//
// "-p:" names the pipe (a socket file 0600 in the runtime directory); only
// this process's own uid and the uid of "-s:" (the client's service) may
// connect, as the kernel tells. Started as root, the host first switches to
// the converter account of "-u:" (groups dropped, then gid and uid; no new
// privileges), and refuses to run as root or under a missing account.
// "-m:" names the conversion module program its converter starts, in place
// of the default one. Connections each get a thread that serves their
// calls; the host ends once the first connection has closed (the client is
// gone), after stopping a conversion under way, or when no client has
// connected within 60 s. Exit codes: 0 when served, 2 for bad switches or
// an account it cannot take, 3 when the pipe or the host object cannot be
// made.

#include <COMConverter/COMConverterExport.h>

namespace Tolvan {

COMCONVERTER_EXPORT int RunConverterHost(int argc, char** argv);

} // namespace Tolvan
