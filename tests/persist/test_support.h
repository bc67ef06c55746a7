/*
 * Groundwork for tests that look at real folders and real log records. The free functions write,
 * read and list files byte for byte, so a test can compare exact contents. The two classes are
 * scope guards: their constructors change something outside the object, a folder's permissions or
 * a logger's sinks, and their destructors put it back. A frozen folder must therefore be declared
 * after the temporary folder it sits in, so that it is thawed before that folder is deleted.
 */
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <spdlog/sinks/ringbuffer_sink.h>

#include "base/log.h"
#include "support/temp_dir.h"

namespace testing_support {

namespace fs = std::filesystem;

inline void put(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string get(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    // A file that can't be opened inserts nothing, so a missing file and an empty one both read as
    // "".
    ss << in.rdbuf();
    return ss.str();
}

inline std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    // directory_iterator gives no fixed order; sorting lets a test compare with a literal list.
    std::sort(names.begin(), names.end());
    return names;
}

// Makes a folder refuse new entries and renames: read-only for a normal
// user, immutable for root. False when the platform does not allow it.
class FrozenFolder {
public:
    explicit FrozenFolder(const fs::path& dir) : dir_(dir) {
        // Root passes over permission bits, so mode 0500 would not stop it; only the immutable
        // flag does.
        if (::geteuid() != 0) {
            ok_ = ::chmod(dir.c_str(), 0500) == 0;
            return;
        }
        int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
        if (fd < 0) return;
        int flags = 0;
        if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            // The flags are read first and one bit added, so that the folder's other attributes
            // survive.
            flags |= FS_IMMUTABLE_FL;
            ok_ = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
    }
    ~FrozenFolder() {
        // When freezing failed nothing was changed, so there is nothing to undo.
        if (!ok_) return;
        if (::geteuid() != 0) {
            ::chmod(dir_.c_str(), 0700);
            return;
        }
        int fd = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY);
        int flags = 0;
        if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        ::close(fd);
    }
    bool ok() const { return ok_; }

private:
    fs::path dir_;
    bool ok_ = false;
};

// Captures the records of one log target.
class LogCapture {
public:
    explicit LogCapture(const std::string& target) : logger_(base::logger(target)) {
        sink_ = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(256);
        // A record reads as level, blank, text, such as "warning disk full"; searches can thus
        // name the level too.
        sink_->set_pattern("%l %v");
        logger_->sinks().push_back(sink_);
    }
    ~LogCapture() {
        auto& sinks = logger_->sinks();
        // Compares pointers, so sinks that others added to the logger stay.
        sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
    }
    std::vector<std::string> lines() const { return sink_->last_formatted(); }
    bool has(const std::string& needle) const {
        for (const auto& l : lines())
            if (l.find(needle) != std::string::npos) return true;
        return false;
    }

private:
    std::shared_ptr<spdlog::logger> logger_;
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
};

}  // namespace testing_support
