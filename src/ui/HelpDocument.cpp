#include "HelpDocument.h"

namespace HelpDocument
{
bool open (const juce::File& folder, const Launcher& launch)
{
    const auto document = folder.getChildFile (fileName);

    if (! document.existsAsFile())
        return false;

    const auto arguments = openerArguments (document);
    return ! arguments.isEmpty() && launch (arguments);
}
} // namespace HelpDocument
