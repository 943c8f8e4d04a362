#pragma once

// The status codes the module link posts to its listener, each with the moment it is posted.
// What the user sees for each one is in StatusReaction.h.
namespace LinkStatus
{
inline constexpr int stepFinished = 0;          // a step ended well: run the next command
inline constexpr int connected = 1;             // the module answered a search
inline constexpr int noModuleFound = 2;         // the searches were given up
inline constexpr int searching = 3;             // the last search got no answer; searching again
inline constexpr int moreThanOneModule = 4;     // a second answer to one search
inline constexpr int emptySectorMap = 6;        // the loader image describes no flash sectors
inline constexpr int loaderStarted = 7;         // the loader transfer has been started
inline constexpr int noOutputPort = 8;          // no module output port: nothing was sent
inline constexpr int loaderAcknowledged = 9;
inline constexpr int flashCheckFailed = 10;
inline constexpr int flashCheckPassed = 11;
inline constexpr int notSectorStart = 13;       // the flash offset is not the start of a sector
inline constexpr int nothingToErase = 14;       // the write range covers no sector
inline constexpr int erasingBegins = 15;
inline constexpr int writeLengthChanged = 16;   // value1: the write length in bytes
inline constexpr int lengthBeyondFile = 17;     // more was asked for than the file holds
inline constexpr int rangeShortened = 18;       // the range ended beyond the last sector
inline constexpr int allErased = 20;
inline constexpr int writingBegins = 21;
inline constexpr int cannotOpenImage = 22;
inline constexpr int writeFinished = 23;
inline constexpr int blockComplete = 36;        // every chunk of a block was acknowledged
inline constexpr int eraseProgress = 37;        // value1 sectors erased of value2
inline constexpr int transferProgress = 38;     // value1 bytes acknowledged of value2
inline constexpr int noResponse = 41;           // reply code 3, or no reply in time
inline constexpr int outputInUse = 42;          // another program holds a module output's device
inline constexpr int inputInUse = 43;           // another program reads a module input's device
inline constexpr int outputThroughConnection = 44;  // a job starts on an output that another program's
                                                    // connection holds: it goes through that connection
} // namespace LinkStatus
