/*
 * Checks that the first claim on a directory becomes the primary instance and that later claims
 * hand their launch over to it. Most tests follow one path: become_primary takes the claim, serve
 * starts delivering launches to an Inbox from the server's thread, and another claim on the same
 * directory sends one. Two tests fork so that the sender is a separate process, one of them under
 * another user id. The last test checks the message format alone, without a server.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/single_instance.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using platform::HandedOver;
using platform::InstanceServer;
using platform::Launch;
using platform::SingleInstance;
using testing_support::TempDir;

// Collects the launches a server receives.
struct Inbox {
    // Guards launches, which the server's thread appends to while the test thread waits.
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<Launch> launches;

    void add(Launch l) {
        std::lock_guard lock(mutex);
        launches.push_back(std::move(l));
        cv.notify_all();
    }
    // Waits for n launches in total since the inbox was made, not n more. The condition is tested
    // before sleeping, so launches that came earlier count. Returns false after 20 seconds without
    // enough of them.
    bool wait_for(std::size_t n) {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, std::chrono::seconds(20), [&] { return launches.size() >= n; });
    }
};

// Returns null both when the claim fails and when another instance already holds the directory.
// Only the first is recorded as a failure here, so callers check the pointer.
std::unique_ptr<InstanceServer> become_primary(const fs::path& dir) {
    auto outcome = SingleInstance::claim(dir, {});
    if (!outcome.ok()) ADD_FAILURE() << outcome.error().message;
    // The error check comes first because the outcome holds no value to look at after a failure.
    if (!outcome.ok() || !std::holds_alternative<std::unique_ptr<InstanceServer>>(*outcome)) return nullptr;
    return std::move(std::get<std::unique_ptr<InstanceServer>>(*outcome));
}

TEST(SingleInstance, SecondLaunchInAnotherProcessHandsOverAndExitsZero) {
    TempDir dir;
    Inbox inbox;  // outlives the server, whose thread fills it
    auto server = become_primary(dir.path());
    ASSERT_TRUE(server);
    server->serve([&](Launch l) { inbox.add(std::move(l)); });

    // Arguments that are easy to damage on the way: a leading "--", a space inside a path, bytes
    // outside ASCII and an empty last argument. The working directory travels with them.
    const Launch second{{"--", "settings", "/tmp/a pet.zip", std::string("caf\xc3\xa9\xff", 5), ""}, "/home/u/Pictures"};
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child leaves through _exit in the next statement, so it doesn't run the destructors
        // of the server and directory it inherited from the parent.
        auto outcome = SingleInstance::claim(dir.path(), second);
        ::_exit(outcome.ok() && std::holds_alternative<HandedOver>(*outcome) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // An exit code means something only if the child ended normally, not by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ASSERT_TRUE(inbox.wait_for(1));
    EXPECT_EQ(inbox.launches[0], second);
}

TEST(SingleInstance, LaunchesArriveInOrderAndTheLockIsFreedOnStop) {
    TempDir dir;
    Inbox inbox;  // outlives the server, whose thread fills it
    auto server = become_primary(dir.path());
    ASSERT_TRUE(server);
    server->serve([&](Launch l) { inbox.add(std::move(l)); });
    // These claims come from the process that already holds the lock, and must still be handed
    // over rather than made primary.
    for (int i = 0; i < 3; ++i) {
        auto outcome = SingleInstance::claim(dir.path(), {{std::to_string(i)}, "/"});
        ASSERT_TRUE(outcome.ok());
        EXPECT_TRUE(std::holds_alternative<HandedOver>(*outcome));
    }
    ASSERT_TRUE(inbox.wait_for(3));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(inbox.launches[std::size_t(i)].args, std::vector<std::string>{std::to_string(i)});

    // Destroying the server has to free the claim. If it stayed held, the next become_primary
    // would return null.
    server.reset();
    EXPECT_TRUE(become_primary(dir.path()));
}

TEST(SingleInstance, SocketLeftByADeadInstanceIsReplaced) {
    TempDir dir;
    {
        // A crashed instance leaves its socket file behind but no lock.
        std::FILE* f = std::fopen((dir.path() / "instance.sock").c_str(), "w");
        std::fclose(f);
    }
    Inbox inbox;  // outlives the server, whose thread fills it
    auto server = become_primary(dir.path());
    ASSERT_TRUE(server);
    server->serve([&](Launch l) { inbox.add(std::move(l)); });
    auto outcome = SingleInstance::claim(dir.path(), {{"x"}, "/"});
    ASSERT_TRUE(outcome.ok());
    EXPECT_TRUE(std::holds_alternative<HandedOver>(*outcome));
    EXPECT_TRUE(inbox.wait_for(1));
}

TEST(SingleInstance, LaunchWaitsForAnInstanceStillStarting) {
    TempDir dir;
    Inbox inbox;  // outlives the server, whose thread fills it
    auto server = become_primary(dir.path());
    ASSERT_TRUE(server);
    // The claim is held from the start, but nothing serves it for 300 ms. The launch below begins
    // in that gap and must wait instead of giving up.
    std::thread late([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        server->serve([&](Launch l) { inbox.add(std::move(l)); });
    });
    auto outcome = SingleInstance::claim(dir.path(), {{"early"}, "/"});
    // Joined before the assertions because a failed ASSERT returns from the test, and destroying a
    // thread that is still joinable ends the whole program.
    late.join();
    ASSERT_TRUE(outcome.ok()) << outcome.error().message;
    EXPECT_TRUE(std::holds_alternative<HandedOver>(*outcome));
    ASSERT_TRUE(inbox.wait_for(1));
}

TEST(SingleInstance, LaunchFromAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    TempDir dir;
    Inbox inbox;  // outlives the server, whose thread fills it
    auto server = become_primary(dir.path());
    ASSERT_TRUE(server);
    server->serve([&](Launch l) { inbox.add(std::move(l)); });
    // Open the way so that only the peer check stands between them.
    ::chmod(dir.path().c_str(), 0755);
    ::chmod((dir.path() / "instance.sock").c_str(), 0777);

    // Everything the child needs is prepared before the fork: the server
    // thread may hold the allocator's lock at that moment, so the child must
    // not allocate.
    const std::string socket_path = (dir.path() / "instance.sock").string();
    const std::string msg = platform::encode_launch({{"intruder"}, "/"});
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group is changed first, since after setuid the process no longer has the right to do
        // it. Codes 3 and 4 tell a failed setup apart from a launch that was wrongly accepted,
        // which gives 1.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // The address was zeroed and the last byte is left alone, so the path stays terminated.
        std::strncpy(addr.sun_path, socket_path.c_str(), sizeof addr.sun_path - 1);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ::_exit(4);
        // The server may hang up before the message is out; that refuses it too.
        if (::send(fd, msg.data(), msg.size(), MSG_NOSIGNAL) != ssize_t(msg.size())) ::_exit(0);
        ::shutdown(fd, SHUT_WR);
        // Closing the sending side marks the end of the message, and the child then waits for one
        // byte of acknowledgement. End of stream or an error means the launch was refused.
        char ack = 0;
        ::_exit(::recv(fd, &ack, 1, 0) == 1 ? 1 : 0);  // 0: no acknowledgement
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // A launch from our own user still goes through afterwards, and is the only one.
    auto outcome = SingleInstance::claim(dir.path(), {{"mine"}, "/"});
    ASSERT_TRUE(outcome.ok());
    ASSERT_TRUE(inbox.wait_for(1));
    // The refused launch was sent first, so had it been accepted, it would appear here beside
    // "mine".
    ASSERT_EQ(inbox.launches.size(), 1u);
    EXPECT_EQ(inbox.launches[0].args, std::vector<std::string>{"mine"});
}

TEST(LaunchMessage, DecodingRefusesDamage) {
    const std::string good = platform::encode_launch({{"a", "bb"}, "/w"});
    // Shows that the undamaged message decodes, so the refusals below come from the damage done to
    // it.
    ASSERT_TRUE(platform::decode_launch(good).ok());
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Changed in a copy, so the length stays right and the count alone is wrong.
    std::string huge_count = good;
    huge_count[18] = '\xff', huge_count[19] = '\xff';
    // Each case except the empty one starts from the good message and spoils one thing. The cut
    // and the trailing byte miss the right length by one in either direction, and the last case
    // exceeds kMaxLaunchBytes by the length of the good message.
    const Case cases[] = {
        {"empty", ""},
        {"wrong magic", "X" + good.substr(1)},
        {"cut short", good.substr(0, good.size() - 1)},
        {"trailing bytes", good + "z"},
        {"count beyond bound", huge_count},
        {"too large", good + std::string(platform::kMaxLaunchBytes, 'x')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(platform::decode_launch(c.bytes).ok());
    }
}

}  // namespace
