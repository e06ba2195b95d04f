#pragma once
// Helpers shared by the component library's tests.

#include <Pavex/PavexContracts.h>

#include <gtest/gtest.h>

#include <string>

namespace PavexTesting {

// Every test of the library runs with the throwing contract handler, so a
// failed contract is an exception whose text the test can read.
class ThrowingContracts : public ::testing::Test {
protected:
    ThrowingContracts() : m_Scope(&Pavex::ThrowingContractHandler) {}

private:
    Pavex::ContractHandlerScope m_Scope;
};

// The message of the exception `statement` throws, of type E; a failure when
// it throws nothing or something else.
#define PAVEX_EXPECT_THROW_TEXT(statement, E, text)                                                                    \
    do {                                                                                                               \
        try {                                                                                                          \
            statement;                                                                                                 \
            ADD_FAILURE() << "no " #E " from " #statement;                                                             \
        } catch (const E& e) {                                                                                         \
            EXPECT_EQ(std::string(e.what()), std::string(text));                                                       \
        }                                                                                                              \
    } while (false)

} // namespace PavexTesting
