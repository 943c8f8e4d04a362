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

std::vector<bool> findSearchedPorts (const juce::StringArray& portNames, const juce::String& chosenName)
{
    std::vector<bool> searched ((std::size_t) portNames.size(), false);
    const auto exactOnly = chosenName.isNotEmpty() && portNames.contains (chosenName, false);

    for (int i = 0; i < portNames.size(); ++i)
    {
        const auto& name = portNames[i];

        if (chosenName.isEmpty())
            searched[(std::size_t) i] = isModulePortName (name);
        else
            searched[(std::size_t) i] = exactOnly ? name == chosenName : name.contains (chosenName);
    }

    return searched;
}
