// libFuzzer target: any bytes as a dropped zip, through the directory walk,
// bounded entry reads and the package search.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "library/zip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int fd = memfd_create("fuzz.zip", MFD_CLOEXEC);
    if (fd < 0) return 0;
    if (write(fd, data, size) != static_cast<ssize_t>(size)) {
        close(fd);
        return 0;
    }
    if (auto archive = library::ZipArchive::open_fd(dup(fd))) {
        if (auto records = library::list_zip_records(*archive)) {
            (void)library::find_zip_manifest(*records);
            (void)library::filter_image_files(*records);
            for (const library::ZipRecord& record : *records) (void)library::read_zip_entry(*archive, record, 1 << 20);
        }
    }
    // The whole route, manifest parsing and conversion included.
    (void)library::read_zip_package("/proc/self/fd/" + std::to_string(fd));
    close(fd);
    return 0;
}
