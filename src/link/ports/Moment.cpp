/*
 * Numbers moments from one atomic counter, starting at 1, above the default 0.
 */
#include "Moment.h"

#include <atomic>

Moment Moment::now() noexcept
{
    static std::atomic<std::uint64_t> last { 0 };
    return Moment (last.fetch_add (1) + 1);
}
