/*
 * Checks how a waiting update replaces the running program, and how the kind of copy on disk
 * decides whether it may. The fixture writes a signed package file and sets it as pending
 * directly, so the install steps run without a download. Installs then go through the shell, which
 * holds the same Updates and UpdateEnvironment objects as the test, and the results are read from
 * the program file, the pending update, the manager's events and a log of callbacks. The last test
 * leaves the fixture aside and feeds made-up surroundings to detect_bundle.
 */
#include "update/install.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "commands/update/update_commands.h"
#include "shell/memory_shell.h"
#include "update/bundle.h"
#include "update/fixture.h"
#include "update/update.h"

namespace update {
namespace {

namespace fs = std::filesystem;

// The callbacks in env capture this fixture, so they may only run while it is alive. Tests change
// env and updates after SetUp, and the installer sees it because the shell was given the same
// shared objects.
struct InstallTest : ::testing::Test {
    std::unique_ptr<shell::MemoryShell> shell = shell::MemoryShell::with_temp_folders();
    std::shared_ptr<Updates> updates = std::make_shared<Updates>();
    std::shared_ptr<UpdateEnvironment> env = std::make_shared<UpdateEnvironment>();
    testing::Keys keys = testing::make_keys();
    std::vector<std::string> log;  // what the environment was asked, in order
    fs::path program;

    void SetUp() override {
        const fs::path bin = shell->folders().local_data / "bin";
        fs::create_directories(bin);
        program = bin / "purrlocke";
        // Created without an execute bit, as ofstream does, so a later check of that bit shows the
        // installer's own work.
        std::ofstream(program) << "old program";
        // The running version is 0.1.0, below the 0.2.0 that the tests put in waiting, and the
        // public key belongs to keys.secret.
        env->config = {{"https://updates.test/latest.json"}, keys.public_key, true, "0.1.0", {"linux-x86_64"}};
        env->bundle = {BundleType::Unknown, program};
        // Logging the newest manager event inside the callback ties the two orders together: the
        // entry shows which status was out when the save ran. back() needs at least one manager
        // event recorded by then.
        env->save_instances = [this] {
            // The manager has been told before the pets are saved.
            log.push_back("save after " + json::write_compact(shell->events_for("manager").back().payload));
        };
        env->restart = [this] { log.push_back("restart"); };
        shell->manage<Updates>(updates);
        shell->manage<UpdateEnvironment>(env);
        open_manager();
    }
    // Returns void because ASSERT_TRUE leaves the function with a bare return. A failure here ends
    // this helper, not its caller.
    void open_manager() {
        shell::WindowOptions manager;
        manager.label = "manager";
        ASSERT_TRUE(shell->create_window(manager).ok());
    }

