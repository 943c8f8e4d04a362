// The kernel's /proc/asound/cardC/midiD files of the stand-in's cards. A program reads who holds
// a card's raw MIDI device there (its owner's PID per direction), as it does on the kernel: the
// opens of those paths are answered with the broker's text, in a file of memory that reads,
// seeks and closes like any other. Every other path, and every path in a process that has no
// broker, goes to the C library's own open.
//
// TORVESK_STANDIN_MIDI_PROC makes the file differ from the kernel's, for the tests of a program
// that reads it: "missing" (no such file), or "unparsable" (each direction's room reads "?").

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

namespace torvesk::seq
{
namespace
{
    struct ProcPath
    {
        int card = -1;
        int device = -1;
    };

    // "/proc/asound/cardC/midiD" exactly.
    bool parseMidiProcPath (const char* path, ProcPath& parsed)
    {
        constexpr const char* prefix = "/proc/asound/card";

        if (path == nullptr || std::strncmp (path, prefix, std::strlen (prefix)) != 0)
            return false;

        int consumed = 0;

        if (std::sscanf (path, "/proc/asound/card%d/midi%d%n", &parsed.card, &parsed.device, &consumed) != 2)
            return false;

        return path[consumed] == 0 && parsed.card >= 0 && parsed.device >= 0;
    }

    bool testSettingIs (const char* wanted)
    {
        const char* setting = std::getenv ("TORVESK_STANDIN_MIDI_PROC");
        return setting != nullptr && std::strcmp (setting, wanted) == 0;
    }

    // The text as the test setting wants it.
    std::string adjusted (std::string text)
    {
        if (testSettingIs ("unparsable"))
        {
            constexpr const char* room = "  Avail        : ";

            for (auto at = text.find (room); at != std::string::npos; at = text.find (room, at + 1))
            {
                const auto valueAt = at + std::strlen (room);
                text.replace (valueAt, text.find ('\n', valueAt) - valueAt, "?");
            }
        }

        return text;
    }

    enum class Answer
    {
        notOurs,    // no broker: the C library opens the path
        opened,
        failed      // errno set
    };

    // A descriptor of a file in memory that holds the card's text.
    Answer openMidiProc (const char* path, int flags, int& fd)
    {
        ProcPath parsed;

        if (! parseMidiProcPath (path, parsed))
            return Answer::notOurs;

        BrokerChannel channel;

        if (channel.open() < 0)
            return Answer::notOurs;

        if ((flags & O_ACCMODE) != O_RDONLY)
        {
            errno = EACCES;     // the kernel's info files are read-only
            return Answer::failed;
        }

        if (testSettingIs ("missing"))
        {
            errno = ENOENT;
            return Answer::failed;
        }

        const CardPayload select { parsed.card, parsed.device };
        Frame reply;
        const int result = channel.request (Request::cardMidiProc, &select, sizeof (select), &reply);

        if (result < 0)
        {
            errno = -result;
            return Answer::failed;
        }

        fd = ::memfd_create ("stand-in proc file", (flags & O_CLOEXEC) != 0 ? MFD_CLOEXEC : 0);

        if (fd < 0)
            return Answer::failed;

        const auto text = adjusted (std::string (reply.payload.begin(), reply.payload.end()));

        if (! text.empty() && ::write (fd, text.data(), text.size()) != (ssize_t) text.size())
        {
            ::close (fd);
            errno = EIO;
            return Answer::failed;
        }

        ::lseek (fd, 0, SEEK_SET);
        return Answer::opened;
    }

    template <typename Function>
    Function next (const char* name)
    {
        return reinterpret_cast<Function> (::dlsym (RTLD_NEXT, name));
    }

    mode_t modeFrom (int flags, va_list arguments)
    {
        return (flags & (O_CREAT | O_TMPFILE)) != 0 ? (mode_t) va_arg (arguments, int) : 0;
    }

    template <typename Open>
    int openThrough (const char* name, const char* path, int flags, mode_t mode)
    {
        int fd = -1;

        switch (openMidiProc (path, flags, fd))
        {
            case Answer::opened:  return fd;
            case Answer::failed:  return -1;
            case Answer::notOurs: break;
        }

        static const auto real = next<Open> (name);
        return real (path, flags, mode);
    }

    template <typename OpenAt>
    int openAtThrough (const char* name, int directory, const char* path, int flags, mode_t mode)
    {
        int fd = -1;

        // Only absolute paths can name the file; the directory does not matter for them.
        switch (path != nullptr && path[0] == '/' ? openMidiProc (path, flags, fd) : Answer::notOurs)
        {
            case Answer::opened:  return fd;
            case Answer::failed:  return -1;
            case Answer::notOurs: break;
        }

        static const auto real = next<OpenAt> (name);
        return real (directory, path, flags, mode);
    }

    template <typename FOpen>
    FILE* fopenThrough (const char* name, const char* path, const char* mode)
    {
        int fd = -1;
        const int flags = mode != nullptr && std::strpbrk (mode, "wa+") != nullptr ? O_RDWR : O_RDONLY;

        switch (openMidiProc (path, flags, fd))
        {
            case Answer::opened:  return ::fdopen (fd, "r");
            case Answer::failed:  return nullptr;
            case Answer::notOurs: break;
        }

        static const auto real = next<FOpen> (name);
        return real (path, mode);
    }

    using OpenFunction = int (*) (const char*, int, ...);
    using OpenAtFunction = int (*) (int, const char*, int, ...);
    using FOpenFunction = FILE* (*) (const char*, const char*);
}
} // namespace torvesk::seq

using namespace torvesk::seq;

#define TORVESK_EXPORT extern "C" __attribute__ ((visibility ("default")))

TORVESK_EXPORT int open (const char* path, int flags, ...)
{
    va_list arguments;
    va_start (arguments, flags);
    const auto mode = modeFrom (flags, arguments);
    va_end (arguments);
    return openThrough<OpenFunction> ("open", path, flags, mode);
}

TORVESK_EXPORT int open64 (const char* path, int flags, ...)
{
    va_list arguments;
    va_start (arguments, flags);
    const auto mode = modeFrom (flags, arguments);
    va_end (arguments);
    return openThrough<OpenFunction> ("open64", path, flags, mode);
}

TORVESK_EXPORT int openat (int directory, const char* path, int flags, ...)
{
    va_list arguments;
    va_start (arguments, flags);
    const auto mode = modeFrom (flags, arguments);
    va_end (arguments);
    return openAtThrough<OpenAtFunction> ("openat", directory, path, flags, mode);
}

TORVESK_EXPORT int openat64 (int directory, const char* path, int flags, ...)
{
    va_list arguments;
    va_start (arguments, flags);
    const auto mode = modeFrom (flags, arguments);
    va_end (arguments);
    return openAtThrough<OpenAtFunction> ("openat64", directory, path, flags, mode);
}

// What a fortified open (_FORTIFY_SOURCE) calls when its flags are not known at compile time.
TORVESK_EXPORT int __open_2 (const char* path, int flags)
{
    return openThrough<OpenFunction> ("open", path, flags, 0);
}

TORVESK_EXPORT int __open64_2 (const char* path, int flags)
{
    return openThrough<OpenFunction> ("open64", path, flags, 0);
}

TORVESK_EXPORT FILE* fopen (const char* path, const char* mode)
{
    return fopenThrough<FOpenFunction> ("fopen", path, mode);
}

TORVESK_EXPORT FILE* fopen64 (const char* path, const char* mode)
{
    return fopenThrough<FOpenFunction> ("fopen64", path, mode);
}
