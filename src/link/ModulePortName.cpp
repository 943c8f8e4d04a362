#include "ModulePortName.h"

juce::String findModuleNameWord (const juce::String& portName)
{
    for (const auto* word : kModuleNameWords)
        if (portName.contains (word))
            return word;

    return {};
}

bool isModulePortName (const juce::String& portName)
{
    return findModuleNameWord (portName).isNotEmpty();
}
