#pragma once

#include <juce_core/juce_core.h>

// Each of our workarounds for a fault of JUCE's was written against JUCE's own sources, of the
// versions it names beside itself, and says so to the compiler:
//
//     static_assert (compat::isCheckedJuce (0x070005, 0x080006), "... what to read ...");
//
// A JUCE that a workaround was not read against may have mended the fault, moved it, or changed
// what the workaround relies on, so the build stops there, and the message names the JUCE sources
// to read. Read them in the new JUCE, run the tests the workaround names, then add the version.
namespace compat
{
template <typename... Versions>
constexpr bool isCheckedJuce (Versions... versions)
{
    return ((JUCE_VERSION == versions) || ...);
}

// Whether the JUCE being built is older than the given one, for a fault that a later JUCE mended.
constexpr bool juceIsOlderThan (int version)
{
    return JUCE_VERSION < version;
}
} // namespace compat
