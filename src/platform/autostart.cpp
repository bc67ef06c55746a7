/*
 * Adds and removes the desktop entry that starts the program at login. The caller gets the entry's
 * path from autostart_file and the executable from current_program, then passes both to
 * enable_autostart, which builds the text and replaces the file through a temporary one. Failures
 * come back as full sentences, and no state is kept between calls.
 */
#include "platform/autostart.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "base/errno_text.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

// Reads errno itself, so it has to run before any cleanup call that could overwrite the value.
std::string errno_sentence(const std::string& what) { return what + ": " + base::errno_text(errno) + "."; }

// One argument of an Exec line: double-quoted, with the characters that
// are special inside quotes escaped, then escaped once more as a desktop
// entry string value; "%" doubled so it is no field code.
std::string exec_argument(std::string_view arg) {
    // The two passes multiply backslashes: "$" becomes "\$" and then "\\$", while a single
    // backslash ends up as four. "50%" becomes "50%%".
    std::string quoted = "\"";
    for (char c : arg) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    std::string out;
    for (char c : quoted) {
        if (c == '\\') out += "\\\\";
        else if (c == '%') out += "%%";
        else out += c;
    }
    return out;
}

// A line break in a value would end its line and let the rest be read as another key. The unsigned
// type matters: UTF-8 bytes from 0x80 up would be negative as signed chars and count as control
// characters.
bool has_control(std::string_view s) {
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7f) return true;
    return false;
}

}  // namespace

base::Result<fs::path> autostart_file(std::string_view identifier, const Getenv& env) {
    fs::path config;
    // An empty or relative value is ignored and HOME is tried instead. With only HOME=/home/u set,
    // the identifier "app" gives /home/u/.config/autostart/app.desktop.
    if (auto v = env("XDG_CONFIG_HOME"); v && !v->empty() && (*v)[0] == '/') {
        config = *v;
    } else if (auto home = env("HOME"); home && !home->empty() && (*home)[0] == '/') {
        config = fs::path(*home) / ".config";
    } else {
        return base::fail("Purrlocke could not find your configuration folder.");
    }
    return config / "autostart" / (std::string(identifier) + ".desktop");
}

base::Result<std::string> autostart_entry(const AutostartIdentity& who, const fs::path& program,
                                          const std::vector<std::string>& args) {
    if (!program.is_absolute()) return base::fail("The program path is not absolute.");
    if (has_control(who.name) || has_control(who.icon) || has_control(who.window_class) || has_control(program.native()))
        return base::fail("The program path cannot be written.");
    std::string exec = exec_argument(program.native());
    for (const auto& a : args) {
        if (has_control(a)) return base::fail("An argument cannot be written.");
        exec += ' ';
        exec += exec_argument(a);
    }
    std::string text = "[Desktop Entry]\nType=Application\nVersion=1.0\nName=";
    text.append(who.name);
    if (!who.icon.empty()) text.append("\nIcon=").append(who.icon);
    text += "\nExec=" + exec + "\nTerminal=false\n";
    if (!who.window_class.empty()) text.append("StartupWMClass=").append(who.window_class).append("\n");
    text += "X-GNOME-Autostart-enabled=true\n";
    return text;
}

base::Status enable_autostart(const fs::path& file, const AutostartIdentity& who, const fs::path& program,
                              const std::vector<std::string>& args) {
    // Built before anything on disk is touched, so a rejected path or argument leaves an existing
    // entry as it was.
    auto text = autostart_entry(who, program, args);
    if (!text.ok()) return base::unexpected(std::move(text).error());
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    if (ec) return base::fail("Could not create " + file.parent_path().string() + ": " + ec.message() + ".");
    const fs::path temp = file.string() + ".tmp";
    // O_NOFOLLOW makes the open fail if the temporary name is a symbolic link, instead of writing
    // to the link's target.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return base::fail(errno_sentence("Could not write " + temp.string()));
    std::string_view rest = *text;
    // write() may accept only part of the text, so the loop drops what was taken and continues
    // with the rest.
    while (!rest.empty()) {
        ssize_t n = ::write(fd, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // The message is built before close and unlink, since either could change errno.
            auto failed = base::fail(errno_sentence("Could not write " + temp.string()));
            ::close(fd);
            ::unlink(temp.c_str());
            return failed;
        }
        rest.remove_prefix(std::size_t(n));
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        auto failed = base::fail(errno_sentence("Could not write " + temp.string()));
        ::unlink(temp.c_str());
        return failed;
    }
    // The rename swaps in the whole entry at once, so a session reading the folder finds the old
    // file or the complete new one.
    if (::rename(temp.c_str(), file.c_str()) != 0) {
        auto failed = base::fail(errno_sentence("Could not write " + file.string()));
        ::unlink(temp.c_str());
        return failed;
    }
    return {};
}

base::Status disable_autostart(const fs::path& file) {
    // An entry that is already gone counts as success, so disabling twice is fine.
    if (::unlink(file.c_str()) != 0 && errno != ENOENT) return base::fail(errno_sentence("Could not remove " + file.string()));
    return {};
}

base::Result<fs::path> current_program() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || !exe.is_absolute()) return base::fail("Purrlocke could not find its own program file.");
    return exe;
}

}  // namespace platform
