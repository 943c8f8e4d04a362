#pragma once

#include <juce_core/juce_core.h>

#include <mutex>
#include <utility>

// The one handler of a kind that the process has installed (the way user messages are shown, the
// way questions are asked), which the application sets once and tests replace for a while.
template <typename Handler>
class InstalledHandler final
{
public:
    // A copy: a modal box keeps the message loop running, and a handler replaced meanwhile must
    // not be destroyed while it is being called.
    static Handler get()
    {
        const std::lock_guard<std::mutex> guard (lock());
        return handler();
    }

    // Installs this one and returns the one it replaces.
    static Handler set (Handler replacement)
    {
        const std::lock_guard<std::mutex> guard (lock());
        std::swap (handler(), replacement);
        return replacement;
    }

    // Installs a handler for as long as it lives, then puts the previous one back.
    class Scoped final
    {
    public:
        explicit Scoped (Handler replacement) : previous (set (std::move (replacement))) {}
        ~Scoped() { set (std::move (previous)); }

    private:
        Handler previous;

        JUCE_DECLARE_NON_COPYABLE (Scoped)
    };

private:
    static std::mutex& lock()
    {
        static std::mutex mutex;
        return mutex;
    }

    static Handler& handler()
    {
        static Handler installed;
        return installed;
    }
};
