#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace torvesk::seq
{

// A raw MIDI buffer: it holds at most `capacity` bytes, as the kernel's runtime buffer does, and
// never grows to take what does not fit.
class BoundedBytes
{
public:
    explicit BoundedBytes (std::size_t capacityToUse) : capacity (capacityToUse) {}

    std::size_t size() const noexcept       { return bytes.size(); }
    std::size_t room() const noexcept       { return capacity - bytes.size(); }
    std::size_t limit() const noexcept      { return capacity; }
    bool isEmpty() const noexcept           { return bytes.empty(); }

    // Copies as much as fits; returns how much that was.
    std::size_t append (const std::uint8_t* data, std::size_t count)
    {
        const auto taken = std::min (count, room());
        bytes.insert (bytes.end(), data, data + taken);
        return taken;
    }

    std::vector<std::uint8_t> take (std::size_t count)
    {
        count = std::min (count, bytes.size());
        std::vector<std::uint8_t> front (bytes.begin(), bytes.begin() + (std::ptrdiff_t) count);
        bytes.erase (bytes.begin(), bytes.begin() + (std::ptrdiff_t) count);
        return front;
    }

    void clear() noexcept   { bytes.clear(); }

    // A new size empties the buffer, as the kernel's resize does.
    void resize (std::size_t newCapacity)
    {
        capacity = newCapacity;
        bytes.clear();
    }

private:
    std::size_t capacity;
    std::deque<std::uint8_t> bytes;
};

} // namespace torvesk::seq
