// The help document's opener on Linux and other POSIX desktops: the desktop's opener program,
// started by posix_spawnp from an argument list.
#include "HelpDocument.h"

#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace HelpDocument
{
bool startDetached (const juce::StringArray& arguments)
{
    if (arguments.isEmpty())
        return false;

    std::vector<std::string> storage;

    for (const auto& argument : arguments)
        storage.push_back (argument.toStdString());

    std::vector<char*> argv;

    for (auto& argument : storage)
        argv.push_back (argument.data());

    argv.push_back (nullptr);

    pid_t pid = 0;

    if (::posix_spawnp (&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;

    // Nobody waits for the opener; reap it when it ends so it leaves no zombie behind.
    std::thread ([pid] { ::waitpid (pid, nullptr, 0); }).detach();
    return true;
}

juce::StringArray openerArguments (const juce::File& document)
{
   #if JUCE_MAC
    return { "open", document.getFullPathName() };
   #else
    return { "xdg-open", document.getFullPathName() };
   #endif
}
} // namespace HelpDocument
