/*
 * Checks where the program keeps its data, logs and runtime files, and where it finds its
 * resources. The environment and the folder for temporary files are passed in, so a test steers
 * the whole lookup without changing the process. Data and log paths are only computed, while the
 * runtime folder is really created, which is why its tests look at modes and links on disk.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/folders.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

platform::Getenv fake_env(std::map<std::string, std::string> vars) {
    // Holds its own copy of the map; an absent name gives nullopt, a variable set to "" gives an
    // empty string.
    return [vars](const char* name) -> std::optional<std::string> {
        auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
}

mode_t mode_of(const fs::path& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    // Keeps the permission bits alone. They come from lstat, so a link would show its own mode and
    // not its target's.
    return st.st_mode & 0777;
}

TEST(Folders, FollowTheXdgVariablesWithHomeDefaults) {
    TempDir tmp;
    const std::string id = "com.brackenwolde.purrlocke";
    // data and local are the base folders before the id is added. With only HOME=/home/u, data
    // ends as /home/u/.local/share/<id> and logs as /home/u/.local/state/<id>/logs.
    struct Case {
        const char* name;
        std::map<std::string, std::string> env;
        fs::path data, local;
    };
    const Case cases[] = {
        {"both set", {{"HOME", "/home/u"}, {"XDG_DATA_HOME", "/x/data"}, {"XDG_STATE_HOME", "/x/state"}},
         "/x/data", "/x/state"},
        {"unset", {{"HOME", "/home/u"}}, "/home/u/.local/share", "/home/u/.local/state"},
        {"empty", {{"HOME", "/home/u"}, {"XDG_DATA_HOME", ""}, {"XDG_STATE_HOME", ""}},
         "/home/u/.local/share", "/home/u/.local/state"},
        {"relative ignored", {{"HOME", "/home/u"}, {"XDG_DATA_HOME", "rel"}, {"XDG_STATE_HOME", "./s"}},
         "/home/u/.local/share", "/home/u/.local/state"},
        {"no home needed", {{"XDG_DATA_HOME", "/d"}, {"XDG_STATE_HOME", "/s"}}, "/d", "/s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // No case sets XDG_RUNTIME_DIR, so the runtime folder lands in the temporary folder given
        // last.
        auto f = platform::resolve_folders({id, fake_env(c.env), "/opt/x/bin/purrlocke", tmp.path()});
        ASSERT_TRUE(f.ok()) << f.error().message;
        EXPECT_EQ(f->data, c.data / id);
        EXPECT_EQ(f->local_data, c.local / id);
        EXPECT_EQ(f->logs, c.local / id / "logs");
        EXPECT_FALSE(fs::exists(f->data)) << "only the runtime folder is created";
    }
}

TEST(Folders, RuntimeFolderIsPrivate) {
    TempDir tmp;
    const std::string id = "com.brackenwolde.purrlocke";
    const fs::path own = tmp.path() / "run-own";
    const fs::path open = tmp.path() / "run-open";
    // The modes are set by chmod afterwards, because create_directories leaves them to the umask.
    fs::create_directories(own);
    fs::create_directories(open);
    ::chmod(own.c_str(), 0700);
    ::chmod(open.c_str(), 0755);
    // The user's number in the name keeps users who share one temporary folder apart.
    const fs::path fallback = tmp.path() / (id + "-" + std::to_string(::getuid()));

    auto resolve = [&](std::map<std::string, std::string> env) {
        // HOME is the same throughout, so the calls differ in the runtime base alone.
        env["HOME"] = "/home/u";
        return platform::resolve_folders({id, fake_env(env), "/opt/x/bin/purrlocke", tmp.path()});
    };

    auto with_own = resolve({{"XDG_RUNTIME_DIR", own.string()}});
    ASSERT_TRUE(with_own.ok());
    EXPECT_EQ(with_own->runtime, own / id);
    EXPECT_EQ(mode_of(own / id), 0700u);

    // A runtime base others can read is not trusted: the private fallback is used.
    auto with_open = resolve({{"XDG_RUNTIME_DIR", open.string()}});
    ASSERT_TRUE(with_open.ok());
    EXPECT_EQ(with_open->runtime, fallback);
    EXPECT_EQ(mode_of(fallback), 0700u);

    // Our own fallback left open is closed again.
    ::chmod(fallback.c_str(), 0755);
    // Without XDG_RUNTIME_DIR the existing fallback is used again, and its mode must be put right,
    // not just accepted.
    ASSERT_TRUE(resolve({}).ok());
    EXPECT_EQ(mode_of(fallback), 0700u);

    // A link planted at the fallback is refused.
    fs::remove(fallback);
    // The link leads to a folder that is the user's own and has mode 0700, so a check that
    // followed links would accept it. Refusal shows that the link itself is looked at.
    fs::create_directory_symlink(own, fallback);
    auto planted = resolve({});
    ASSERT_FALSE(planted.ok());
    EXPECT_NE(planted.error().message.find("is not a folder"), std::string::npos);
}

// Two layouts are tried: a build tree, with the program in src/lib and resources at the top beside
// CMakeCache.txt, and an installed prefix, with bin next to share. The program file is never
// created, so its path alone has to be enough.
TEST(Folders, ResourcesAreFoundBesideTheExecutable) {
    TempDir tmp;
    const fs::path build = tmp.path() / "build";
    fs::create_directories(build / "src" / "lib");
    fs::create_directories(build / "resources" / "starters");
    std::ofstream(build / "CMakeCache.txt") << "";
    EXPECT_EQ(platform::find_resources(build / "src" / "lib" / "purrlocke"), build / "resources");

    const fs::path prefix = tmp.path() / "usr";
    fs::create_directories(prefix / "bin");
    fs::create_directories(prefix / "share" / "purrlocke");
    EXPECT_EQ(platform::find_resources(prefix / "bin" / "purrlocke"), prefix / "share" / "purrlocke");
}

}  // namespace
