// The headless host: the back end driven over pipes, for tests.
//
// Reads one JSON object per line and writes one per line (whole lines,
// flushed). Calls run concurrently, as in the application; events are
// written as they happen.
//
//   in:  {"id":N,"command":"dispatch","args":{"request":{...}}}
//   out: {"id":N,"ok":VALUE} or {"id":N,"error":"TEXT"}
//   in:  {"id":N,"command":"keyboard_state"}        (answered null here)
//   in:  {"id":N,"command":"dialog","answer":"/path" | null}
//        queues the answer of the next file dialog (null: cancelled); a
//        dialog with nothing queued is cancelled. Answered true.
//   in:  {"id":N,"command":"close-window"}
//        the title bar's close button: answered true when the window closed,
//        false when the close was cancelled ("close-request" emitted).
//   in:  {"id":N,"command":"hold-window","hold":true | false}
//        while held, showing the window and applying a theme wait (so a
//        request such as appearanceReady stays inside the AppState lock);
//        each call that starts waiting writes the event "host:window-held".
//   in:  {"id":N,"command":"clock","unix":SECONDS | null}
//        the Unix time, in whole seconds, that the trash purge of every
//        later unlock takes as now (null: the system's clock again).
//        Answered true.
//   out: {"event":"NAME","payload":VALUE}
//
// A line that is no such object is answered {"id":null,"error":"..."} and
// the host goes on. The host ends when its input ends or the window is
// destroyed, after the calls in flight have answered.
#pragma once

#include <cstdio>

namespace odl::headless {

// Runs the host on the file descriptor `input` and the stream `output`.
// Returns the process exit code.
int run_host(int input, std::FILE* output);

}  // namespace odl::headless
