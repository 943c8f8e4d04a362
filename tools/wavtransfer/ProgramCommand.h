#pragma once

#include "Command.h"

// wavtransfer program [--port NAME | --virtual [--fault WHEN:WHAT]... [--reply-delay MS]]
// [--trace FILE.syx] [--flash-dump FILE] (--image FILE.rom | INPUT...): finds the module and
// programs an image (given, or built from WAV and list files as wavtransfer build builds it) with
// the program's own link, job and status reactions, showing the progress on the terminal. Exits 0
// only when the module reported the write finished (and, with --virtual, its flash equals the
// image); 1 when the job failed, 2 for a usage error or an image it refuses, 3 when no module
// was found.
Command programCommand (CLI::App& parser);
