#pragma once

#include <cerrno>
#include <cstdlib>
#include <string>

namespace torvesk::seq
{

struct HardwareName
{
    int card = -1;
    int device = 0;
    int subdevice = -1;     // -1: whichever is free
};

// Reads "hw:C", "hw:C,D" or "hw:C,D,S" into `name`. 0, -ENOENT for a name that is not a
// hardware one (libasound knows no such device), or -ENODEV when the card part is no number
// (libasound cannot find such a card).
inline int parseHardwareName (const char* text, int maxParts, HardwareName& name)
{
    const std::string prefix = "hw:";

    if (text == nullptr || std::string (text).compare (0, prefix.size(), prefix) != 0)
        return -ENOENT;

    int* parts[] = { &name.card, &name.device, &name.subdevice };
    const char* cursor = text + prefix.size();

    for (int i = 0; i < maxParts; ++i)
    {
        char* end = nullptr;
        const long value = std::strtol (cursor, &end, 10);

        if (end == cursor || value < -1 || value > 255)
            return -ENODEV;

        *parts[i] = (int) value;

        if (*end == 0)
            return 0;

        if (*end != ',')
            return -ENODEV;

        cursor = end + 1;
    }

    return -ENODEV;
}

} // namespace torvesk::seq
