#pragma once

namespace quarl {

// Ctrl-C (SIGINT), SIGTERM and SIGHUP ask a run to stop as a stop key does; the program then
// ends with exit code 128 plus the signal's number. The signal's arrival is process-wide. A
// standard output whose reader has gone is noted as SIGPIPE (which is itself ignored, so that
// writes fail instead of killing the program): the run stops there too.

// Installs the handlers (without SA_RESTART, so that a wait for a key is interrupted). A signal
// that the program was started with ignored stays ignored: `nohup` asks a run to outlive the
// terminal's hangup, and a shell without job control starts a job in the background (`&`)
// with Ctrl-C ignored, so that Ctrl-C meant for the foreground does not end it.
void install_stop_signal_handlers();
// True when the signal's action is to be ignored (SIG_IGN) now.
bool signal_ignored(int signal_number);
// The first stop signal that arrived, 0 while none. Cheap: one load, no system call.
int stop_signal();
// Forgets an arrived stop signal; for tests that run many runs in one process.
void clear_stop_signal();
// Records a stop signal as the handler would: for a hang-up seen on the terminal before its
// SIGHUP, and for tests.
void note_stop_signal(int signal_number);

}  // namespace quarl
