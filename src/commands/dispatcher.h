// The one command dispatcher: finds a call's command by name, decodes the
// arguments it declares, runs its handler where the command says (main
// thread, task pool, or task + blocking job) and answers the call once.
#pragma once

#include <optional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/thread_pool.h"
#include "commands/command.h"
#include "shell/shell.h"

namespace commands {

// The worker pools behind asynchronous commands.
struct Runtime {
    Runtime(std::size_t task_workers = 2, std::size_t blocking_workers = 8)
        : tasks("async-worker", task_workers), blocking("blocking", blocking_workers) {}
    base::ThreadPool tasks;     // short asynchronous handlers; never block here
    base::ThreadPool blocking;  // slow work: file system, network, dialogs
};

// The sentences of the dispatcher's own failures.
std::string not_found_sentence(std::string_view command);
std::string missing_key_sentence(std::string_view command, std::string_view key);
std::string invalid_args_sentence(std::string_view command, std::string_view key, std::string_view why);
std::string no_window_sentence();

// Decodes the declared arguments of `spec` from `args` (an object; anything
// else counts as an object without keys). The first failure is the answer.
base::Result<Args> decode_args(const CommandSpec& spec, const json::Value& args, shell::Shell* shell,
                               const std::string& window);

class Dispatcher {
public:
    // `table` must outlive the dispatcher.
    Dispatcher(shell::Shell& shell, std::span<const CommandSpec> table, std::shared_ptr<Runtime> runtime);

    // Serves one call that passed the permission check; called by the shell
    // on the main thread. Returns false (after answering "Command {} not
    // found") when the name is no command.
    bool handle_invoke(shell::Invocation call);

    // Installs handle_invoke as the shell's command handler.
    void install();

    const CommandSpec* find(std::string_view name) const;
    Runtime& runtime() { return *runtime_; }

private:
    // Rejects a call that needs a window and has none, whose arguments do
    // not decode, or whose command has no handler; else its arguments.
    std::optional<Args> admit(const CommandSpec& spec, shell::Invocation& call);
    void run(const CommandSpec& spec, shell::Invocation& call);
    void run_job(const CommandSpec& spec, shell::Invocation call);

    shell::Shell& shell_;
    std::unordered_map<std::string_view, const CommandSpec*> by_name_;
    std::shared_ptr<Runtime> runtime_;
};

}  // namespace commands
