/*
 * Runs a function on a new POSIX thread and blocks until it ends, turning creation failures and
 * exceptions into an outcome.
 */
#include "platform/thread.h"

#include <pthread.h>

namespace platform {
namespace {

// Lives on the caller's stack; the join keeps it alive for as long as the thread uses it.
struct Job {
    std::string name;
    std::function<void()> work;
    ThreadOutcome outcome = ThreadOutcome::Failed;
};

void* run_job(void* arg) {
    auto* job = static_cast<Job*>(arg);
    ::pthread_setname_np(::pthread_self(), job->name.c_str());
    // An exception that left the thread's start function would end the process.
    try {
        job->work();
        job->outcome = ThreadOutcome::Finished;
    } catch (...) {
        job->outcome = ThreadOutcome::Failed;
    }
    return nullptr;
}

}  // namespace

ThreadOutcome run_on_thread_with_stack(const std::string& name, std::size_t stack_bytes, std::function<void()> work) {
    // Linux allows 16 bytes including the terminating zero and rejects longer names.
    Job job{name.substr(0, 15), std::move(work)};
    pthread_attr_t attr;
    if (::pthread_attr_init(&attr) != 0) return ThreadOutcome::NotCreated;
    pthread_t thread;
    bool created = ::pthread_attr_setstacksize(&attr, stack_bytes) == 0 &&
                   ::pthread_create(&thread, &attr, run_job, &job) == 0;
    ::pthread_attr_destroy(&attr);
    if (!created) return ThreadOutcome::NotCreated;
    ::pthread_join(thread, nullptr);
    return job.outcome;
}

}  // namespace platform
