/*
 * Keeps each rule twice: on the parser, which enforces it, and in one list for the process, which
 * holds the user's words. The list stores bare pointers to the parser's options, so it has to be
 * emptied when that parser goes.
 */
#include "OptionRules.h"

#include <vector>

namespace
{
struct Rule
{
    CLI::Option* option;
    CLI::Option* other;
    bool excludes;  // false: option needs other
    juce::String text;
};

// One parser runs in a process; its rules are forgotten when it goes.
std::vector<Rule>& rules()
{
    static std::vector<Rule> declared;
    return declared;
}

// Compares addresses, so rules declared for another subcommand's options are passed over.
bool belongsTo (const CLI::App& command, const CLI::Option* option)
{
    for (const auto* declared : command.get_options())
        if (declared == option)
            return true;

    return false;
}
} // namespace

void OptionRules::exclude (CLI::Option* option, CLI::Option* other, const juce::String& text)
{
    option->excludes (other);
    rules().push_back ({ option, other, true, text });
}

void OptionRules::require (CLI::Option* option, CLI::Option* needed, const juce::String& text)
{
    option->needs (needed);
    rules().push_back ({ option, needed, false, text });
}

juce::String OptionRules::describeBrokenRule (const CLI::App& command)
{
    for (const auto& rule : rules())
    {
        if (! belongsTo (command, rule.option) || rule.option->count() == 0)
            continue;

        // One comparison serves both kinds: an excluding rule breaks when the other option was
        // given (true == true), a requiring one when it was not (false == false).
        if (rule.excludes == (rule.other->count() > 0))
            return rule.text;
    }

    return {};
}

void OptionRules::forgetAll()
{
    rules().clear();
}
