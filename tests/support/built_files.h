// The programs and plug-ins a test program runs by file name (zelvo_test_runs lists them in
// ZELVO_TEST_RUNS): a test that needs them fails naming the first one missing, instead of passing
// without having run.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

#ifndef ZELVO_TEST_RUNS
#error "the test's CMake entry names what it runs with zelvo_test_runs"
#endif

namespace testsupport {

inline ::testing::AssertionResult BuiltFilesPresent()
{
    for (const char* file : {ZELVO_TEST_RUNS}) {
        std::error_code error;
        if (!std::filesystem::is_regular_file(file, error))
            return ::testing::AssertionFailure() << file << " is missing: it is built with this test's target";
    }
    return ::testing::AssertionSuccess();
}

}  // namespace testsupport
