// A StatusNotifier host for the desktop scripts: owns the watcher name on
// the session bus until it is stopped, and once the program's tray item
// registers writes "<bus name> <object path>" to the file it is given.
//   status_notifier_host ITEM_FILE
#include <csignal>
#include <cstdio>
#include <fstream>

#include "support/status_notifier_host.h"

namespace {
volatile std::sig_atomic_t stopping = 0;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: status_notifier_host ITEM_FILE\n");
        return 2;
    }
    std::signal(SIGTERM, [](int) { stopping = 1; });
    std::signal(SIGINT, [](int) { stopping = 1; });
    testing_support::StatusNotifierHost host;
    if (!host.owned()) {
        std::fprintf(stderr, "status_notifier_host: could not own the watcher name\n");
        return 1;
    }
    bool written = false;
    while (!stopping) {
        if (!written) {
            if (auto item = host.item()) {
                const std::string temp = std::string(argv[1]) + ".tmp";
                std::ofstream(temp) << item->first << ' ' << item->second << '\n';
                std::rename(temp.c_str(), argv[1]);
                written = true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 0;
}
