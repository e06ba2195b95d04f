// The main of every test program: GoogleTest's own, plus a listener that
// gives the text of a library exception escaping a test. GoogleTest names
// an exception not derived from std::exception only "Unknown C++
// exception"; it reports that failure from within its catch handler, so
// the listener can still rethrow the exception and print its class and text.

#include <VorskBase/VorskException.h>

#include <gtest/gtest.h>

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>

namespace {

std::string VorskTestMainClassName(const std::type_info& type)
{
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                           &std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

class BaseExceptionPrinter : public testing::EmptyTestEventListener {
public:
    void OnTestPartResult(const testing::TestPartResult& result) override
    {
        if (!result.failed() || std::string_view(result.message()).find("Unknown C++ exception") == std::string_view::npos)
            return;
        const std::exception_ptr escaped = std::current_exception();
        if (!escaped)
            return;
        try {
            std::rethrow_exception(escaped);
        } catch (const Vorsk::BaseException& e) {
            std::printf("The exception: %s: %s\n", VorskTestMainClassName(typeid(e)).c_str(), e.WhatUtf8().c_str());
            std::fflush(stdout);
        } catch (...) {
        }
    }
};

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new BaseExceptionPrinter);
    return RUN_ALL_TESTS();
}
