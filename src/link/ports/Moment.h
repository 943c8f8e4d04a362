#pragma once

#include <cstdint>

// A point in the one order of what the link's threads note: when a reply arrived, when a message
// had left the host. Each now() takes the next number of one count for the whole process, so two
// moments taken on different threads compare as the two events did: a moment taken after another
// thread's became visible is the later one. No clock is read; only the order matters.
class Moment final
{
public:
    // Before every moment that now() gives.
    constexpr Moment() noexcept = default;

    static Moment now() noexcept;

    constexpr bool isBefore (Moment other) const noexcept { return count < other.count; }
    constexpr bool isAfter (Moment other) const noexcept { return other.count < count; }

private:
    constexpr explicit Moment (std::uint64_t countToUse) noexcept : count (countToUse) {}

    std::uint64_t count = 0;
};
