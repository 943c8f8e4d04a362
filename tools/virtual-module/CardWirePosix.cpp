#include "CardWire.h"

#include <dlfcn.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace
{
// Offered only by the tests' stand-in for the sound system, which a test preloads into this
// process: it plugs a MIDI interface card in and hands back the cable's far end.
using PlugCard = int (*) (const char* name, unsigned int bytesPerSecond, int* cardNumber);
constexpr const char* plugCardSymbol = "torvesk_standin_plug_card";
} // namespace

CardWire::CardWire (const juce::String& name, int bytesPerSecond)
{
    const auto plugCard = reinterpret_cast<PlugCard> (dlsym (RTLD_DEFAULT, plugCardSymbol));

    if (plugCard == nullptr)
    {
        problem = "a card can only be plugged in where the tests' stand-in for the sound system runs; "
                  "on this computer the card is your MIDI interface and the module is the hardware behind it";
        return;
    }

    const auto result = plugCard (name.toRawUTF8(), (unsigned int) bytesPerSecond, &cardNumber);

    if (result < 0)
    {
        problem = "the card could not be plugged in: " + juce::String (std::strerror (-result));
        return;
    }

    descriptor = result;
}

CardWire::~CardWire()
{
    if (descriptor >= 0)
        ::close (descriptor);
}

int CardWire::read (juce::uint8* buffer, int capacity, int timeoutMs)
{
    pollfd wanted { descriptor, POLLIN, 0 };
    const auto ready = ::poll (&wanted, 1, timeoutMs);

    if (ready == 0 || (ready < 0 && errno == EINTR))
        return 0;

    if (ready < 0)
        return -1;

    const auto got = ::recv (descriptor, buffer, (std::size_t) capacity, 0);

    if (got < 0 && (errno == EINTR || errno == EAGAIN))
        return 0;

    return got > 0 ? (int) got : -1;
}

bool CardWire::write (const juce::uint8* bytes, std::size_t size)
{
    while (size > 0)
    {
        const auto sent = ::send (descriptor, bytes, size, MSG_NOSIGNAL);

        if (sent < 0 && errno == EINTR)
            continue;

        if (sent <= 0)
            return false;

        bytes += sent;
        size -= (std::size_t) sent;
    }

    return true;
}

void CardWire::shutDown()
{
    if (descriptor >= 0)
        ::shutdown (descriptor, SHUT_RDWR);
}
