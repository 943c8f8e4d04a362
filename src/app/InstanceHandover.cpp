#include "InstanceHandover.h"

#include "PrivateRuntimeFolder.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
constexpr size_t maxMessageBytes = 8192;
constexpr int replyTimeoutMs = 2000;
constexpr int readTimeoutMs = 500;
constexpr char receivedByte = 'K';

bool makeAddress (const juce::File& file, sockaddr_un& address)
{
    const auto path = file.getFullPathName();
    address = {};
    address.sun_family = AF_UNIX;

    if (path.isEmpty() || (size_t) path.getNumBytesAsUTF8() >= sizeof (address.sun_path))
        return false;

    path.copyToUTF8 (address.sun_path, sizeof (address.sun_path));
    return true;
}

bool waitFor (int fd, short events, int timeoutMs)
{
    pollfd p { fd, events, 0 };
    return ::poll (&p, 1, timeoutMs) > 0;
}

bool peerIsThisUser (int fd)
{
    ucred credentials {};
    socklen_t size = sizeof (credentials);
    return ::getsockopt (fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0
           && credentials.uid == ::getuid();
}

// Reads until the peer ends its side, within a bounded size and time.
juce::MemoryBlock readMessage (int fd)
{
    juce::MemoryBlock message;
    char buffer[1024];
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) readTimeoutMs;

    while (message.getSize() < maxMessageBytes)
    {
        const auto now = juce::Time::getMillisecondCounter();

        if (now >= deadline || ! waitFor (fd, POLLIN, (int) (deadline - now)))
            break;

        const auto got = ::read (fd, buffer, sizeof (buffer));

        if (got <= 0)
            break;

        message.append (buffer, (size_t) got);
    }

    return message;
}
} // namespace

juce::File InstanceHandover::socketFile (const juce::String& appName)
{
    return privateRuntimeFile (appName, ".instance");
}

InstanceHandover::InstanceHandover (const juce::String& name,
                                    std::function<void (const juce::String&)> callback)
    : appName (name), onAnotherInstance (std::move (callback)), socketPath (socketFile (name))
{
    sockaddr_un address;

    if (! makeAddress (socketPath, address))
        return;

    const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);

    if (fd < 0)
        return;

    // This instance holds the instance lock, so a socket file left here belongs to a run that
    // ended without removing it.
    ::unlink (address.sun_path);

    if (::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0
        || ::listen (fd, 4) != 0)
    {
        ::close (fd);
        return;
    }

    listenFd = fd;
    juce::LinuxEventLoop::registerFdCallback (listenFd, [this] (int) { acceptConnection(); });
}

InstanceHandover::~InstanceHandover()
{
    if (listenFd < 0)
        return;

    juce::LinuxEventLoop::unregisterFdCallback (listenFd);
    ::close (listenFd);
    socketPath.deleteFile();
}

void InstanceHandover::acceptConnection()
{
    const int fd = ::accept4 (listenFd, nullptr, nullptr, SOCK_CLOEXEC);

    if (fd < 0)
        return;

    if (! peerIsThisUser (fd))
    {
        ::close (fd);
        return;
    }

    const auto message = readMessage (fd);
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (message.getData()),
                                              (int) message.getSize());
    const auto prefix = appName + "/";

    if (text.startsWith (prefix))
    {
        [[maybe_unused]] auto sent = ::write (fd, &receivedByte, 1);
        ::close (fd);

        if (onAnotherInstance)
            onAnotherInstance (text.substring (prefix.length()));

        return;
    }

    ::close (fd);
}

bool InstanceHandover::handOver (const juce::String& appName, const juce::String& commandLine)
{
    sockaddr_un address;

    if (! makeAddress (socketFile (appName), address))
        return false;

    const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);

    if (fd < 0)
        return false;

    bool received = false;

    if (::connect (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0
        && peerIsThisUser (fd))
    {
        const auto message = (appName + "/" + commandLine).toStdString();

        if (::write (fd, message.data(), message.size()) == (ssize_t) message.size())
        {
            ::shutdown (fd, SHUT_WR);
            char reply = 0;
            received = waitFor (fd, POLLIN, replyTimeoutMs) && ::read (fd, &reply, 1) == 1
                       && reply == receivedByte;
        }
    }

    ::close (fd);
    return received;
}
