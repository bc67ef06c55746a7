// A StatusNotifier host for the desktop scripts: owns the watcher name on
// the session bus until it is stopped, and once the program's tray item
// registers writes "<bus name> <object path>" to the file it is given; with
// a second file, keeps in it how many registrations it has answered.
//   status_notifier_host ITEM_FILE [REGISTRATIONS_FILE]
#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>

#include "support/status_notifier_host.h"

namespace {
volatile std::sig_atomic_t stopping = 0;
}

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: status_notifier_host ITEM_FILE [REGISTRATIONS_FILE]\n");
        return 2;
    }
    std::signal(SIGTERM, [](int) { stopping = 1; });
    std::signal(SIGINT, [](int) { stopping = 1; });
    testing_support::StatusNotifierHost host;
    if (!host.owned()) {
        std::fprintf(stderr, "status_notifier_host: could not own the watcher name\n");
        return 1;
    }
    // Each file is replaced whole, so a reader never sees half of it.
    const auto write = [](const char* path, const std::string& text) {
        const std::string temp = std::string(path) + ".tmp";
        std::ofstream(temp) << text << '\n';
        std::rename(temp.c_str(), path);
    };
    bool written = false;
    int counted = 0;
    while (!stopping) {
        if (!written) {
            if (auto item = host.item()) {
                write(argv[1], item->first + ' ' + item->second);
                written = true;
            }
        }
        if (const int now = host.registrations(); argc == 3 && now != counted) {
            write(argv[2], std::to_string(now));
            counted = now;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 0;
}
