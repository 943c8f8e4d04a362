/*
 * Checks a device name by form alone, one to three numbers of up to three digits: "hw:1,0" passes,
 * "hw:" and "hw:1,,0" fail.
 */
#include "RawMidiDeviceCable.h"

bool RawMidiDeviceCable::isDeviceName (const juce::String& device)
{
    if (! device.startsWith ("hw:"))
        return false;

    juce::StringArray numbers;
    numbers.addTokens (device.substring (3), ",", {});

    if (numbers.isEmpty() || numbers.size() > 3)
        return false;

    for (const auto& number : numbers)
        if (number.isEmpty() || number.length() > 3 || ! number.containsOnly ("0123456789"))
            return false;

    return true;
}
