#include "FaultGrammar.h"

#include <limits>

namespace
{
using When = ModuleFault::When;
using What = ModuleFault::What;

constexpr int highestCode = 127;

// A whole decimal number in [lowest, highest], without sign, spaces or anything else.
std::optional<int> parseNumber (const juce::String& text, int lowest, int highest)
{
    if (text.isEmpty() || text.length() > 9 || ! text.containsOnly ("0123456789"))
        return std::nullopt;

    const auto value = text.getIntValue();

    if (value < lowest || value > highest)
        return std::nullopt;

    return value;
}

ParsedFault problem (const juce::String& faultText, const juce::String& why)
{
    return { std::nullopt, "\"" + faultText + "\" is not a fault: " + why };
}
} // namespace

ParsedFault parseFaultSpec (const juce::String& faultText)
{
    auto parts = juce::StringArray::fromTokens (faultText, ":", {});
    ModuleFault fault;

    const auto whenText = parts[0];

    if (whenText == "identify")         fault.when = When::identify;
    else if (whenText == "loader")      fault.when = When::loader;
    else if (whenText == "flashcheck")  fault.when = When::flashCheck;
    else if (whenText == "erase")       fault.when = When::erase;
    else if (whenText == "chunk")       fault.when = When::chunk;
    else return problem (faultText, "WHEN is identify, loader, flashcheck, erase:N or chunk:N");

    const auto counted = fault.when == When::erase || fault.when == When::chunk;
    const auto expectedParts = counted ? 3 : 2;

    if (parts.size() != expectedParts)
        return problem (faultText, counted ? whenText + " needs its number and WHAT, as in " + whenText + ":3:silent"
                                      : whenText + " takes WHAT alone, as in " + whenText + ":silent");

    if (counted)
    {
        const auto number = parseNumber (parts[1], 1, std::numeric_limits<int>::max());

        if (! number)
            return problem (faultText, whenText + " counts from 1");

        fault.number = *number;
    }

    const auto whatText = parts[expectedParts - 1];
    const auto name = whatText.upToFirstOccurrenceOf ("=", false, false);
    const auto hasValue = whatText.containsChar ('=');
    const auto valueText = whatText.fromFirstOccurrenceOf ("=", false, false);

    if (name == "code" || name == "late")
    {
        const auto isCode = name == "code";
        const auto value = hasValue ? parseNumber (valueText, 0, isCode ? highestCode : kLongestLateMs) : std::nullopt;

        if (! value)
            return problem (faultText, isCode ? "code=K needs K from 0 to 127" : "late=MS needs MS from 0 to 600000");

        fault.what = isCode ? What::code : What::late;
        fault.value = *value;
        return { fault, {} };
    }

    if (hasValue)
        return problem (faultText, name + " takes no value");

    if (name == "silent")            fault.what = What::silent;
    else if (name == "busy")         fault.what = What::busy;
    else if (name == "busy-silent")  fault.what = What::busySilent;
    else if (name == "twice")        fault.what = What::twice;
    else return problem (faultText, "WHAT is code=K, silent, busy, busy-silent, late=MS or twice");

    return { fault, {} };
}

juce::String applyFaultSpecs (const juce::StringArray& faultTexts, VirtualModuleSettings& settings)
{
    std::vector<ModuleFault> faults;

    for (const auto& faultText : faultTexts)
    {
        const auto parsed = parseFaultSpec (faultText);

        if (! parsed.fault)
            return parsed.problem;

        faults.push_back (*parsed.fault);
    }

    settings.faults.insert (settings.faults.end(), faults.begin(), faults.end());
    return {};
}
