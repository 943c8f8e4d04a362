#pragma once

#include "compat/BenchmarkRun.h"

#include <benchmark/benchmark.h>

#include <iostream>
#include <map>
#include <string>
#include <vector>

// A console reporter that also keeps each benchmark's real time per iteration, so that a bench
// program can set our figure beside its peer's when all runs are done. Where the runs were
// repeated, the median repetition's time is kept.
class SideBySideReporter final : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        for (const auto& run : runs)
        {
            if (compat::runHasNoFigure (run) || run.iterations <= 0)
                continue;

            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";

            if (median || (run.run_type == Run::RT_Iteration && medians.count (run.run_name.function_name) == 0))
                secondsPerIteration[run.run_name.function_name] = run.real_accumulated_time / (double) run.iterations;

            if (median)
                medians[run.run_name.function_name] = true;
        }

        ConsoleReporter::ReportRuns (runs);
    }

    bool has (const std::string& name) const { return secondsPerIteration.count (name) > 0; }
    double seconds (const std::string& name) const { return secondsPerIteration.at (name); }

private:
    std::map<std::string, double> secondsPerIteration;
    std::map<std::string, bool> medians;
};

// Runs the registered benchmarks with the reporter, then hands it to printFigures.
//
// Unless the command line says otherwise, each benchmark runs 7 times, the repetitions of ours
// and of the peer's interleaved in a random order, and the medians are compared. One run after
// the other on a shared machine lets a burst of other work land on one side only: single runs of
// the WAV reader beside libsndfile gave ratios from 0.78 to 1.53 on the same code.
template <typename PrintFigures>
int runSideBySide (int argc, char** argv, PrintFigures printFigures)
{
    std::vector<char*> arguments { argv[0] };
    std::string repetitions = "--benchmark_repetitions=7";
    std::string interleaving = "--benchmark_enable_random_interleaving=true";
    std::string aggregatesOnly = "--benchmark_report_aggregates_only=true";
    arguments.insert (arguments.end(), { repetitions.data(), interleaving.data(), aggregatesOnly.data() });
    arguments.insert (arguments.end(), argv + 1, argv + argc);
    int count = (int) arguments.size();

    benchmark::Initialize (&count, arguments.data());

    if (benchmark::ReportUnrecognizedArguments (count, arguments.data()))
        return 1;

    SideBySideReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    std::cout << std::endl;
    printFigures (reporter);
    benchmark::Shutdown();
    return 0;
}
