/*
 * Checks how mount table text becomes a list of mounts and how paths are translated over that
 * list. Parse turns the text into Mount entries; IsNetwork, Server and UniversalRoot judge one
 * entry, while Holding, UniversalName and LocalName search the list. The tests share a single
 * sample text and pick entries by index, so the order of its lines matters. Only the Read call
 * depends on the machine the tests run on.
 */
#include "src/VorskMountTable.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace VorskFile::MountTable;

// Adding or moving a line shifts the indexes the tests use. The lines carry none, one or two
// optional fields before the lone dash, so the type and source have no fixed column.
const char MOUNTINFO[] =
    "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
    "28 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
    "60 28 0:50 / /mnt/shared\\040docs rw,relatime shared:7 master:2 - cifs //FileSrv/Docs rw,vers=3.0\n"
    "61 28 0:51 / /mnt/home rw - nfs4 nas.example.org:/export/home rw\n"
    "62 28 0:52 /team /mnt/team rw - nfs [fd00::5]:/export rw\n"
    "63 28 0:53 / /mnt/ssh rw - fuse.sshfs alice@build:/srv/data rw\n"
    "64 28 0:54 / /mnt/home rw - tmpfs tmpfs rw\n"
    "65 28 0:55 / /mnt/cluster rw - ceph mon1,mon2:6789:/ rw\n"
    "garbage line\n"
    "66 28 0:56 / relative rw - ext4 /dev/x rw\n";

TEST(MountTable, ParsesFieldsEscapesAndOptionalFields)
{
    const std::vector<Mount> mounts = Parse(MOUNTINFO);
    // Ten lines give eight mounts: the garbage line and the one whose mount point is not absolute
    // are dropped.
    ASSERT_EQ(mounts.size(), 8u);
    EXPECT_EQ(mounts[2].mountPoint, "/mnt/shared docs");
    EXPECT_EQ(mounts[2].type, "cifs");
    EXPECT_EQ(mounts[2].source, "//FileSrv/Docs");
    EXPECT_EQ(mounts[4].root, "/team");
    EXPECT_EQ(Parse("1 2 0:1 / /a\\134b rw - ext4 x rw")[0].mountPoint, "/a\\b");
    EXPECT_TRUE(Parse("").empty());
    EXPECT_FALSE(Read().empty()) << "this process's own table";
}

TEST(MountTable, NetworkMountsTheirServersAndUniversalRoots)
{
    const std::vector<Mount> mounts = Parse(MOUNTINFO);
    struct Case {
        std::size_t index;
        bool network;
        const char* server;
        const char* universal;
    };
    // For entry 4 the mounted root /team is appended to the export path and the brackets go from
    // the address. Entry 5 loses the user name, and entry 7 keeps the first monitor only, without
    // a port.
    const Case cases[] = {
        {1, false, "", ""},
        {2, true, "FileSrv", "//FileSrv/Docs"},
        {3, true, "nas.example.org", "//nas.example.org/export/home"},
        {4, true, "fd00::5", "//fd00::5/export/team"},
        {5, true, "build", "//build/srv/data"},
        {6, false, "", ""},
        {7, true, "mon1", "//mon1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsNetwork(mounts[c.index]), c.network) << c.index;
        EXPECT_EQ(Server(mounts[c.index]), c.server) << c.index;
        EXPECT_EQ(UniversalRoot(mounts[c.index]), c.universal) << c.index;
    }
}

TEST(MountTable, TheHoldingMountIsTheLongestAndLatest)
{
    const std::vector<Mount> mounts = Parse(MOUNTINFO);
    EXPECT_EQ(Holding(mounts, "/etc/passwd")->mountPoint, "/");
    EXPECT_EQ(Holding(mounts, "/mnt/shared docs/a/b")->type, "cifs");
    EXPECT_EQ(Holding(mounts, "/mnt/shared docs")->type, "cifs");
    EXPECT_EQ(Holding(mounts, "/mnt/shared docsx")->type, "ext4") << "whole components only";
    EXPECT_EQ(Holding(mounts, "/mnt/home/u")->type, "tmpfs") << "a later mount covers an earlier one";
    EXPECT_EQ(Holding({}, "/x"), nullptr);

    EXPECT_EQ(UniversalName(mounts, "/mnt/shared docs/Reports/q1.doc"), "//FileSrv/Docs/Reports/q1.doc");
    EXPECT_EQ(UniversalName(mounts, "/mnt/shared docs"), "//FileSrv/Docs");
    EXPECT_EQ(UniversalName(mounts, "/mnt/team/x"), "//fd00::5/export/team/x");
    EXPECT_EQ(UniversalName(mounts, "/etc/passwd"), "");
    EXPECT_EQ(UniversalName(mounts, "/mnt/home/u"), "") << "covered by a local mount";
}

TEST(MountTable, NetworkNamesAreFoundBelowTheirMountPoints)
{
    const std::vector<Mount> mounts = Parse(MOUNTINFO);
    EXPECT_EQ(LocalName(mounts, "//filesrv/Docs/Reports/q1.doc"), "/mnt/shared docs/Reports/q1.doc");
    EXPECT_EQ(LocalName(mounts, "//FILESRV/Docs"), "/mnt/shared docs");
    EXPECT_EQ(LocalName(mounts, "//FileSrv/Docs/"), "/mnt/shared docs/");
    EXPECT_EQ(LocalName(mounts, "//FileSrv/Docsx/a"), "") << "whole components only";
    EXPECT_EQ(LocalName(mounts, "//FileSrv/docs/a"), "") << "the share as written";
    // No mount has the bare server as its universal root, unlike //mon1 below, whose source path
    // is just a slash.
    EXPECT_EQ(LocalName(mounts, "//FileSrv"), "");
    EXPECT_EQ(LocalName(mounts, "//other/Docs"), "");
    EXPECT_EQ(LocalName(mounts, "//mon1/any/thing"), "/mnt/cluster/any/thing");
    EXPECT_EQ(LocalName(mounts, "/mnt/x"), "");
}

} // namespace
