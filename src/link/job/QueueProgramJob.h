#pragma once

#include "ProgramJob.h"

#include <functional>

// Where the job writes the image: 0x5010000 words is byte 0xA020000, the start of sector 1281 of
// 128 KiB, and 0xC70000 words (26,083,328 bytes) are 199 sectors, up to sector 1479.
inline constexpr int kImageFlashOffsetWords = 0x5010000;
inline constexpr int kImageLengthWords = 0xC70000;
inline constexpr int kLoaderFlashCheckArgument = 0;

// The text shown when the image cannot be opened for queueing.
inline constexpr const char* kOpenFileFailText = "Open file fail!";

// The loader image for the module behind this port name: the Dovri 90's own for a name that
// contains "Dovri 90" (case matters), the default one for every other.
struct LoaderImage
{
    const void* data = nullptr;
    int length = 0;
    bool isDovri90 = false;
};

LoaderImage chooseLoaderImage (const juce::String& deviceName);

// The progress record a job of this image to the module behind this port name keeps: the image's
// size and hash, the port's name, the image's place in the flash and the sector map of the loader
// chosen for the module; nothing confirmed yet.
ProgressRecord describeProgramJob (const juce::String& deviceName, const juce::File& imageFile);

// Whether the record in this file lets the job described so go on where an earlier one stopped.
struct ResumeCheck
{
    // The whole sectors from the image's start that the module confirmed; none when the job
    // starts from the beginning.
    WrittenBefore confirmed;

    // How much of the image that is, in whole per cent.
    int percent = 0;

    // When the record was last written: when that job stopped.
    juce::Time stoppedAt;

    // Why the job starts from the beginning, in one line, when a record was there but cannot be
    // taken; empty when there was none, or when it can be taken.
    juce::String whyFromTheBeginning;

    bool canGoOn() const noexcept { return confirmed.sectors > 0; }
};

ResumeCheck checkProgressRecord (const juce::File& recordFile, const ProgressRecord& job);

// How far the record in this file shows the module got with this image, for the words after a job
// that did not finish: "the module confirmed 12 of 199 sectors whole"; empty when the record is of
// another image, or shows no whole sector. It gives no percentage: the progress line counts the
// bytes the module took, also those of a sector not yet whole, and the two would disagree.
juce::String describeConfirmedPart (const juce::File& recordFile, const juce::File& imageFile);

// Queues the three commands that program an image: the loader chosen by the link's device name,
// the flash check, and the write of the image file at the image's place in the flash. When the
// file cannot be opened the user is told "Open file fail!" and nothing is queued. The watchdog's
// next tick starts the job once the module is connected. Returns whether anything was queued.
// Used by the window's "Send to Module" and by wavtransfer program alike.
//
// While the write runs, the job keeps its progress record in recordFile (none when it is empty).
// A job that goes on after the sectors an earlier one confirmed (from checkProgressRecord) erases
// and writes only the rest.
//
// The record in recordFile is the only one this computer's user keeps for the module (one in the
// working folder, whatever the image). Before anything is queued, the record there is made void
// (a job that goes on from it writes its own in its place): the flash it describes is about to
// change, whatever this job writes. When that cannot be done, programDespite is asked with the
// reason; without one, or when it answers false, nothing is queued.
using ProgramDespiteOldRecord = std::function<bool (const juce::String& problem)>;

bool queueProgramJob (ProgramJob& job, const juce::File& imageFile, const juce::File& recordFile = {},
                      WrittenBefore goOnAfter = {}, const ProgramDespiteOldRecord& programDespite = {});

// The same for the image in a working folder (rwtemp.rom), with its record there (rwtemp.progress).
bool queueProgramJobFromWorkingFolder (ProgramJob& job, const juce::String& workingFolderPath, WrittenBefore goOnAfter = {},
                                       const ProgramDespiteOldRecord& programDespite = {});
