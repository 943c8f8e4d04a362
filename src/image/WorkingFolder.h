#pragma once

#include <juce_core/juce_core.h>

// The folder that holds the wave ROM image and where the list dialogs open: the user's
// per-user application-data folder itself, with no folder of our own inside it. On Linux this is
// $XDG_CONFIG_HOME when it holds an absolute path, otherwise ~/.config.
namespace WorkingFolder
{
// The folder's full path, asked for anew and never created; empty when it cannot be had.
juce::String find();

// The image file inside a working folder; an empty File when the folder path is empty, so that
// no image is ever written to a folder nobody chose.
juce::File imageFileIn (const juce::String& workingFolderPath);

inline constexpr const char* imageFileName = "rwtemp.rom";
} // namespace WorkingFolder