    // A downloaded update for `version`, signed with `secret`.
    void wait_with(const std::string& version, const std::string& package, const std::string& secret,
                   std::optional<std::string> notes = std::nullopt) {
        const fs::path file = shell->folders().local_data / "update" / ("Purrlocke-" + version + ".update");
        fs::create_directories(file.parent_path());
        // An earlier round of a test may have left a folder under this very name, which ofstream
        // could not open. remove_all clears a file or a folder and accepts that there is nothing.
        fs::remove_all(file);
        std::ofstream(file, std::ios::binary) << package;
        UpdateDetails details{.version = version, .notes = notes};
        // The version is signed along with the bytes, so a signature made for one version does not
        // fit the same package under another.
        details.signature = sign_package(secret, version, package);
        // Set without any check of the signature, which lets a test put a wrongly signed package
        // in waiting and leave its discovery to the installer.
        updates->pending = PendingUpdate{details, file};
    }
};

TEST_F(InstallTest, ReplacesTheProgramAndRestarts) {
    wait_with("0.2.0", "new program", keys.secret);
    // Copied first, because a successful install empties updates->pending.
    const fs::path file = updates->pending->package_path;
    ASSERT_TRUE(install_waiting_update(*shell).ok());

    EXPECT_EQ(testing_support::read_all(program), "new program");
    // Adding the execute bit changes nothing only if it is already there: 0755 stays 0755, while
    // 0644 would become 0744 and fail the comparison.
    EXPECT_TRUE(fs::status(program).permissions() == (fs::status(program).permissions() | fs::perms::owner_exec));
    EXPECT_FALSE(fs::exists(file));
    // One comparison fixes the whole order: the installing status goes out, then the pets are
    // saved, then the program restarts.
    EXPECT_EQ(log, (std::vector<std::string>{R"(save after {"state":"installing","version":"0.2.0"})", "restart"}));
    EXPECT_FALSE(updates->pending);
    // Nothing but the program is left in its folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(program.parent_path()), fs::directory_iterator()), 1);
}

// With nothing pending the call must fail before it has any effect: no installing status that
// would need taking back, no save and no restart.
TEST_F(InstallTest, NothingWaiting) {
    auto result = install_waiting_update(*shell);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, "No update is waiting.");
    EXPECT_TRUE(shell->events().empty());
    EXPECT_TRUE(log.empty());
}

// Each case breaks the install at a different point, yet all must end alike: an error sentence,
// the same version pending again, the manager told it is ready, and the old program untouched.
TEST_F(InstallTest, FailuresPutTheUpdateBackAsReady) {
    const auto stranger = testing::make_keys();
    struct Case {
        const char* name;
        std::function<void()> arrange;
        // Only a prefix, since some sentences end in a system error text that the case does not
        // spell out.
        std::string sentence;  // a prefix
    };
    // Order matters here. The last case points env->bundle.program elsewhere and does not set it
    // back, so a case added after it would inherit the missing folder.
    const Case cases[] = {
        {"package deleted",
         [&] {
             wait_with("0.2.0", "new program", keys.secret, "Hats.");
             fs::remove(updates->pending->package_path);
         },
         "Purrlocke couldn't read the update: No such file or directory"},
        {"package is a folder",
         [&] {
             wait_with("0.2.0", "new program", keys.secret, "Hats.");
             // The file has to go first, because create_directories cannot make a folder where a
             // regular file stands.
             fs::remove(updates->pending->package_path);
             fs::create_directories(updates->pending->package_path);
         },
         "Purrlocke couldn't read the update: "},
        {"signed by another key", [&] { wait_with("0.2.0", "new program", stranger.secret, "Hats."); },
         "The update didn't match Purrlocke's signature, so it wasn't used."},
        {"program folder gone",
         [&] {
             wait_with("0.2.0", "new program", keys.secret, "Hats.");
             // The folder is never created, so the package passes its checks and the failure comes
             // from replacing the program. The fixture's own program path still names the real old
             // file.
             env->bundle.program = shell->folders().local_data / "nowhere" / "purrlocke";
         },
         "The update didn't work: "},
    };
    for (const Case& c : cases) {
        // The event count below is per case, so the records of the case before must be gone.
        shell->clear_records();
        log.clear();
        c.arrange();
        auto result = install_waiting_update(*shell);
        ASSERT_FALSE(result.ok()) << c.name;
        // rfind with position 0 can match only at the start, which makes this a test for a prefix.
        EXPECT_EQ(result.error().message.rfind(c.sentence, 0), 0u) << c.name << ": " << result.error().message;
        EXPECT_EQ(pending_update_version(*updates), "0.2.0") << c.name;
        auto events = shell->events_for("manager");
        // Two events mean one status on the way in and one on the way back. The second must carry
        // the notes again, so they have to survive the failed attempt.
        ASSERT_EQ(events.size(), 2u) << c.name;
        EXPECT_EQ(json::write_compact(events[1].payload), R"({"state":"ready","version":"0.2.0","notes":"Hats."})");
        // Only a restart is ruled out; a save may well have been logged before the failure.
        EXPECT_EQ(std::find(log.begin(), log.end(), "restart"), log.end()) << c.name;
        EXPECT_EQ(testing_support::read_all(program), "old program") << c.name;
    }
}

// The pending update must be claimed by one caller in a single step. If both could see it, the
// program would be replaced and restarted twice.
TEST_F(InstallTest, TwoRequestsAtOnceInstallOnce) {
    wait_with("0.2.0", "new program", keys.secret);
    // Atomic because either thread may run the callback. The fixture's log is a plain vector, so
    // both callbacks that write to it are replaced here.
    std::atomic<int> restarts{0};
    env->restart = [&] { ++restarts; };
    // The pause holds the first install open long enough for the second request to arrive in the
    // middle of it. Should the threads happen to run one after the other, the expected result is
    // the same.
    env->save_instances = [] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); };
    base::Status a, b;
    std::thread first([&] { a = install_waiting_update(*shell); });
    std::thread second([&] { b = install_waiting_update(*shell); });
    // Each thread writes its own status, and both are read only after the joins.
    first.join();
    second.join();
    // Exactly one may succeed: two successes or two failures would compare equal.
    EXPECT_NE(a.ok(), b.ok());
    EXPECT_EQ((a.ok() ? b : a).error().message, "No update is waiting.");
    EXPECT_EQ(restarts.load(), 1);
}

