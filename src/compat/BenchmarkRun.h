#pragma once

#include <benchmark/benchmark.h>

#include <type_traits>
#include <utility>

// Whether a benchmark's run ended without a figure: it skipped itself or met an error
// (state.SkipWithError). Google Benchmark 1.7 (Debian 12) says so in Run::error_occurred; 1.8 and
// later (Debian 13 has 1.9) in Run::skipped. The library has no version macro, so the member that
// exists is the one read.
namespace compat
{
namespace detail
{
template <typename Run, typename = void>
struct HasSkipped : std::false_type
{
};

template <typename Run>
struct HasSkipped<Run, std::void_t<decltype (std::declval<const Run&>().skipped)>> : std::true_type
{
};
} // namespace detail

template <typename Run>
bool runHasNoFigure (const Run& run)
{
    if constexpr (detail::HasSkipped<Run>::value)
        return run.skipped != 0;
    else
        return run.error_occurred;
}
} // namespace compat
