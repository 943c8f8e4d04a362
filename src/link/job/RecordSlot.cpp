#include "RecordSlot.h"

namespace RecordSlot
{
juce::String describe (Content content)
{
    switch (content)
    {
        case Content::symbolicLink: return "a symbolic link";
        case Content::folder:       return "a folder";
        case Content::fifo:         return "a FIFO";
        case Content::otherKind:    return "a device or a socket";
        case Content::nothing:
        case Content::regularFile:  break;
    }

    return {};
}
} // namespace RecordSlot
