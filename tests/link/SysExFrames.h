#pragma once

#include "link/protocol/SysExProtocol.h"

#include <vector>

using Bytes = std::vector<juce::uint8>;

// A whole message built from the named parts: header, command, values, SysEx end.
inline Bytes frame (juce::uint8 command, const Bytes& values)
{
    Bytes bytes (SysEx::kHeader.begin(), SysEx::kHeader.end());
    bytes.push_back (command);
    bytes.insert (bytes.end(), values.begin(), values.end());
    bytes.push_back (SysEx::kSysExEnd);
    return bytes;
}
