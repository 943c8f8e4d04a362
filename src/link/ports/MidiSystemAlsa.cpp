#include "MidiSystem.h"

#include "QuietAlsa.h"

#include <alsa/asoundlib.h>

#include <cerrno>
#include <grp.h>
#include <sys/stat.h>

namespace
{
// The sequencer's device, which the kernel's snd-seq module makes.
constexpr const char* sequencerDevice = "/dev/snd/seq";

// The same open as JUCE's own MIDI code makes: 0, or a negative errno.
int openSequencer()
{
    silenceAlsaErrorPrinting();

    snd_seq_t* sequencer = nullptr;
    const auto result = snd_seq_open (&sequencer, "default", SND_SEQ_OPEN_DUPLEX, 0);

    if (result < 0 || sequencer == nullptr)
        return result < 0 ? result : -ENODEV;

    snd_seq_close (sequencer);
    return 0;
}

// What a user refused the device can do: join the group the device gives its rights to, or,
// where the system's device rules gave it to no group (root's alone), have them fixed.
juce::String whatThisUserCanDo()
{
    struct stat info {};

    if (::stat (sequencerDevice, &info) == 0 && (info.st_mode & S_IRGRP) != 0 && (info.st_mode & S_IWGRP) != 0
        && info.st_gid != 0)
    {
        const auto* group = ::getgrgid (info.st_gid);
        const auto name = group != nullptr ? juce::String::fromUTF8 (group->gr_name) : juce::String ((int) info.st_gid);
        return "add the user to the group " + name + ", which may open it, and log in again";
    }

    return juce::String ("only root may open it: the system's device rules (udev) give it to no group; ")
           + "on Debian they give it to the group audio, which the user then joins";
}
} // namespace

bool canOpenMidiSystem()
{
    return openSequencer() == 0;
}

juce::String whyThereIsNoMidiSystem()
{
    const auto result = openSequencer();

    if (result == 0)
        return {};

    const juce::String opening = "the ALSA sequencer could not be opened";

    if (result == -ENOENT || result == -ENODEV || result == -ENXIO)
        return opening + " (" + sequencerDevice + " is missing): the kernel's sequencer may not be loaded; "
               "\"sudo modprobe snd-seq\" loads it, and a sound card or MIDI interface plugged in loads it too";

    if (result == -EACCES || result == -EPERM)
        return opening + " (" + sequencerDevice + ": " + snd_strerror (result) + "): this user may not open it; "
               + whatThisUserCanDo();

    return opening + " (" + juce::String (snd_strerror (result)) + ")";
}
