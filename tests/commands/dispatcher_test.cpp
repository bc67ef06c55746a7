/*
 * Tests how a page's call becomes an answer: the command is looked up by name, its arguments are
 * decoded against the command's spec, and its handler runs on the thread its mode asks for. The
 * first tests use the program's own table and check whole error sentences, the next call
 * decode_args directly with made-up specs, and the last install a small table of probe handlers.
 * Those probes report through file-level globals, which the Modes fixture partly resets before
 * each test. A test that lets a handler reach the gate must set the gate first and keep its latch
 * alive until the handlers are through.
 */
#include "commands/dispatcher.h"

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "commands/command_table.h"
#include "shell/memory_shell.h"

namespace commands {
namespace {

using namespace std::chrono_literals;

json::Value parse(std::string_view text) { return json::read(text).value(); }

// A shell with the program's own command table installed (no permission
// check: these tests talk to the dispatcher directly).
struct ProgramTable : ::testing::Test {
    shell::MemoryShell shell;
    Dispatcher dispatcher{shell, command_table(), std::make_shared<Runtime>()};
    void SetUp() override { dispatcher.install(); }
    // The arguments are written as JSON text, and the result is taken without a check, so the text
    // has to be valid JSON. Leaving them out sends an empty object.
    shell::Reply call(const std::string& window, const std::string& command, std::string_view args = "{}") {
        return shell.call_and_wait(window, command, parse(args));
    }
};

// One call and the exact error text it must give. An empty window name makes the call come from no
// window.
struct FailureCase {
    std::string window;
    std::string command;
    std::string args;
    std::string sentence;
};

// The whole sentence is compared, blanks included, so "get_snapshot " with its trailing blank
// gives two blanks before "not found". For counts, 4294967296 is one past the largest 32-bit
// value, and 2.0 is refused although it is whole, because it is written as a fraction.
TEST_F(ProgramTable, AnswersEachDispatcherFailureWithItsSentence) {
    const std::vector<FailureCase> cases = {
        // Names match exactly: letter case and blanks make another name.
        {"manager", "Get_snapshot", "{}", "Command Get_snapshot not found"},
        {"manager", "get_snapshot ", "{}", "Command get_snapshot  not found"},
        {"manager", "", "{}", "Command  not found"},
        // Keys are camelCase; the snake_case spelling is a missing key.
        {"manager", "dismiss", R"({"instance_id":"0a1b2c3d"})", "command dismiss missing required key instanceId"},
        {"manager", "set_pet_scale", R"({"key":"l_cat"})", "command set_pet_scale missing required key scale"},
        {"manager", "summon", "{}", "command summon missing required key key"},
        // Wrong shapes name the key and the command.
        {"manager", "set_pet_scale", R"({"key":"l_cat","scale":"big"})",
         "invalid args `scale` for command `set_pet_scale`: expected a number, found a string"},
        {"manager", "game_level_up", R"({"key":"l_cat","count":-1})",
         "invalid args `count` for command `game_level_up`: expected a whole number from 0 to 4294967295, found the integer -1"},
        {"manager", "game_level_up", R"({"key":"l_cat","count":4294967296})",
         "invalid args `count` for command `game_level_up`: expected a whole number from 0 to 4294967295, found the integer 4294967296"},
        {"manager", "game_level_up", R"({"key":"l_cat","count":2.0})",
         "invalid args `count` for command `game_level_up`: expected a whole number from 0 to 4294967295, found a number with a fraction"},
        {"manager", "remove_many", R"({"keys":["l_a",3]})",
         "invalid args `keys` for command `remove_many`: item 1: expected a string, found the integer 3"},
        {"manager", "import_dialog", R"({"folder":null})",
         "invalid args `folder` for command `import_dialog`: expected a boolean, found null"},
        // The first input that fails answers; later ones are not looked at.
        {"manager", "game_battle", R"({"won":"yes"})", "command game_battle missing required key stage"},
        {"manager", "game_battle", R"({"stage":1,"won":"yes"})",
         "invalid args `won` for command `game_battle`: expected a boolean, found a string"},
        // A handler that needs the calling window cannot run without one.
        {"", "pet_walk", R"({"leg":{}})", "current webview is not a WebviewWindow"},
        // Required null is not absent: it is the wrong shape.
        {"manager", "open_link", R"({"url":null})",
         "invalid args `url` for command `open_link`: expected a string, found null"},
        // A handler's own sentence passes unchanged.
        {"pet-0a1b2c3d", "pet_walk", R"({"leg":[1,[0,0,0,0,0,0,0],0,1,60,8,false,12,null,100,0,1920,20,20,48,900]})", "pets walk in their own pages here"},
        // A page-made channel must be one of this page's channels.
        {"pet-0a1b2c3d", "pet_init", R"({"channel":{"__channel__":999}})",
         "invalid args `channel` for command `pet_init`: expected a message channel of this page, found an object"},
    };
    for (const auto& c : cases) {
        auto reply = call(c.window, c.command, c.args);
        EXPECT_FALSE(reply.ok) << c.command << " " << c.args;
        EXPECT_EQ(reply.error, c.sentence) << c.command << " " << c.args;
    }
}

// The dispatcher calls a row's handler unchecked.
TEST(ProgramTableRows, EveryServedCommandHasAHandler) {
    for (const CommandSpec& spec : served_commands()) EXPECT_NE(spec.handler, nullptr) << spec.name;
}

// The spec is made up here and decode_args is called directly, so no shell, table or handler takes
// part.
TEST(DecodeArgs, AbsentAndNullMeanNoneForOptionalArguments) {
    const CommandSpec spec{"probe", {{"x", ArgKind::Number}, {"w", ArgKind::OptNumber}, {"id", ArgKind::OptU32},
                                     {"hat", ArgKind::OptString}}};
    // The first text leaves the optional keys out and the second gives them as null; both must
    // decode to nullopt.
    for (std::string_view args : {R"({"x":1})", R"({"x":1,"w":null,"id":null,"hat":null})"}) {
        auto decoded = decode_args(spec, parse(args), nullptr, "manager");
        ASSERT_TRUE(decoded.ok()) << args;
        EXPECT_EQ(decoded->opt_number("w"), std::nullopt);
        EXPECT_EQ(decoded->opt_u32("id"), std::nullopt);
        EXPECT_EQ(decoded->opt_string("hat"), std::nullopt);
    }
    auto decoded = decode_args(spec, parse(R"({"x":3,"w":2.5,"id":7,"hat":"crown"})"), nullptr, "manager");
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(decoded->number("x"), 3.0);  // an integer is a number too
    EXPECT_EQ(decoded->opt_number("w"), 2.5);
    EXPECT_EQ(decoded->opt_u32("id"), 7u);
    EXPECT_EQ(decoded->opt_string("hat"), "crown");

    // Optional does not mean lenient: a value that is present with the wrong type fails instead of
    // counting as none.
    auto bad = decode_args(spec, parse(R"({"x":1,"id":"7"})"), nullptr, "manager");
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().message, "invalid args `id` for command `probe`: expected a whole number from 0 to 4294967295, found a string");
}

// With an array no key can be found. The optional w passes as absent, so the first failure is the
// required argument, which happens to be named "key"; hence the doubled word in the sentence.
TEST(DecodeArgs, ArgumentsThatAreNoObjectCountAsAllKeysAbsent) {
    const CommandSpec spec{"probe", {{"w", ArgKind::OptNumber}, {"key", ArgKind::String}}};
    auto decoded = decode_args(spec, parse("[1,2]"), nullptr, "manager");
    ASSERT_FALSE(decoded.ok());
    EXPECT_EQ(decoded.error().message, "command probe missing required key key");
}

TEST(DecodeArgs, UnsignedTakesTheFull64BitRange) {
    const CommandSpec spec{"probe", {{"stat", ArgKind::Unsigned}}};
    // This is 2 to the 64th minus 1. A double cannot hold it exactly, so the equality below also
    // shows that the number did not pass through one.
    auto decoded = decode_args(spec, parse(R"({"stat":18446744073709551615})"), nullptr, "manager");
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(decoded->unsigned64("stat"), 18446744073709551615ull);
}

// A Record argument brings its own decoder, here any_object. The decoder supplies only the words
// after the last colon, and decode_args puts the key and the command in front. On success the
// decoded value is fetched by its type.
TEST(DecodeArgs, RecordDecoderErrorsNameKeyAndCommand) {
    const CommandSpec spec{"probe", {{"action", ArgKind::Record, any_object}}};
    auto bad = decode_args(spec, parse(R"({"action":"feed"})"), nullptr, "card");
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().message, "invalid args `action` for command `probe`: expected an object, found string");
    auto good = decode_args(spec, parse(R"({"action":{"type":"feed"}})"), nullptr, "card");
    ASSERT_TRUE(good.ok());
    EXPECT_EQ(good->record<json::Value>("action")["type"], "feed");
}