// The command must pass the installer's sentence on unchanged, as its caller gets nothing else to
// show.
TEST_F(InstallTest, CommandAnswersTheSentence) {
    commands::CommandContext context{*shell, "update_install", "manager", {}};
    auto answer = commands::update_cmd::update_install(context);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error().message, "No update is waiting.");
}

TEST_F(InstallTest, TrayRoadWarnsWithoutAManagerWindow) {
    // Undoes the window that SetUp opened, so the report has no manager to go to.
    shell->close_window("manager");
    install_update_and_report(*shell);
    // No manager window: the warning goes out as a notification (none is
    // registered here), never as an event to a missing window.
    EXPECT_TRUE(shell->events_for("manager").empty());
}

TEST_F(InstallTest, TrayRoadWarnsTheOpenManager) {
    install_update_and_report(*shell);
    auto events = shell->events_for("manager");
    // A single event also shows that no installing or ready status was sent around the warning.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event, "warning");
    EXPECT_EQ(events[0].payload, "No update is waiting.");
}

// Shares the replacement with the normal install but leaves out what makes no sense while the
// program is closing: status events and the restart.
TEST_F(InstallTest, AtExitInstallsWithoutStatusOrRestart) {
    wait_with("0.2.0", "new program", keys.secret);
    install_at_exit(*shell);
    EXPECT_EQ(testing_support::read_all(program), "new program");
    EXPECT_FALSE(updates->pending);
    EXPECT_TRUE(shell->events().empty());
    EXPECT_EQ(std::find(log.begin(), log.end(), "restart"), log.end());
}

// Differs from install_waiting_update, which puts a failed update back as ready: here the pending
// update is gone afterwards and the manager hears nothing.
TEST_F(InstallTest, AtExitAFailedInstallIsOnlyDroppedAndLogged) {
    // A fresh key pair signs the package, so it cannot match the public key in env->config.
    wait_with("0.2.0", "new program", testing::make_keys().secret);
    install_at_exit(*shell);
    EXPECT_EQ(testing_support::read_all(program), "old program");
    EXPECT_FALSE(updates->pending);
    EXPECT_TRUE(shell->events().empty());
}

// The package is correctly signed, so only the bundle type can hold it back. Being skipped must
// not be treated like a failed install, which would clear the pending update.
TEST_F(InstallTest, AtExitPackageManagerCopiesAreLeftToIt) {
    for (BundleType type : {BundleType::Deb, BundleType::Rpm}) {
        wait_with("0.2.0", "new program", keys.secret);
        env->bundle.type = type;
        install_at_exit(*shell);
        EXPECT_EQ(testing_support::read_all(program), "old program");
        EXPECT_TRUE(updates->pending) << "the update stays for the package manager";
    }
}

TEST_F(InstallTest, TheVerifiedBytesAreTheInstalledBytes) {
    // Another process of the user swaps the downloaded file after it was
    // read and checked, right before the program is replaced.
    wait_with("0.2.0", "new program", keys.secret);
    // The path is captured by value below, because the hook runs during the install, when
    // updates->pending may no longer hold it.
    const fs::path file = updates->pending->package_path;
    updates->pending->details.before_exit = [file] {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << "swapped program";
    };
    ASSERT_TRUE(install_waiting_update(*shell).ok());
    // Passes only if the installer writes the bytes it verified in memory and does not open the
    // file a second time.
    EXPECT_EQ(testing_support::read_all(program), "new program");
}

