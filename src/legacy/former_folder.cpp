/*
 * Copies the data of a former folder into the current one, for each candidate location that has no
 * data yet. carry_former_folder picks the pairs: the former folder is looked for beside the
 * candidate, under the same parent. copy_dir_recursive then walks the tree and passes regular
 * files to copy_regular_file. What already exists in the target is not overwritten, and the source
 * is only read.
 */
#include "legacy/former_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "base/errno_text.h"
#include "base/log.h"

namespace legacy {

namespace fs = std::filesystem;

namespace {

constexpr const char* kLog = "purrlocke_lib::legacy";

// One of these names in a folder is enough for holds_data to treat it as in use.
constexpr std::array<std::string_view, 8> kKnownNames = {"settings.json", "instances.json", "care.json",
                                                          "game.json",     "buddy.json",     "notes.json",
                                                          "run.json",      "pets"};

// Reads errno, so it has to be called before another system call can change it.
std::string errno_text(const std::string& what, const fs::path& path) {
    return what + " " + path.string() + ": " + base::errno_text(errno);
}

// Closes the descriptor on each way out of the copy, early error returns included.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// Copies one regular file without following links on either side: the
// source is opened without following a link (and checked to be a regular
// file once open), the destination is created new. Returns false (with no
// error) when the source turned out not to be a regular file.
base::Result<bool> copy_regular_file(const fs::path& from, const fs::path& to) {
    // Without O_NONBLOCK, opening a named pipe would wait for a writer before the type check below
    // could turn it away.
    Fd in{::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
    if (in.fd < 0) {
        if (errno == ELOOP) return false;  // a link
        return base::fail(errno_text("could not open", from));
    }
    struct stat st {};
    // Asks the open descriptor and not the path, so the answer holds for the very file that is
    // read.
    if (::fstat(in.fd, &st) != 0) return base::fail(errno_text("could not check", from));
    if (!S_ISREG(st.st_mode)) return false;
    // O_EXCL makes an existing destination an error instead of overwriting it. The mask keeps the
    // permission bits and drops set-user-ID and the like.
    Fd out{::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 0777)};
    if (out.fd < 0) return base::fail(errno_text("could not create", to));
    char buf[1 << 16];
    for (;;) {
        ssize_t n = ::read(in.fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return base::fail(errno_text("could not read", from));
        if (n == 0) break;
        // write may take fewer bytes than offered, so the rest is offered again until the block is
        // done.
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(out.fd, buf + done, std::size_t(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) return base::fail(errno_text("could not write", to));
            done += w;
        }
    }
    return true;
}

bool holds_data(const fs::path& folder) {
    std::error_code ec;
    return std::any_of(kKnownNames.begin(), kKnownNames.end(), [&](std::string_view name) {
        // The status of the link itself is asked for, so even a dangling link counts as present.
        return fs::exists(fs::symlink_status(folder / name, ec));
    });
}

}  // namespace

// Returns the number of files copied; directories, links and special files are not counted. The
// first error ends the walk, and what was copied up to then stays.
base::Result<std::uint64_t> copy_dir_recursive(const fs::path& source, const fs::path& target) {
    std::error_code ec;
    fs::create_directories(target, ec);
    if (ec) return base::fail("could not create " + target.string() + ": " + ec.message());
    fs::directory_iterator it(source, ec);
    if (ec) return base::fail("could not list " + source.string() + ": " + ec.message());
    std::uint64_t count = 0;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        const fs::path from = it->path();
        const fs::path to = target / from.filename();
        // An existing name is left alone, and an existing directory is skipped with everything
        // below it, not merged.
        if (fs::exists(fs::symlink_status(to, ec))) continue;
        const fs::file_status st = fs::symlink_status(from, ec);
        if (ec) return base::fail("could not check " + from.string() + ": " + ec.message());
        if (fs::is_directory(st)) {
            auto copied = copy_dir_recursive(from, to);
            if (!copied.ok()) return copied;
            count += *copied;
        } else if (fs::is_regular_file(st)) {
            auto copied = copy_regular_file(from, to);
            if (!copied.ok()) return base::unexpected(std::move(copied).error());
            if (*copied) ++count;
        }
        // Links and special files stay behind.
    }
    if (ec) return base::fail("could not list " + source.string() + ": " + ec.message());
    return count;
}

bool carry_former_folder(std::string_view identifier, const std::vector<fs::path>& candidates) {
    if (identifier != kCurrentIdentifier) return false;
    bool carried = false;
    std::vector<fs::path> seen;
    for (const fs::path& candidate : candidates) {
        // The same location may be listed twice; handling it once avoids a second copy attempt and
        // a repeated warning.
        if (std::find(seen.begin(), seen.end(), candidate) != seen.end()) continue;
        seen.push_back(candidate);
        // A bare name has no parent to look in, and the root is its own parent.
        if (!candidate.has_parent_path() || candidate.parent_path() == candidate) continue;
        const fs::path former = candidate.parent_path() / kFormerIdentifier;
        std::error_code ec;
        if (!fs::is_directory(former, ec)) continue;
        // Current data wins: a folder in use is not mixed with former files.
        if (holds_data(candidate)) continue;
        auto copied = copy_dir_recursive(former, candidate);
        if (!copied.ok()) {
            LOG_WARN(kLog, "couldn't carry {} over to {}: {}", former.string(), candidate.string(),
                     copied.error().message);
            // A failure costs only this candidate; the remaining ones are still tried.
            continue;
        }
        LOG_INFO(kLog, "carried {} files over from {} to {}", *copied, former.string(), candidate.string());
        if (*copied != 0) carried = true;
    }
    return carried;
}

}  // namespace legacy
