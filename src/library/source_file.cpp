/*
 * Opens regular files for reading, testing the open descriptor itself so that the path is looked
 * up just once, and turns paths into text.
 */
#include "library/source_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "library/errors.h"
#include "library/text.h"

namespace library {

base::Result<int> open_regular_file(const std::filesystem::path& path) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return base::unexpected(io_error(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // Saved first, since close may overwrite errno.
        const int code = errno;
        ::close(fd);
        return base::unexpected(io_error(code));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return base::fail(path_text(path) + " is not a regular file");
    }
    // The flag served only the open; clearing it is best effort, and the descriptor is returned
    // either way.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

std::string path_text(const std::filesystem::path& path) { return utf8_lossy(path.native()); }

}  // namespace library
