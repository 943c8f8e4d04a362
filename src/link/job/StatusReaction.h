#pragma once

#include "ProgramJob.h"

// What the user sees for each status of the module link, and what follows it: one table for the
// window and the command line alike. reactToStatus walks a row in a fixed order:
//   1. the information box, when the row has one (through showUserMessage: a modal box in the
//      window, stderr on the command line); the message loop keeps running while it is open;
//   2. the reset after a failure: hide the progress, empty the queue, search again, not
//      connected, job buttons disabled;
//   3. the progress display, the job buttons, the status line and the connection flag;
//   4. the next command of the job (status 0), or the reset when none is left;
//   5. the end of the program.

// Where the reaction shows itself. The window implements it with its components, the command line
// with its terminal.
class StatusDisplay
{
public:
    virtual ~StatusDisplay() = default;

    virtual void setJobButtonsEnabled (bool enabled) = 0;
    virtual void setStatusLine (const juce::String& text) = 0;
    virtual void setModuleConnected (bool connected) = 0;

    // colour: the bar's foreground; fraction: value1 / value2 (not clamped; a last short chunk
    // takes it past 1). value1 and value2 as posted: sectors for erasing, bytes for writing.
    virtual void showProgress (juce::Colour colour, const juce::String& text, double fraction,
                               int status, int value1, int value2) = 0;

    // Hides the bar and sets its fraction back to 0.
    virtual void hideProgress() = 0;

    // The program ends.
    virtual void requestQuit() = 0;
};

struct StatusReaction
{
    enum class Change
    {
        unchanged,
        on,
        off
    };

    int status = -1;

    const char* informationText = nullptr;  // an information box, shown first
    bool resetsAfterFailure = false;

    enum class Progress
    {
        unchanged,
        show,
        hide
    };

    Progress progress = Progress::unchanged;
    juce::uint32 progressColour = 0;
    const char* progressText = nullptr;

    Change jobButtons = Change::unchanged;
    const char* statusLine = nullptr;
    Change moduleConnected = Change::unchanged;

    bool runsNextCommand = false;  // and resets when no command is left
    bool endsProgram = false;
};

namespace StatusText
{
inline constexpr const char* connected = "Connected to the Module !";
inline constexpr const char* connecting = "Module Connecting ...";
inline constexpr const char* erasing = "Erasing...";
inline constexpr const char* writing = "Writing...";
inline constexpr const char* finished = "Program finished. Please unplug and then plug the power!";
inline constexpr const char* noResponse = "Device no response,Please restart!";
inline constexpr const char* outputInUse = "Another program uses the module's port. Close it.";
inline constexpr const char* inputInUse = "Another program reads the module's input. Close it.";
// Short enough for the window's status line; the command line prints the link's full note instead.
inline constexpr const char* throughConnection = "Through the sound server: MIDI may break a chunk.";
} // namespace StatusText

inline constexpr juce::uint32 kErasingColour = 0xFFFF0000;
inline constexpr juce::uint32 kWritingColour = 0xFF00FF00;

// The row for a status; statuses without a row get one that changes nothing.
const StatusReaction& reactionTo (int status);

// What the reaction led to, for a caller that needs to know how the job stands.
enum class StatusOutcome
{
    carriesOn,   // nothing ended
    reset,       // a failure (or an emptied queue) reset the job and a new search began
    finished,    // the image was written; the program ends
    gaveUp       // no module was found; the program ends
};

// Reacts to one status on the message thread, as the table says.
StatusOutcome reactToStatus (int status, int value1, int value2, ProgramJob& job, StatusDisplay& display);

// Brings the display and the job back to idle and starts a new module search.
void resetAfterFailure (ProgramJob& job, StatusDisplay& display);
