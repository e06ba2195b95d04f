// The library's exception families and catalogue.

#include <VorskWindows/VorskNamedPipe.h>
#include <VorskWindows/VorskWindowsExceptions.h>
#include <VorskWindows/VorskWindowsMessageIds.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>

namespace VorskWindows {

// Checks which texts the exceptions carry and which catch clauses they reach. A text comes from
// the message catalogue with its arguments filled in, or from an error number, and is empty for
// the classes built here without one. The second test shows that Throw and Copy keep the concrete
// class, and that neither family's handler catches the other's exceptions.
TEST(WindowsExceptionsTest, CatalogueTexts)
{
    const NamedPipe::BrokenPipeException broken(
        VORSK_MESSAGE(WindowsMessages::MODULE, WindowsMessages::PIPE_DISCONNECTED));
    EXPECT_EQ(broken.WhatUtf8(), "The other end of the pipe has disconnected.");
    EXPECT_EQ(WindowsException(VORSK_MESSAGE(WindowsMessages::MODULE, WindowsMessages::REGISTRY_VALUE_MISSING,
                                             "HKLM\\Software", "Path"))
                  .WhatUtf8(),
              "The value \"Path\" does not exist in HKLM\\Software.");
    EXPECT_EQ(WindowsException(VORSK_MESSAGE(WindowsMessages::MODULE, WindowsMessages::SERVICE_UNINSTALL_ERROR, "x"))
                  .WhatUtf8(),
              "Service::Uninstall; x");
    try {
        VORSK_THROW_WINDOWS_ERROR(EPERM);
    } catch (const WindowsException& error) {
        EXPECT_EQ(error.WhatUtf8(), "Operation not permitted");
    }
    EXPECT_TRUE(WindowsInvalidDomainException().What().empty());
    EXPECT_TRUE(NamedPipe::MustClosePipeException().What().empty());
}

TEST(WindowsExceptionsTest, ThrowKeepsTheClassAndFamiliesStaySeparate)
{
    const NamedPipe::MustClosePipeException mustClose;
    // Called through the base reference on purpose: a plain throw of this object would copy only
    // its BaseException part.
    const Vorsk::BaseException& held = mustClose;
    EXPECT_THROW(held.Throw(), NamedPipe::MustClosePipeException);
    // Copy hands over a new object, which the unique_ptr deletes.
    const std::unique_ptr<Vorsk::BaseException> copy(held.Copy());
    EXPECT_NE(dynamic_cast<NamedPipe::MustClosePipeException*>(copy.get()), nullptr);

    bool caughtAsWindows = false;
    try {
        // The inner handler tries the wrong family. If it does not match, the exception goes on to
        // the outer one, which ends it so that the test can continue with the flag still false.
        try {
            throw NamedPipe::BrokenPipeException();
        } catch (const WindowsException&) {
            caughtAsWindows = true;
        }
    } catch (const NamedPipe::NamedPipeException&) {
    }
    EXPECT_FALSE(caughtAsWindows);
    bool caughtAsPipe = false;
    try {
        try {
            throw WindowsQueryGroupsException();
        } catch (const NamedPipe::NamedPipeException&) {
            caughtAsPipe = true;
        }
    } catch (const WindowsException&) {
    }
    EXPECT_FALSE(caughtAsPipe);
}

} // namespace VorskWindows
