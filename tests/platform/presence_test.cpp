/*
 * Checks two signs of whether someone is at the computer or in a call: a capture stream running in
 * an ALSA status tree, and the idle time from the display. SoundTree builds the status files in a
 * temporary directory, and microphone_in_use is pointed at that directory. The idle clock is given
 * a display that doesn't exist, so its failure path is what runs.
 */
#include "platform/presence.h"

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace platform {
namespace {

// An asound tree: card*/pcm*/sub*/status files.
struct SoundTree {
    testing_support::TempDir dir;
    // The text is written exactly as given, so a case supplies its own line ends.
    void status(const std::string& path, const std::string& text) {
        auto folder = dir.path() / path;
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "status") << text;
    }
};

TEST(Microphone, RunningCaptureSubstreamMeansInUse) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> streams;
        bool want;
    } cases[] = {
        {"empty tree", {}, false},
        {"closed capture", {{"card0/pcm0c/sub0", "closed\n"}}, false},
        {"prepared capture", {{"card0/pcm0c/sub0", "state: PREPARED\nowner_pid   : 12\n"}}, false},
        {"running playback only", {{"card0/pcm0p/sub0", "state: RUNNING\n"}}, false},
        {"running capture", {{"card0/pcm0p/sub0", "closed\n"}, {"card1/pcm2c/sub1", "state: RUNNING\nowner_pid   : 9\n"}}, true},
        {"not a card folder", {{"cards/pcm0c/sub0", "state: RUNNING\n"}}, false},
    };
    for (const Case& c : cases) {
        SoundTree tree;
        for (const auto& [path, text] : c.streams) tree.status(path, text);
        EXPECT_EQ(microphone_in_use(tree.dir.path()), c.want) << c.name;
    }
    EXPECT_FALSE(microphone_in_use("/nonexistent/asound"));
}

TEST(IdleClock, NoDisplayMeansUnknown) {
    IdleClock clock(":987", IdleClock::Session::Skip);  // no server there
    EXPECT_FALSE(clock.idle_seconds().has_value());
    // Asking again covers the state left by the first failed attempt, which must give the same
    // empty answer.
    EXPECT_FALSE(clock.idle_seconds().has_value());
}

}  // namespace
}  // namespace platform
