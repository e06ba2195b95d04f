#pragma once
// Which certificate authorities the library's TLS clients trust (the
// platform HTTP connection and TLSSocket).
//
// By default the system's trust store: the authorities of ca-certificates.
// A process may name one PEM file of authorities to trust in its place,
// as a test does with an authority it made itself. Certificate and
// host-name checks are always on; only the list of authorities changes.
//
// The setting is process-wide and may be changed from any thread; a
// connection reads it when it opens.

#include <string>

namespace VorskNetwork::TrustedCertificates {

// `path`: a PEM file of authority certificates (UTF-8); empty: the
// system's trust store again.
void SetAuthorityFile(const std::string& path);
// The file named by SetAuthorityFile; empty for the system's trust store.
std::string GetAuthorityFile();

} // namespace VorskNetwork::TrustedCertificates
