/*
 * Tells whether another program is recording from a microphone. The sound server is asked first:
 * its sources and its recording streams are listed together, then streams that are paused, the
 * program's own, or fed from a playback monitor are left out. Without a server answer, the ALSA
 * folder is consulted instead. in_use records in sight_ which of the two gave the answer, and
 * can_see relies on that.
 */
#include "platform/microphone.h"

#include <pulse/pulseaudio.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <system_error>
#include <set>
#include <string>
#include <vector>

#include "platform/presence.h"

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;
// Applies separately to connecting and to listing, so one question can take about twice this long.
constexpr auto kServerLimit = std::chrono::seconds(2);

struct Recording {
    std::uint32_t source = PA_INVALID_INDEX;
    bool corked = false;
    // None when the client gave no process id, or one that is not a plain number.
    std::optional<long> pid;
};

// Filled by the two callbacks below. pending starts at 2, one for each listing, and reaches 0 when
// both have ended, whether well or badly.
struct Listing {
    std::set<std::uint32_t> monitors;
    std::vector<Recording> recordings;
    int pending = 2;
    bool failed = false;
};

void on_source(pa_context*, const pa_source_info* info, int eol, void* data) {
    auto* list = static_cast<Listing*>(data);
    // A nonzero eol closes the listing and comes without an entry, so info must not be read:
    // positive means the end, negative an error.
    if (eol != 0) {
        list->failed = list->failed || eol < 0;
        --list->pending;
        return;
    }
    // A monitor source carries what a sink plays, so recording from it is not microphone use.
    if (info->monitor_of_sink != PA_INVALID_INDEX) list->monitors.insert(info->index);
}

void on_source_output(pa_context*, const pa_source_output_info* info, int eol, void* data) {
    auto* list = static_cast<Listing*>(data);
    if (eol != 0) {
        list->failed = list->failed || eol < 0;
        --list->pending;
        return;
    }
    Recording r;
    r.source = info->source;
    r.corked = info->corked != 0;
    if (const char* pid = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID)) {
        char* end = nullptr;
        const long value = std::strtol(pid, &end, 10);
        // The whole text must be a number: "123" is taken, "123x" and "" are not.
        if (end != pid && *end == '\0') r.pid = value;
    }
    list->recordings.push_back(r);
}

}  // namespace

// One connection to the sound server, on a main loop run only while a
// question waits for its answer.
struct MicrophoneWatch::Pulse {
    pa_mainloop* loop = nullptr;
    pa_context* context = nullptr;

    ~Pulse() { disconnect(); }

    // The context goes before the loop, because it works through the loop's API. Clearing both
    // pointers makes a second call harmless and lets connect start afresh.
    void disconnect() {
        if (context) {
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
        if (loop) pa_mainloop_free(loop);
        context = nullptr;
        loop = nullptr;
    }

    // Drives the loop by hand until done() holds; false means the time ran out or the loop failed.
    // Each round waits only for the time left, in microseconds, so steady traffic cannot stretch
    // the limit. Callbacks run inside the dispatch step, on the calling thread.
    template <typename Done>
    bool run_until(Done done) {
        const auto until = Clock::now() + kServerLimit;
        while (!done()) {
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(until - Clock::now());
            if (left.count() <= 0) return false;
            if (pa_mainloop_prepare(loop, static_cast<int>(left.count())) < 0) return false;
            if (pa_mainloop_poll(loop) < 0) return false;
            if (pa_mainloop_dispatch(loop) < 0) return false;
        }
        return true;
    }

    // Keeps a ready connection between questions and replaces one in any other state. On failure
    // nothing half-open is left behind.
    bool connect() {
        if (context && pa_context_get_state(context) == PA_CONTEXT_READY) return true;
        disconnect();
        loop = pa_mainloop_new();
        if (!loop) return false;
        context = pa_context_new(pa_mainloop_get_api(loop), "microphone check");
        // NOAUTOSPAWN keeps a mere check from starting a sound server.
        if (!context || pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            disconnect();
            return false;
        }
        auto settled = [this] {
            const pa_context_state_t s = pa_context_get_state(context);
            // A failed or terminated context also ends the wait, so a refusal is noticed before
            // the time limit.
            return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
        };
        if (!run_until(settled) || pa_context_get_state(context) != PA_CONTEXT_READY) {
            disconnect();
            return false;
        }
        return true;
    }

    std::optional<bool> ask() {
        if (!connect()) return std::nullopt;
        Listing list;
        // Both requests go out before the loop runs, so their answers share one wait. The
        // callbacks write into list, which lives on this stack frame.
        pa_operation* sources = pa_context_get_source_info_list(context, on_source, &list);
        pa_operation* outputs = pa_context_get_source_output_info_list(context, on_source_output, &list);
        const bool answered = sources && outputs && run_until([&pending = list.pending] { return pending <= 0; });
        for (pa_operation* op : {sources, outputs}) {
            if (!op) continue;
            // An unfinished request must be cancelled before list goes out of scope, or a later
            // callback would write to a dead object.
            if (pa_operation_get_state(op) == PA_OPERATION_RUNNING) pa_operation_cancel(op);
            pa_operation_unref(op);
        }
        if (!answered || list.failed) {
            // Dropping the connection makes the next question connect anew.
            disconnect();
            return std::nullopt;
        }
        const long self = static_cast<long>(::getpid());
        for (const Recording& r : list.recordings) {
            // Judged only after both listings are complete, since a stream may be listed before
            // the source it records from.
            if (r.corked || list.monitors.contains(r.source)) continue;
            // A stream without a process id cannot be recognised as our own and counts as another
            // program's.
            if (r.pid && *r.pid == self) continue;
            return true;
        }
        return false;
    }
};

MicrophoneWatch::MicrophoneWatch(std::filesystem::path asound_root)
    : pulse_(std::make_unique<Pulse>()), asound_root_(std::move(asound_root)) {}

MicrophoneWatch::~MicrophoneWatch() = default;

std::optional<bool> MicrophoneWatch::server_answer() { return pulse_->ask(); }

// ALSA lists its cards under the root while its driver is loaded, with or
// without a capture device plugged in yet.
bool MicrophoneWatch::alsa_present() const {
    std::error_code ec;
    return std::filesystem::is_directory(asound_root_, ec);
}

// An answer of "not in use" from the server is final; ALSA is consulted only when the server gave
// no answer at all.
bool MicrophoneWatch::in_use() {
    if (auto answer = server_answer()) {
        sight_ = Sight::SoundServer;
        return *answer;
    }
    sight_ = alsa_present() ? Sight::Alsa : Sight::Nothing;
    return sight_ == Sight::Alsa && microphone_in_use(asound_root_);
}

bool MicrophoneWatch::can_see() {
    // Run for its effect on sight_; the answer itself is not needed.
    in_use();
    return sight_ != Sight::Nothing;
}

const char* sight_name(MicrophoneWatch::Sight sight) {
    switch (sight) {
    case MicrophoneWatch::Sight::SoundServer: return "the sound server";
    case MicrophoneWatch::Sight::Alsa: return "ALSA's capture devices";
    case MicrophoneWatch::Sight::Nothing: break;
    }
    return "nothing";
}

}  // namespace platform
