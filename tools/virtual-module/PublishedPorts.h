#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

// MIDI ports that other programs on this computer see as a device's, created under a name of our
// choosing (JUCE's createNewDevice). One file per platform: PublishedPortsJuce.cpp where JUCE can
// create them (ALSA on Linux, CoreMIDI on macOS), PublishedPortsWindows.cpp where Windows' MIDI
// system has no such ports and nullptr says so.
std::unique_ptr<juce::MidiOutput> createPublishedOutput (const juce::String& name);
std::unique_ptr<juce::MidiInput> createPublishedInput (const juce::String& name, juce::MidiInputCallback* callback);
