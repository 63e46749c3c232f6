#pragma once

namespace quarl {

// Ctrl-C (SIGINT), SIGTERM and SIGHUP ask a run to stop as a stop key does; the program then
// ends with exit code 128 plus the signal's number. The signal's arrival is process-wide.

// Installs the handlers (without SA_RESTART, so that a wait for a key is interrupted).
void install_stop_signal_handlers();
// The first stop signal that arrived, 0 while none. Cheap: one load, no system call.
int stop_signal();
// Forgets an arrived stop signal; for tests that run many runs in one process.
void clear_stop_signal();
// Records a stop signal as the handler would; for tests.
void note_stop_signal(int signal_number);

}  // namespace quarl
