/*
 * Writes whole files with POSIX calls and reports a failure as its errno. write_replacing builds
 * on write_file, which hands its open descriptor to write_all. The errno is saved before any
 * clean-up call can overwrite it.
 */
#include "base/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace base {

int write_all(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // write may take fewer bytes than asked: if 10 of 16 are taken, the next round sends 6
        // from offset 10.
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

Result<void, int> write_file(const std::filesystem::path& path, std::string_view bytes, NewFile how) {
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (how == NewFile::Exclusive ? O_EXCL : O_TRUNC);
    const int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0) return unexpected(errno);
    int failure = write_all(fd, bytes);
    // Closes even after a failed write, so the descriptor does not leak; the earlier error wins.
    if (::close(fd) != 0 && failure == 0) failure = errno;
    if (failure == 0) return {};
    // O_EXCL means this call created the file, so removing it cannot delete someone else's.
    if (how == NewFile::Exclusive) ::unlink(path.c_str());
    return unexpected(failure);
}

// Both paths must be on one file system, because rename cannot cross between two.
Result<void, int> write_replacing(const std::filesystem::path& temp, const std::filesystem::path& target,
                                  std::string_view bytes) {
    int failure = 0;
    if (auto written = write_file(temp, bytes, NewFile::Truncate); !written) {
        failure = written.error();
    } else if (::rename(temp.c_str(), target.c_str()) != 0) {
        failure = errno;
    }
    if (failure == 0) return {};
    ::unlink(temp.c_str());
    return unexpected(failure);
}

}  // namespace base
