#pragma once

// Outside program's job, which ends itself in order (InterruptRequest), a command ended by Ctrl+C,
// SIGTERM or SIGHUP removes the temporary files of the outputs it was writing and exits with 128 +
// the signal, as program does, instead of dying with a hidden file of up to 28 MB left behind.
// Installed once, for the whole run of wavtransfer.
void removeTemporaryFilesOnEndingSignals();
