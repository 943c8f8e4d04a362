/*
 * Hands the user's arguments to runWavtransfer and returns its exit code.
 */
#include "CommandLine.h"
#include "ProgramArguments.h"

int main (int argc, char* argv[])
{
    return runWavtransfer (programArguments (argc, argv));
}
