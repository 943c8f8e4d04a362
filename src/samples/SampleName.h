#pragma once

#include <juce_core/juce_core.h>

// The name under which an added file is listed: the text after the path's last separator of
// this platform (a backslash on Windows, a slash elsewhere), or the whole path when it holds
// none. Every road that adds files by path names them here.
juce::String sampleNameFromPath (const juce::String& path);