// --- where handlers run ----------------------------------------------------

std::thread::id main_thread;
// Written by whichever thread runs a handler and read by the test, so it is atomic. It holds only
// the latest handler's thread.
std::atomic<std::thread::id> ran_on;
// Points at a latch on the running test's stack. It is set before the call, so that the worker
// finds it.
std::latch* gate = nullptr;
std::atomic<int> running{0};
std::atomic<int> most_running{0};

// Answers with the command's own name, so that the caller can tell that the right row ran.
Answer record_thread(CommandContext& context) {
    ran_on = std::this_thread::get_id();
    return json::Value(std::string(context.command));
}

// Holds its worker until the test opens the gate. It counts itself in before waiting, which lets a
// test see how many handlers are inside at once.
Answer wait_at_gate(CommandContext&) {
    int now = ++running;
    int seen = most_running.load();
    while (now > seen && !most_running.compare_exchange_weak(seen, now)) {
    }
    gate->wait();
    --running;
    // Recorded after the gate, so a main-thread command served in the meantime cannot be the last
    // to write here.
    ran_on = std::this_thread::get_id();
    return json::Value(true);
}

Answer throw_failure(CommandContext&) { throw std::runtime_error("disk on fire"); }

// on_task and on_job share one handler, so a difference between them comes from the mode and not
// from the work. The same holds for the two rows that throw.
const std::vector<CommandSpec> kModes = {
    {"on_main", {}, Mode::Main, Owner::Core, false, record_thread},
    {"on_task", {}, Mode::Task, Owner::Core, false, wait_at_gate},
    {"on_job", {{"n", ArgKind::U32}}, Mode::TaskJob, Owner::Core, false, wait_at_gate},
    {"throws_main", {}, Mode::Main, Owner::Core, false, throw_failure},
    {"throws_job", {}, Mode::TaskJob, Owner::Core, false, throw_failure},
};

