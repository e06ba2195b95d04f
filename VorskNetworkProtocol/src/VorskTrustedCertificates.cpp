/*
 * Holds one process-wide path string behind a mutex: the setter and the getter both take the lock
 * first, and the getter returns a copy, so callers never hold a reference to the stored string.
 */
#include <VorskNetworkProtocol/VorskTrustedCertificates.h>

#include <mutex>

namespace VorskNetwork::TrustedCertificates {

namespace {

std::mutex& SettingLock()
{
    static std::mutex lock;
    return lock;
}

std::string& AuthorityFile()
{
    static std::string path;
    return path;
}

} // namespace

void SetAuthorityFile(const std::string& path)
{
    const std::lock_guard<std::mutex> hold(SettingLock());
    AuthorityFile() = path;
}

std::string GetAuthorityFile()
{
    const std::lock_guard<std::mutex> hold(SettingLock());
    return AuthorityFile();
}

} // namespace VorskNetwork::TrustedCertificates
