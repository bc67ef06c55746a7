/*
 * Checks that run_on_thread_with_stack runs a callable on a thread with the requested stack size
 * and name, and reports a throwing callable and a failed thread start as different outcomes.
 */
#include <gtest/gtest.h>

#include <pthread.h>
#include <stdexcept>

#include "platform/thread.h"

namespace {

TEST(StackThread, RunsTheWorkOnANamedThreadWithThatStack) {
    std::size_t stack = 0;
    char name[16] = {};
    auto outcome = platform::run_on_thread_with_stack("build-context-thread", 8u << 20, [&] {
        pthread_attr_t attr;
        ::pthread_getattr_np(::pthread_self(), &attr);
        ::pthread_attr_getstacksize(&attr, &stack);
        ::pthread_attr_destroy(&attr);
        ::pthread_getname_np(::pthread_self(), name, sizeof name);
    });
    EXPECT_EQ(outcome, platform::ThreadOutcome::Finished);
    EXPECT_EQ(stack, 8u << 20);
    // Linux keeps 15 characters plus a terminator, so the 20-character name arrives cut to
    // "build-context-t".
    EXPECT_STREQ(name, "build-context-t");
}

TEST(StackThread, ReportsFailures) {
    EXPECT_EQ(platform::run_on_thread_with_stack("t", 1 << 20, [] { throw std::runtime_error("x"); }),
              platform::ThreadOutcome::Failed);
    // No address space can hold a stack of 2^62 bytes, so the thread can't start.
    EXPECT_EQ(platform::run_on_thread_with_stack("t", std::size_t(1) << 62, [] {}),
              platform::ThreadOutcome::NotCreated);
}

}  // namespace
