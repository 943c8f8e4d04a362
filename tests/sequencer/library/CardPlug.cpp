// torvesk_standin_plug_card: a test process plugs a MIDI interface card into the stand-in and
// plays the device at its far end. The product's `wavtransfer module --card` finds this with
// dlsym (RTLD_DEFAULT, ...); its name and signature must not change.

#include "SocketIo.h"
#include "../wire/Protocol.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
    using namespace torvesk::seq;

    // A device that writes faster than the link carries should soon find its socket full.
    constexpr int deviceSendBufferSize = 4096;

    // Reads exactly `size` bytes, and no more: what follows on this socket is the wire's.
    bool receiveExactly (int fd, void* target, std::size_t size)
    {
        auto* bytes = static_cast<char*> (target);

        while (size > 0)
        {
            const auto received = ::recv (fd, bytes, size, 0);

            if (received < 0 && errno == EINTR)
                continue;

            if (received <= 0)
                return false;

            bytes += received;
            size -= (std::size_t) received;
        }

        return true;
    }
}

extern "C" __attribute__ ((visibility ("default")))
int torvesk_standin_plug_card (const char* name, unsigned int bytesPerSecond, int* cardNumber)
{
    if (name == nullptr || cardNumber == nullptr || bytesPerSecond == 0)
        return -EINVAL;

    const auto nameLength = std::strlen (name);

    if (nameLength < 1 || nameLength >= (std::size_t) nameCapacity)
        return -EINVAL;

    const int fd = connectToBroker();

    if (fd < 0)
        return -ENODEV;

    // From here on the socket blocks, as the caller expects of it.
    ::fcntl (fd, F_SETFL, ::fcntl (fd, F_GETFL) & ~O_NONBLOCK);

    PlugCardPayload plug {};
    plug.bytesPerSecond = bytesPerSecond;
    std::memcpy (plug.name, name, nameLength);

    const FrameHeader header { (std::uint32_t) sizeof (plug), (std::int32_t) Request::plugCard };
    FrameHeader reply {};

    if (sendAll (fd, { { const_cast<FrameHeader*> (&header), sizeof (header) }, { &plug, sizeof (plug) } }, -1,
                 Clock::now() + std::chrono::seconds (30)) != 0
        || ! receiveExactly (fd, &reply, sizeof (reply)) || reply.payloadSize != 0)
    {
        ::close (fd);
        return -ENODEV;
    }

    if (reply.code < 0)
    {
        ::close (fd);
        return reply.code;
    }

    const int sendBuffer = deviceSendBufferSize;
    ::setsockopt (fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof (sendBuffer));

    // The connect's send timeout must not turn a blocked write into an error.
    timeval noTimeout {};
    ::setsockopt (fd, SOL_SOCKET, SO_SNDTIMEO, &noTimeout, sizeof (noTimeout));

    *cardNumber = reply.code;
    return fd;
}