TEST_F(InstallTest, PackageManagedCopiesAreNeverReplacedByTheProgram) {
    // Even a correctly signed package that somehow waits is refused, and
    // nothing is run with an administrator's rights.
    for (BundleType type : {BundleType::Deb, BundleType::Rpm, BundleType::Flatpak, BundleType::Snap}) {
        shell->clear_records();
        log.clear();
        env->bundle.type = type;
        wait_with("0.2.0", "new program", keys.secret);
        auto result = install_waiting_update(*shell);
        ASSERT_FALSE(result.ok()) << bundle_name(type);
        EXPECT_EQ(result.error().message.rfind("The update didn't work: ", 0), 0u) << result.error().message;
        EXPECT_EQ(testing_support::read_all(program), "old program") << bundle_name(type);
        EXPECT_EQ(std::find(log.begin(), log.end(), "restart"), log.end());
        // Calls the lower step directly, with no pending update or signature involved, to show
        // that it refuses these types by itself as well.
        EXPECT_FALSE(install_into_bundle({type, program}, "new program").ok());
    }
}

TEST_F(InstallTest, AnAppImageOfAnotherProgramIsUntouchedAfterAnInstall) {
    // This plain copy was started from a terminal that is itself an
    // AppImage: both variables are inherited, neither is ours.
    const fs::path other = shell->folders().local_data / "Apps" / "Terminal.AppImage";
    fs::create_directories(other.parent_path());
    std::ofstream(other) << "someone else's program";
    BundleProbe probe;
    probe.appimage_env = other.string();
    // The program lies outside this mount folder, which is what shows that the AppImage named
    // above is not its own.
    probe.appdir_env = "/tmp/.mount_TermXYZ";
    probe.program = program;
    // A path that does not exist, so the result does not depend on whether the tests themselves
    // run inside a Flatpak.
    probe.flatpak_info = shell->folders().local_data / "no-flatpak-info";
    env->bundle = detect_bundle(probe);
    EXPECT_EQ(env->bundle.type, BundleType::Unknown);
    wait_with("0.2.0", "new program", keys.secret);
    ASSERT_TRUE(install_waiting_update(*shell).ok());
    EXPECT_EQ(testing_support::read_all(other), "someone else's program");
    EXPECT_EQ(testing_support::read_all(program), "new program");
}

