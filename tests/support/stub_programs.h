// Stand-in programs on the PATH for one test: shell scripts in a folder of
// their own, put on the PATH (first, or alone) until the test ends.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "support/temp_dir.h"

namespace testing_support {

class StubPrograms {
public:
    enum class Path { First, Only };

    explicit StubPrograms(Path path = Path::First) {
        const char* old = ::getenv("PATH");
        if (old) old_path_ = old;
        std::string value = (dir_ / "bin").string();
        if (path == Path::First && old) value += ":" + old_path_;
        std::filesystem::create_directories(dir_ / "bin");
        ::setenv("PATH", value.c_str(), 1);
    }
    ~StubPrograms() {
        if (old_path_.empty()) ::unsetenv("PATH");
        else ::setenv("PATH", old_path_.c_str(), 1);
    }
    StubPrograms(const StubPrograms&) = delete;
    StubPrograms& operator=(const StubPrograms&) = delete;

    // The program `name` running `script` under /bin/sh (which has no PATH
    // of its own to rely on: call other programs by their full path).
    std::filesystem::path add(std::string_view name, std::string_view script) const {
        const std::filesystem::path program = dir_.write("bin/" + std::string(name), "#!/bin/sh\n" + std::string(script) + "\n");
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
        return program;
    }
    // A file beside the programs, for them to write to.
    std::filesystem::path file(std::string_view name) const { return dir_ / name; }

private:
    TempDir dir_;
    std::string old_path_;
};

}  // namespace testing_support
