// A program that records from a PulseAudio source, for the microphone tests:
//   pulse_recorder SOURCE
// Prints "recording" once the stream runs, then takes commands on standard
// input: "cork" and "uncork" (answered "corked" and "uncorked"); it ends at
// the end of its input.
#include <pulse/pulseaudio.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The callbacks share these globals without a lock because they all run on the thread inside
// pa_mainloop_run.
pa_mainloop* loop = nullptr;
pa_stream* stream = nullptr;
// Holds input that has not yet formed a whole line, between one read and the next.
std::string input;

void say(const char* text) {
    std::printf("%s\n", text);
    // Standard output to a pipe is buffered in blocks, so without the flush the waiting test would
    // not see the line.
    std::fflush(stdout);
}

void on_read(pa_stream* s, size_t, void*) {
    const void* data = nullptr;
    size_t n = 0;
    while (pa_stream_readable_size(s) > 0 && pa_stream_peek(s, &data, &n) == 0) {
        // Zero bytes means the buffer is empty, and there is then no fragment to drop.
        if (n == 0) break;
        // The sound itself is thrown away. Dropping each fragment is what moves the stream on;
        // otherwise peek would return the same one again.
        pa_stream_drop(s);
    }
}

void on_corked(pa_stream*, int ok, void* answer) { say(ok ? static_cast<const char*>(answer) : "failed"); }

void on_stream_state(pa_stream* s, void*) {
    if (pa_stream_get_state(s) == PA_STREAM_READY) say("recording");
    if (pa_stream_get_state(s) == PA_STREAM_FAILED) pa_mainloop_quit(loop, 1);
}

void on_input(pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t, void*) {
    char chunk[256];
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n <= 0) {
        pa_mainloop_quit(loop, 0);
        return;
    }
    input.append(chunk, static_cast<size_t>(n));
    // One read may bring several commands or part of one. After "cork\nunc" this runs cork and
    // keeps "unc" until the rest arrives.
    for (size_t nl; (nl = input.find('\n')) != std::string::npos;) {
        const std::string command = input.substr(0, nl);
        input.erase(0, nl + 1);
        // The answer is printed later, by on_corked, once the server has confirmed. The unref
        // gives up our reference and does not cancel the operation. The stream exists only once
        // the context is ready, so commands have to wait for "recording".
        if (command == "cork") pa_operation_unref(pa_stream_cork(stream, 1, on_corked, const_cast<char*>("corked")));
        if (command == "uncork") pa_operation_unref(pa_stream_cork(stream, 0, on_corked, const_cast<char*>("uncorked")));
    }
}

void on_context_state(pa_context* c, void* source) {
    switch (pa_context_get_state(c)) {
    case PA_CONTEXT_READY: {
        const pa_sample_spec spec{PA_SAMPLE_S16LE, 44100, 2};
        stream = pa_stream_new(c, "test recording", &spec, nullptr);
        // The callbacks are set before connecting so that no state change is missed.
        pa_stream_set_state_callback(stream, on_stream_state, nullptr);
        pa_stream_set_read_callback(stream, on_read, nullptr);
        pa_stream_connect_record(stream, static_cast<const char*>(source), nullptr, PA_STREAM_NOFLAGS);
        break;
    }
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED: pa_mainloop_quit(loop, 1); break;
    default: break;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: pulse_recorder SOURCE\n");
        return 2;
    }
    loop = pa_mainloop_new();
    pa_mainloop_api* api = pa_mainloop_get_api(loop);
    pa_context* context = pa_context_new(api, "pulse_recorder");
    pa_context_set_state_callback(context, on_context_state, argv[1]);
    // NOAUTOSPAWN makes a missing server an error instead of starting a new one behind the test's
    // back.
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return 1;
    api->io_new(api, 0, PA_IO_EVENT_INPUT, on_input, nullptr);
    int result = 0;
    // The value given to pa_mainloop_quit arrives in result: 0 at the end of input, 1 when the
    // context or stream fails.
    pa_mainloop_run(loop, &result);
    return result;
}