// Runs detect_bundle on made-up surroundings, so no case depends on how the test machine is set
// up. A variable counts only when the program's own path agrees with it; otherwise the copy is
// Unknown and its own file is the one to replace.
TEST(DetectBundle, WhatTheRunningCopyIs) {
    testing_support::TempDir root;
    fs::create_directories(root / "dpkg");
    fs::create_directories(root / "rpm");
    // Lists /usr/bin/purrlocke but not /usr/lib/purrlocke/purrlocke. The deb case uses the first
    // path and is Deb even with an rpm database present; the rpm case uses the second and falls
    // through to Rpm.
    std::ofstream(root / "dpkg" / "purrlocke.list") << "/usr\n/usr/bin\n/usr/bin/purrlocke\n";
    const fs::path image = root.write("Apps/Purrlocke.AppImage", "image");
    fs::create_symlink(image, root / "Apps" / "Link.AppImage");
    fs::create_directories(root / "Apps" / "Folder.AppImage");
    const fs::path locked = root.write("Locked/Purrlocke.AppImage", "image");
    const fs::path flatpak_info = root.write("flatpak-info", "[Application]\nname=com.brackenwolde.purrlocke\n");
    const std::string mount = "/tmp/.mount_Purrl1";
    const std::string inside = mount + "/usr/bin/purrlocke";
    struct Case {
        const char* name;
        std::optional<std::string> appimage, appdir, snap;
        fs::path program;
        bool rpm_db = false;
        bool flatpak = false;
        BundleType type;
        // The file an update would overwrite. For an AppImage that is the image itself, not the
        // program inside its mount.
        fs::path replaced;
    };
    // Most rows alter one condition of a row that is recognised. In the prefix row,
    // /tmp/.mount_Purrl1-other starts with the same characters as the mount but is another folder,
    // so whole path parts must be compared, not text.
    const Case cases[] = {
        {"own AppImage", image.string(), mount, {}, inside, false, false, BundleType::AppImage, image},
        {"AppImage without APPDIR", image.string(), {}, {}, inside, false, false, BundleType::Unknown, inside},
        {"started from another AppImage", image.string(), mount, {}, "/home/u/bin/purrlocke", false, false,
         BundleType::Unknown, "/home/u/bin/purrlocke"},
        {"APPDIR only a prefix", image.string(), mount, {}, mount + "-other/usr/bin/purrlocke", false, false,
         BundleType::Unknown, mount + "-other/usr/bin/purrlocke"},
        {"AppImage is a link", (root / "Apps" / "Link.AppImage").string(), mount, {}, inside, false, false,
         BundleType::Unknown, inside},
        {"AppImage is a folder", (root / "Apps" / "Folder.AppImage").string(), mount, {}, inside, false, false,
         BundleType::Unknown, inside},
        {"AppImage missing", (root / "Apps" / "Gone.AppImage").string(), mount, {}, inside, false, false,
         BundleType::Unknown, inside},
        {"relative AppImage", "Purrlocke.AppImage", mount, {}, inside, false, false, BundleType::Unknown, inside},
        {"deb", {}, {}, {}, "/usr/bin/purrlocke", true, false, BundleType::Deb, "/usr/bin/purrlocke"},
        {"rpm", {}, {}, {}, "/usr/lib/purrlocke/purrlocke", true, false, BundleType::Rpm, "/usr/lib/purrlocke/purrlocke"},
        {"plain in /usr", {}, {}, {}, "/usr/lib/purrlocke/purrlocke", false, false, BundleType::Unknown,
         "/usr/lib/purrlocke/purrlocke"},
        {"plain in /usr/local", {}, {}, {}, "/usr/local/bin/purrlocke", true, false, BundleType::Unknown,
         "/usr/local/bin/purrlocke"},
        {"flatpak", {}, {}, {}, "/app/bin/purrlocke", false, true, BundleType::Flatpak, "/app/bin/purrlocke"},
        {"snap", {}, {}, "/snap/purrlocke/12", "/snap/purrlocke/12/usr/bin/purrlocke", false, false, BundleType::Snap,
         "/snap/purrlocke/12/usr/bin/purrlocke"},
        {"started from a snap", {}, {}, "/snap/terminal/3", "/home/u/bin/purrlocke", false, false, BundleType::Unknown,
         "/home/u/bin/purrlocke"},
    };
    for (const Case& c : cases) {
        // Filled by position, so the order must follow BundleProbe's fields. A false flag becomes
        // a path that does not exist.
        BundleProbe probe{c.appimage, c.appdir, c.snap, c.program, root / "dpkg", c.rpm_db ? root / "rpm" : root / "no-rpm",
                          c.flatpak ? flatpak_info : root / "no-flatpak-info"};
        Bundle bundle = detect_bundle(probe);
        EXPECT_EQ(bundle.type, c.type) << c.name;
        EXPECT_EQ(bundle.program, c.replaced) << c.name;
    }
    // An AppImage this user cannot replace is not ours to update (root may
    // write anywhere, so this case only holds for other users).
    fs::permissions(locked.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
    if (::geteuid() != 0) {
        BundleProbe probe{locked.string(), mount, {}, inside, root / "dpkg", root / "no-rpm", root / "no-flatpak-info"};
        EXPECT_EQ(detect_bundle(probe).type, BundleType::Unknown);
    }
    // Write permission must come back, or the file in this folder could not be deleted during
    // clean-up.
    fs::permissions(locked.parent_path(), fs::perms::owner_all);
    // An AppImage asks for a target of its own, so it is never offered the bare program that a
    // plain copy takes.
    EXPECT_EQ(bundle_targets(BundleType::AppImage, "x86_64"), std::vector<std::string>{"linux-x86_64-appimage"});
    EXPECT_EQ(bundle_targets(BundleType::Unknown, "aarch64"), std::vector<std::string>{"linux-aarch64"});
}

}  // namespace
}  // namespace update
