#pragma once

#include <juce_core/juce_core.h>

// The two list-file dialogs. Both open in the working folder, asked for anew each time (or at
// the dialog's own default place when there is none), and return the chosen file's full path, or
// empty text when the user cancels.
juce::String chooseListFileToLoad();
juce::String chooseListFileToSave();
