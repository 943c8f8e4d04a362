// The host's share of every transfer: how fast a chunk is packed into its DataChunk message,
// beside a plain copy of the same 4096 bytes, and how long one chunk takes from the host's send
// to the module's reply through the software module's thread.

#include "compat/BenchmarkRun.h"
#include "link/ports/MidiPorts.h"
#include "link/protocol/ModuleReply.h"
#include "link/protocol/SysExProtocol.h"
#include "virtual-module/VirtualModule.h"

#include <TorveskResources.h>

#include <benchmark/benchmark.h>

#include <array>
#include <condition_variable>
#include <cstring>
#include <iostream>
#include <map>
#include <mutex>
#include <random>

namespace
{
// The generator starts from a fixed seed, so each call returns the same bytes and the benchmarks
// all work on identical payloads from run to run.
std::array<juce::uint8, SysEx::kChunkSize> randomChunk()
{
    std::array<juce::uint8, SysEx::kChunkSize> chunk;
    std::mt19937 random (1);

    for (auto& byte : chunk)
        byte = (juce::uint8) random();

    return chunk;
}

// Times only the packing: one chunk is encoded again and again into the same buffer, and nothing
// is sent.
void DataChunkEncoding (benchmark::State& state)
{
    const auto chunk = randomChunk();
    std::array<juce::uint8, SysEx::kMessageBufferSize> buffer;

    for (auto _ : state)
    {
        // Without these two barriers the compiler could drop the encoding, since nothing reads the
        // buffer afterwards.
        benchmark::DoNotOptimize (SysEx::writeDataChunk (buffer.data(), buffer.size(), chunk.data()));
        benchmark::ClobberMemory();
    }

    // Counts the 4096 payload bytes, not the message length, so the rate compares directly with
    // the plain copy's.
    state.SetBytesProcessed ((std::int64_t) state.iterations() * (std::int64_t) SysEx::kChunkSize);
}

void MemcpyOfTheSameBytes (benchmark::State& state)
{
    const auto chunk = randomChunk();
    std::array<juce::uint8, SysEx::kMessageBufferSize> buffer;

    for (auto _ : state)
    {
        std::memcpy (buffer.data(), chunk.data(), chunk.size());
        benchmark::DoNotOptimize (buffer.data());
        benchmark::ClobberMemory();
    }

    state.SetBytesProcessed ((std::int64_t) state.iterations() * (std::int64_t) SysEx::kChunkSize);
}

// Waits for the module's status replies, as the link does on its MIDI thread.
class StatusWaiter final : public MidiInputPortCallback
{
public:
    void handleIncomingMidiMessage (MidiInputPort&, const juce::MidiMessage& message) override
    {
        if (recogniseReply (message).kind != ModuleReply::Kind::statusReply)
            return;

        {
            // The lock is released before the notify, so the woken thread does not run straight
            // into a held mutex.
            const std::lock_guard<std::mutex> guard (lock);
            ++replies;
        }

        arrived.notify_one();
    }

