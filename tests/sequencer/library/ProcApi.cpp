#undef _FORTIFY_SOURCE
// The kernel's /proc/asound/cardC/midiD files of the stand-in's cards: a program that opens one
// (with open or fopen, as JUCE's file streams and std::ifstream do) reads the text the broker's
// card prints, as the kernel's snd_rawmidi_proc_info_read prints it; every other path is the
// system's own. A card that is not plugged in has no such file (ENOENT).
//
// TORVESK_STANDIN_MIDI_PROC makes the file differ from the kernel's, for the tests of a program
// that reads it: "missing" (no file), or "unparsable" (its room reads "?").

#include "BrokerChannel.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace
{
using namespace torvesk::seq;

// The card and device of "/proc/asound/cardC/midiD"; false for any other path.
bool isMidiProcPath (const char* path, int& card, int& device)
{
    if (path == nullptr)
        return false;

    int used = 0;
    return std::sscanf (path, "/proc/asound/card%d/midi%d%n", &card, &device, &used) == 2 && path[used] == '\0'
        && card >= 0 && device >= 0;
}

std::string adjusted (std::string text)
{
    const char* how = std::getenv ("TORVESK_STANDIN_MIDI_PROC");

    if (how != nullptr && std::strcmp (how, "unparsable") == 0)
        for (auto at = text.find ("Avail        : "); at != std::string::npos; at = text.find ("Avail        : ", at + 1))
        {
            const auto end = text.find ('\n', at);
            text.replace (at, end - at, "Avail        : ?");
        }

    return text;
}

// A descriptor that reads the card's text; -1 with errno when there is no such file.
int openMidiProc (int card, int device)
{
    const char* how = std::getenv ("TORVESK_STANDIN_MIDI_PROC");

    if (how != nullptr && std::strcmp (how, "missing") == 0)
    {
        errno = ENOENT;
        return -1;
    }

    BrokerChannel channel;
    const CardPayload select { card, 0 };
    const CardPayload which { card, device };
    Frame reply;

    if (channel.open() < 0 || channel.request (Request::controlOpen, &select, sizeof (select)) < 0
        || channel.request (Request::rawMidiProc, &which, sizeof (which), &reply) < 0)
    {
        errno = ENOENT;
        return -1;
    }

    const auto text = adjusted (std::string (reply.payload.begin(), reply.payload.end()));
    const int fd = ::memfd_create ("midi proc", MFD_CLOEXEC);

    if (fd < 0)
        return -1;

    if (::write (fd, text.data(), text.size()) != (ssize_t) text.size() || ::lseek (fd, 0, SEEK_SET) != 0)
    {
        ::close (fd);
        errno = EIO;
        return -1;
    }

    return fd;
}

template <typename Function>
Function next (const char* name)
{
    return reinterpret_cast<Function> (::dlsym (RTLD_NEXT, name));
}

int openThrough (const char* name, const char* path, int flags, va_list arguments)
{
    mode_t mode = 0;

    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE)
        mode = (mode_t) va_arg (arguments, int);

    int card = 0, device = 0;

    if (isMidiProcPath (path, card, device))
    {
        // The kernel's file may only be read.
        if ((flags & O_ACCMODE) != O_RDONLY)
        {
            errno = EACCES;
            return -1;
        }

        return openMidiProc (card, device);
    }

    using Open = int (*) (const char*, int, ...);
    static const auto real = next<Open> (name);
    return real (path, flags, mode);
}

FILE* fopenThrough (const char* name, const char* path, const char* mode)
{
    int card = 0, device = 0;

    if (isMidiProcPath (path, card, device) && mode != nullptr && mode[0] == 'r' && std::strchr (mode, '+') == nullptr)
    {
        const int fd = openMidiProc (card, device);
        return fd < 0 ? nullptr : ::fdopen (fd, "r");
    }

    using Fopen = FILE* (*) (const char*, const char*);
    static const auto real = next<Fopen> (name);
    return real (path, mode);
}
} // namespace

extern "C"
{
__attribute__ ((visibility ("default"))) int open (const char* path, int flags, ...)
{
    va_list arguments;
    va_start (arguments, flags);
    const int result = openThrough ("open", path, flags, arguments);
    va_end (arguments);
    return result;
}

__attribute__ ((visibility ("default"))) int open64 (const char* path, int flags, ...)
{
    va_list arguments;
    va_start (arguments, flags);
    const int result = openThrough ("open64", path, flags, arguments);
    va_end (arguments);
    return result;
}

__attribute__ ((visibility ("default"))) FILE* fopen (const char* path, const char* mode)
{
    return fopenThrough ("fopen", path, mode);
}

__attribute__ ((visibility ("default"))) FILE* fopen64 (const char* path, const char* mode)
{
    return fopenThrough ("fopen64", path, mode);
}
}
