#pragma once

#include <benchmark/benchmark.h>

#include <iostream>
#include <map>
#include <string>

// A console reporter that also keeps each benchmark's real time per iteration, so that a bench
// program can set our figure beside its peer's when all runs are done.
class SideBySideReporter final : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        for (const auto& run : runs)
            if (! run.error_occurred && run.iterations > 0 && run.run_type == Run::RT_Iteration)
                secondsPerIteration[run.run_name.function_name] = run.real_accumulated_time / (double) run.iterations;

        ConsoleReporter::ReportRuns (runs);
    }

    bool has (const std::string& name) const { return secondsPerIteration.count (name) > 0; }
    double seconds (const std::string& name) const { return secondsPerIteration.at (name); }

private:
    std::map<std::string, double> secondsPerIteration;
};

// Runs the registered benchmarks with the reporter, then hands it to printFigures.
template <typename PrintFigures>
int runSideBySide (int argc, char** argv, PrintFigures printFigures)
{
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    SideBySideReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    std::cout << std::endl;
    printFigures (reporter);
    benchmark::Shutdown();
    return 0;
}
