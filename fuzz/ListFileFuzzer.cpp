#include "FuzzSupport.h"

#include "image/ListFileReader.h"

// Feeds arbitrary bytes to the list-file reader, as "Load List" and every .ini on the command
// line hand it a file. Whatever it accepts must survive a save and a load unchanged: the writer's
// escaping and the reader's decoding have to agree on every name and path a file can carry.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    silenceUserMessages();

    const auto reading = parseListFile (data, size);

    if (! reading.wasRead())
    {
        require (reading.entries.empty());
        require (reading.problem.isNotEmpty());
        return 0;
    }

    const auto saved = listFileText (reading.entries);
    const auto again = parseListFile (saved.toRawUTF8(), saved.getNumBytesAsUTF8());

    require (again.wasRead());
    require (again.entries == reading.entries);
    return 0;
}