struct Modes : ::testing::Test {
    shell::MemoryShell shell;
    Dispatcher dispatcher{shell, kModes, std::make_shared<Runtime>(2, 4)};
    void SetUp() override {
        dispatcher.install();
        // The memory shell runs main-thread work on the calling thread, so the test's own thread
        // is the main thread here.
        main_thread = std::this_thread::get_id();
        // The counters are globals and outlive a test, so each test starts them from zero.
        running = 0;
        most_running = 0;
    }
};

TEST_F(Modes, MainCommandsRunAndAnswerOnTheMainThreadBeforeReturning) {
    auto future = shell.call("manager", "on_main");
    // The memory shell runs main-thread work at once, so the answer is in.
    ASSERT_EQ(future.wait_for(0s), std::future_status::ready);
    auto reply = future.get();
    EXPECT_TRUE(reply.ok);
    EXPECT_EQ(reply.value, "on_main");
    EXPECT_EQ(ran_on.load(), main_thread);
}

TEST_F(Modes, ATaskNeverHoldsUpTheMainThread) {
    std::latch open(1);
    gate = &open;
    auto future = shell.call("manager", "on_task");
    // The call has been handed over; its handler now waits at the gate on a
    // worker while the main thread goes on serving other calls.
    auto other = shell.call("manager", "on_main");
    ASSERT_EQ(other.wait_for(0s), std::future_status::ready);
    // The timeout is the wanted result: the task is still held at the gate after the other call
    // was answered.
    EXPECT_EQ(future.wait_for(50ms), std::future_status::timeout);
    open.count_down();
    auto reply = future.get();
    EXPECT_TRUE(reply.ok);
    // on_main stored the main thread's id while the task was waiting. The task overwrote it before
    // its reply became ready, so after get() this reads the worker's id.
    EXPECT_NE(ran_on.load(), main_thread);
}