    // Takes exactly one reply off the count. A reply that came before the call is still counted,
    // so it returns at once; otherwise it blocks with no time limit, so call it only after sending
    // something that gets a status reply.
    void waitForReply()
    {
        std::unique_lock<std::mutex> guard (lock);
        arrived.wait (guard, [this] { return replies > 0; });
        --replies;
    }

private:
    std::mutex lock;
    std::condition_variable arrived;
    // Replies arrived but not yet waited for; read and changed only under the lock.
    int replies = 0;
};

// Keeps one chunk in flight: each iteration sends a chunk and blocks until its status reply has
// come back through the waiter.
void ChunkRoundTripThroughTheModule (benchmark::State& state)
{
    VirtualModuleSettings settings;
    settings.recordMessages = false;
    VirtualModule module (settings);
    StatusWaiter waiter;
    // The waiter is declared before the input, so it is destroyed after the port that calls it.
    auto input = module.getPorts().openInput (VirtualMidiPorts::inputIdentifier (0), waiter);
    auto output = module.getPorts().openOutput (module.getPorts().listOutputs()[0].identifier);
    input->start();

    std::array<juce::uint8, SysEx::kMessageBufferSize> buffer;
    // The message takes its own copy of the bytes, so the one buffer can be refilled for the next
    // send.
    const auto send = [&] (std::size_t length) { output->sendMessageNow (juce::MidiMessage (buffer.data(), (int) length)); };
    const auto chunk = randomChunk();

    // The product's loader: its sector map gives the module its sectors of 128 KiB.
    send (SysEx::writeBeginLoader (buffer.data(), buffer.size()));
    send (SysEx::writeDataChunk (buffer.data(), buffer.size(), reinterpret_cast<const juce::uint8*> (BinaryData::loaderdefault_bin)));
    // One wait covers both loader messages.
    waiter.waitForReply();

    // Four sectors of 32 chunks each, erased again before each is written again.
    constexpr juce::uint32 firstSectorWord = 0x5010000, sectorWords = 0x10000;
    // 32 chunks of 4096 bytes fill 131072 bytes, one 128 KiB sector; as that is 0x10000 words,
    // addresses count 2-byte words.
    constexpr int chunksPerSector = 32, sectorsUsed = 4;
    int chunkInSector = 0, sector = 0;

    for (auto _ : state)
    {
        if (chunkInSector == 0)
        {
            // Erasing and opening the write happen once per 32 chunks and are kept out of the
            // measured time.
            state.PauseTiming();
            // Sector 3, the last used, starts at 0x5010000 + 3 * 0x10000 = 0x5040000.
            const auto word = firstSectorWord + (juce::uint32) sector * sectorWords;
            send (SysEx::writeEraseSector (buffer.data(), buffer.size(), word));
            // The erase's reply must be used up here, or the next chunk's wait would return on it
            // too early.
            waiter.waitForReply();
            send (SysEx::writeBeginFlashWrite (buffer.data(), buffer.size(), word));
            state.ResumeTiming();
        }

        send (SysEx::writeDataChunk (buffer.data(), buffer.size(), chunk.data()));
        waiter.waitForReply();

        if (++chunkInSector == chunksPerSector)
        {
            chunkInSector = 0;
            // After sector 3 this wraps to 0.
            sector = (sector + 1) % sectorsUsed;
        }
    }

    if (! module.getProtocolErrors().isEmpty())
        state.SkipWithError (module.getProtocolErrors()[0].toRawUTF8());

    state.SetBytesProcessed ((std::int64_t) state.iterations() * (std::int64_t) SysEx::kChunkSize);
}

// Keeps each run's time per iteration, so that the figures can be set side by side at the end.
class FiguresReporter final : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        // Keyed by the bare function name, without suffixes such as the real-time one, so
        // printFigures can look it up. A later run of the same function replaces the earlier
        // figure.
        for (const auto& run : runs)
            if (! compat::runHasNoFigure (run) && run.iterations > 0)
                secondsPerIteration[run.run_name.function_name] = run.real_accumulated_time / (double) run.iterations;

        ConsoleReporter::ReportRuns (runs);
    }

    void printFigures() const
    {
        const auto megabytesPerSecond = [this] (const std::string& name)
        {
            // For example, 4096 bytes in 2 microseconds give 2048 MB/s.
            return (double) SysEx::kChunkSize / secondsPerIteration.at (name) / 1.0e6;
        };

        // A benchmark filter can leave either one out, and at() would throw on a missing name.
        if (secondsPerIteration.count ("DataChunkEncoding") && secondsPerIteration.count ("MemcpyOfTheSameBytes"))
        {
            const auto encoding = megabytesPerSecond ("DataChunkEncoding");
            const auto copying = megabytesPerSecond ("MemcpyOfTheSameBytes");
            std::cout << "\nDataChunk encoding: " << encoding << " MB/s of payload"
                      << "  (memcpy of the same bytes: " << copying << " MB/s, "
                      << copying / encoding << " times as fast)\n";
        }

        if (secondsPerIteration.count ("ChunkRoundTripThroughTheModule"))
            std::cout << "One chunk through the software module's thread and back: "
                      << secondsPerIteration.at ("ChunkRoundTripThroughTheModule") * 1.0e6 << " microseconds\n";
    }

private:
    std::map<std::string, double> secondsPerIteration;
};
} // namespace

BENCHMARK (DataChunkEncoding)->UseRealTime();
BENCHMARK (MemcpyOfTheSameBytes)->UseRealTime();
// Part of the work runs on the module's thread, which this thread's CPU time would miss, so wall
// time is used.
BENCHMARK (ChunkRoundTripThroughTheModule)->UseRealTime()->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);

    // Initialize has already removed the flags it knows, so whatever remains is an error.
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    FiguresReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    reporter.printFigures();
    benchmark::Shutdown();
    return 0;
}
