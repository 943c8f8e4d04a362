/*
 * Turns a status number and its two values into one line of log text. wordsFor picks the sentence
 * and describeStatusInWords adds the number behind it. What the values mean depends on the status,
 * and most sentences ignore them. A number without a sentence of its own still gives a line, so a
 * caller need not check the status first.
 */
#include "StatusWords.h"

#include "CountedWords.h"

#include "link/LinkStatus.h"

namespace
{
juce::String wordsFor (int status, int value1, int value2)
{
    switch (status)
    {
        case LinkStatus::stepFinished:       return "the step is done";
        case LinkStatus::connected:          return "the module answered the search";
        case LinkStatus::noModuleFound:      return "no module answered the searches: giving up";
        case LinkStatus::searching:          return "no module answered: searching again";
        case LinkStatus::moreThanOneModule:  return "more than one module answered one search";
        case LinkStatus::emptySectorMap:     return "the loader describes no flash sectors";
        case LinkStatus::loaderStarted:      return "sending the loader";
        case LinkStatus::noOutputPort:       return "no output port reaches the module";
        case LinkStatus::loaderAcknowledged: return "the module took the loader";
        case LinkStatus::flashCheckFailed:   return "the flash check failed";
        case LinkStatus::flashCheckPassed:   return "the flash check passed";
        case LinkStatus::notSectorStart:     return "the flash offset is not the start of a sector";
        case LinkStatus::nothingToErase:     return "the write covers no sector: nothing to erase";
        case LinkStatus::erasingBegins:      return "erasing begins";
        // Here value1 is the length in bytes, and value2 is not shown.
        case LinkStatus::writeLengthChanged: return "the write is " + counted (value1, "byte", "bytes") + " long";
        case LinkStatus::lengthBeyondFile:   return "the image is shorter than the wave area: the write ends with the image";
        case LinkStatus::rangeShortened:     return "the write reached past the flash's last sector and ends there";
        case LinkStatus::allErased:          return "every sector of the write is erased";
        case LinkStatus::writingBegins:      return "writing begins";
        case LinkStatus::cannotOpenImage:    return "the image file cannot be opened";
        case LinkStatus::writeFinished:      return "the module reported the write finished";
        case LinkStatus::blockComplete:      return "the module took every chunk of the block";
        // value1 counts sectors from zero and value2 is their total, hence the added 1: the values
        // 0 and 8 read "erasing sector 1 of 8", and 7 and 8 read "erasing sector 8 of 8".
        case LinkStatus::eraseProgress:      return "erasing sector " + juce::String (value1 + 1) + " of " + juce::String (value2);
        // No 1 is added here, because value1 is an amount already taken and not an index: it can
        // be 0 at the start and equals value2 at the end.
        case LinkStatus::transferProgress:   return juce::String (value1) + " of " + counted (value2, "byte", "bytes") + " taken";
        case LinkStatus::noResponse:         return "the module did not answer";
        case LinkStatus::outputInUse:        return "another program holds the module's output";
        case LinkStatus::inputInUse:         return "another program reads the module's input";
        case LinkStatus::outputThroughConnection: return "the job goes through another program's connection to the module's output";
        // Each case above returns, so only a status without a case gets past the switch.
        default: break;
    }

    // Both raw values are shown because their meaning is unknown here, and the caller adds the
    // status number, so the log line loses nothing that was reported.
    return "an unknown status with the values " + juce::String (value1) + " and " + juce::String (value2);
}
} // namespace

juce::String describeStatusInWords (int status, int value1, int value2)
{
    // The number follows known and unknown statuses alike, so a log line can be matched to its
    // LinkStatus value even if the wording changes.
    return wordsFor (status, value1, value2) + " (status " + juce::String (status) + ")";
}