TEST_F(Modes, JobsRunOnTheBlockingPoolAndEachCallGetsItsOwnAnswer) {
    // Two jobs at once: both handlers must be inside at the same time, so
    // neither waits for the other and neither ties up the task workers.
    std::latch open(1);
    gate = &open;
    auto first = shell.call("manager", "on_job", parse(R"({"n":1})"));
    auto second = shell.call("manager", "on_job", parse(R"({"n":2})"));
    auto third = shell.call("manager", "on_task");  // a task still gets a worker
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (running.load() < 3 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    // The deadline turns a missing worker into a failed check instead of an endless wait. The
    // check must not end the test, because the gate still has to be opened for the handlers
    // waiting at it.
    EXPECT_EQ(running.load(), 3);
    open.count_down();
    EXPECT_TRUE(first.get().ok);
    EXPECT_TRUE(second.get().ok);
    EXPECT_TRUE(third.get().ok);
    EXPECT_NE(ran_on.load(), main_thread);
}

TEST_F(Modes, AsynchronousCommandsDecodeTheirArgumentsOffTheMainThread) {
    // No gate is set up, because decoding fails before the handler could reach one.
    auto reply = shell.call("manager", "on_job", parse(R"({"n":"one"})")).get();
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.error, "invalid args `n` for command `on_job`: expected a whole number from 0 to 4294967295, found a string");
}

// An exception on the main thread is answered with its bare text, while one from a job gets "The
// job failed: " in front. The final call shows that the dispatcher still serves after both.
TEST_F(Modes, AFailingHandlerIsAnsweredWithoutHarmingLaterCalls) {
    auto main_reply = shell.call_and_wait("manager", "throws_main");
    EXPECT_FALSE(main_reply.ok);
    EXPECT_EQ(main_reply.error, "disk on fire");
    auto job_reply = shell.call("manager", "throws_job").get();
    EXPECT_FALSE(job_reply.ok);
    EXPECT_EQ(job_reply.error, "The job failed: disk on fire");
    EXPECT_TRUE(shell.call_and_wait("manager", "on_main").ok);
}

TEST_F(Modes, CallsStillQueuedAtShutdownAreRejectedNotLost) {
    std::latch open(1);
    gate = &open;
    Runtime& runtime = dispatcher.runtime();
    std::vector<std::future<shell::Reply>> calls;
    for (int i = 0; i < 6; ++i) calls.push_back(shell.call("manager", "on_job", parse(R"({"n":1})")));
    // Gives some of the six jobs time to start and stop at the gate while others may still be
    // queued.
    std::this_thread::sleep_for(20ms);
    // The main thread is about to be busy in shutdown, so another thread has to open the gate. A
    // shutdown that waits for its running jobs could not return otherwise.
    std::thread release([&] {
        std::this_thread::sleep_for(20ms);
        open.count_down();
    });
    runtime.blocking.shutdown();
    runtime.tasks.shutdown();
    release.join();
    // How many jobs ran and how many were turned away depends on timing, so both outcomes pass; a
    // rejected call only has to give a reason.
    for (auto& call : calls) {
        auto reply = call.get();  // every call is answered one way or the other
        if (!reply.ok) {
            EXPECT_FALSE(reply.error.empty());
        }
    }
}

}  // namespace
}  // namespace commands
