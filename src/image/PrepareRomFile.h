#pragma once

#include "CWaveRomBuilder.h"

#include "samples/SampleList.h"

// Builds the image that "Send to Module" sends, from the sample list and the WaveStart text
// (read as hexadecimal, every non-hex character skipped, like "0x502"), and reports whether it is
// ready to be sent. The image goes to imageFile, by default the builder's working folder's
// rwtemp.rom. A sample whose file was not read keeps its slot as a silent sample of its own name;
// the user is told once which ones, before the image is built. An empty list gives no image and
// no message; every other refusal (nothing but unread samples among them) is told to the user.
// The list itself is never changed.
bool prepareRomFile (CWaveRomBuilder& builder, const SampleList& list, const juce::String& waveStartText,
                     const juce::File& imageFile);

bool prepareRomFile (CWaveRomBuilder& builder, const SampleList& list, const juce::String& waveStartText);
