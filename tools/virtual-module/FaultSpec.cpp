#include "FaultSpec.h"

#include <limits>

namespace
{
using When = ModuleFault::When;
using What = ModuleFault::What;

constexpr int highestCode = 127;
constexpr int longestLateMs = 600000;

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

ParsedFault problem (const juce::String& spec, const juce::String& why)
{
    return { std::nullopt, "\"" + spec + "\" is not a fault: " + why };
}
} // namespace

ParsedFault parseFaultSpec (const juce::String& spec)
{
    auto parts = juce::StringArray::fromTokens (spec, ":", {});
    ModuleFault fault;

    const auto whenText = parts[0];

    if (whenText == "identify")         fault.when = When::identify;
    else if (whenText == "loader")      fault.when = When::loader;
    else if (whenText == "flashcheck")  fault.when = When::flashCheck;
    else if (whenText == "erase")       fault.when = When::erase;
    else if (whenText == "chunk")       fault.when = When::chunk;
    else return problem (spec, "WHEN is identify, loader, flashcheck, erase:N or chunk:N");

    const auto counted = fault.when == When::erase || fault.when == When::chunk;
    const auto expectedParts = counted ? 3 : 2;

    if (parts.size() != expectedParts)
        return problem (spec, counted ? whenText + " needs its number and WHAT, as in " + whenText + ":3:silent"
                                      : whenText + " takes WHAT alone, as in " + whenText + ":silent");

    if (counted)
    {
        const auto number = parseNumber (parts[1], 1, std::numeric_limits<int>::max());

        if (! number)
            return problem (spec, whenText + " counts from 1");

        fault.number = *number;
    }

    const auto whatText = parts[expectedParts - 1];
    const auto name = whatText.upToFirstOccurrenceOf ("=", false, false);
    const auto hasValue = whatText.containsChar ('=');
    const auto valueText = whatText.fromFirstOccurrenceOf ("=", false, false);

    if (name == "code" || name == "late")
    {
        const auto isCode = name == "code";
        const auto value = hasValue ? parseNumber (valueText, 0, isCode ? highestCode : longestLateMs) : std::nullopt;

        if (! value)
            return problem (spec, isCode ? "code=K needs K from 0 to 127" : "late=MS needs MS from 0 to 600000");

        fault.what = isCode ? What::code : What::late;
        fault.value = *value;
        return { fault, {} };
    }

    if (hasValue)
        return problem (spec, name + " takes no value");

    if (name == "silent")            fault.what = What::silent;
    else if (name == "busy")         fault.what = What::busy;
    else if (name == "busy-silent")  fault.what = What::busySilent;
    else if (name == "twice")        fault.what = What::twice;
    else return problem (spec, "WHAT is code=K, silent, busy, busy-silent, late=MS or twice");

    return { fault, {} };
}

juce::String applyFaultSpecs (const juce::StringArray& specs, VirtualModuleSettings& settings)
{
    std::vector<ModuleFault> faults;

    for (const auto& spec : specs)
    {
        const auto parsed = parseFaultSpec (spec);

        if (! parsed.fault)
            return parsed.problem;

        faults.push_back (*parsed.fault);
    }

    settings.faults.insert (settings.faults.end(), faults.begin(), faults.end());
    return {};
}
