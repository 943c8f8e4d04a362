#include "CardDevice.h"

#include <cerrno>
#include <dlfcn.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace torvesk::test
{

namespace
{
    using PlugCard = int (*) (const char*, unsigned int, int*);
}

CardDevice::CardDevice (const std::string& name, unsigned int bytesPerSecond)
{
    auto plug = reinterpret_cast<PlugCard> (::dlsym (RTLD_DEFAULT, "torvesk_standin_plug_card"));
    fd = plug != nullptr ? plug (name.c_str(), bytesPerSecond, &cardNumber) : -ENOSYS;
}

CardDevice::~CardDevice()
{
    unplug();
}

void CardDevice::unplug()
{
    if (fd >= 0)
        ::close (fd);

    fd = -1;
}

std::vector<std::uint8_t> CardDevice::read (std::size_t count, std::chrono::milliseconds timeout)
{
    std::vector<std::uint8_t> bytes;
    const auto deadline = Clock::now() + timeout;

    while (fd >= 0 && bytes.size() < count)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now()).count();
        pollfd descriptor { fd, POLLIN, 0 };

        if (left <= 0 || ::poll (&descriptor, 1, (int) left) <= 0)
            break;

        std::uint8_t buffer[4096];
        const auto received = ::recv (fd, buffer, std::min (sizeof (buffer), count - bytes.size()), MSG_DONTWAIT);

        if (received == 0 || (received < 0 && errno != EAGAIN && errno != EINTR))
            break;

        if (received > 0)
        {
            bytes.insert (bytes.end(), buffer, buffer + received);
            lastByteAt = Clock::now();
        }
    }

    return bytes;
}

bool CardDevice::write (const std::vector<std::uint8_t>& bytes)
{
    std::size_t sent = 0;

    while (fd >= 0 && sent < bytes.size())
    {
        const auto written = ::send (fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);

        if (written < 0 && errno == EINTR)
            continue;

        if (written <= 0)
            return false;

        sent += (std::size_t) written;
    }

    return sent == bytes.size();
}

} // namespace torvesk::test
