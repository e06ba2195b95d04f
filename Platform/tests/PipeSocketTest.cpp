// Pipe names and their socket files; live and stale names.

#include <Platform/PipeSocket.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>

namespace {

class PipeSocketTest : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("KYTO_RUNTIME_DIR", m_Directory.Path().c_str(), 1); }
    void TearDown() override { ::unsetenv("KYTO_RUNTIME_DIR"); }

    // Made before SetUp and removed after TearDown, so the variable never names a folder that is
    // gone.
    Vorsk::Testing::ScratchDirectory m_Directory;
};

TEST_F(PipeSocketTest, NamesMapToSocketFiles)
{
    std::string path;
    ASSERT_EQ(Platform::PipeSocketPath("Kyto Instance/1", true, path), 0);
    // The name is put in lower case, and the space and slash are escaped, so the slash cannot turn
    // into a folder. The client's spelling below differs only in case and must reach the same
    // file.
    EXPECT_EQ(path, m_Directory.Path() + "/kyto%20instance%2F1.sock");
    std::string client;
    ASSERT_EQ(Platform::PipeSocketPath("KYTO instance/1", false, client), 0);
    EXPECT_EQ(client, path);
    // A name too long for a socket address is cut and hashed.
    const std::string longName(300, 'n');
    ASSERT_EQ(Platform::PipeSocketPath(longName, true, path), 0);
    // A socket address holds 108 bytes, 107 without the ending zero. The path must stay 5 bytes
    // below that.
    EXPECT_LE(path.size() + 5, 107u);
    std::string other;
    // Both names share their first 300 letters, so cutting alone would give one path for both; the
    // hash of the whole name keeps them apart.
    ASSERT_EQ(Platform::PipeSocketPath(longName + "x", true, other), 0);
    EXPECT_NE(path, other);
}

TEST_F(PipeSocketTest, AbsoluteNamesNameTheirDirectory)
{
    // What the server binds under $KYTO_RUNTIME_DIR a client reaches by the
    // directory's path, whatever its own runtime directory.
    std::string path;
    ASSERT_EQ(Platform::PipeSocketPath(m_Directory.Path() + "/Module-1", false, path), 0);
    // The directory is kept as given; only the last part is treated as the pipe's name and put in
    // lower case.
    EXPECT_EQ(path, m_Directory.Path() + "/module-1.sock");
    std::string server;
    ASSERT_EQ(Platform::PipeSocketPath("Module-1", true, server), 0);
    EXPECT_EQ(server, path);
    // Nothing follows the last slash, so there is no pipe name.
    EXPECT_EQ(Platform::PipeSocketPath(m_Directory.Path() + "/", false, path), EINVAL);
    // Only the name can be shortened. The directory alone takes 201 bytes, more than an address
    // holds, so this fails instead.
    EXPECT_EQ(Platform::PipeSocketPath("/" + std::string(200, 'd') + "/pipe", false, path), ENAMETOOLONG);
}

TEST_F(PipeSocketTest, LiveNamesAreHeld)
{
    Platform::PipeListener first;
    ASSERT_EQ(first.Open("held", 0600), 0);
    Platform::PipeListener second;
    EXPECT_EQ(second.Open("held", 0600), EADDRINUSE);
    int connection = -1;
    // Nobody accepts the connection; the listening socket's queue is enough for connecting to
    // succeed.
    ASSERT_EQ(Platform::ConnectPipe("held", connection), 0);
    Platform::Credentials server;
    ASSERT_EQ(Platform::PeerCredentials(connection, server), 0);
    // Both ends are in this process, so the server's user must be our own.
    EXPECT_EQ(server.uid, ::geteuid());
    ::close(connection);
    first.Close();
    // ENOENT, not a refused connection: closing must remove the socket file too. The listener that
    // was turned away before can then open the name.
    EXPECT_EQ(Platform::ConnectPipe("held", connection), ENOENT);
    EXPECT_EQ(second.Open("held", 0600), 0);
}

} // namespace
