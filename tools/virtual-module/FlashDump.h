#pragma once

#include <juce_core/juce_core.h>

class VirtualModule;

// What the software module's flash holds where the programming job writes the image: from the
// image's byte address on, up to the end of the highest sector the module erased. Both `wavtransfer program
// --virtual --flash-dump` and `wavtransfer module --flash-dump` write exactly these bytes, so a
// test can compare either with the image.
juce::MemoryBlock readImageAreaDump (const VirtualModule& module);

// Writes the dump to a file; false when it cannot be written, and then `failure` says why with
// the path and the system's reason.
bool writeImageAreaDump (const VirtualModule& module, const juce::File& destination, juce::int64& bytesWritten,
                         juce::String& failure);
bool writeImageAreaDump (const VirtualModule& module, const juce::File& destination, juce::int64& bytesWritten);
