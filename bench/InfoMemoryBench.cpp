// The peak memory of `wavtransfer info` on a WAV file of about 100 MB, beside the file's size: info
// reads the format alone and should need a few megabytes whatever the file holds. `build` over the
// same file is shown beside it, as it still decodes every sample before the image is refused.
//
//     build/bench/info_memory_bench

#include <juce_core/juce_core.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
constexpr std::uint32_t sampleRate = 44100;
constexpr std::uint16_t channels = 2;
constexpr std::uint16_t bitsPerSample = 16;
constexpr std::uint32_t dataBytes = 100u * 1024u * 1024u;

void put16 (std::vector<char>& out, std::uint16_t value)
{
    out.push_back ((char) (value & 0xff));
    out.push_back ((char) (value >> 8));
}

void put32 (std::vector<char>& out, std::uint32_t value)
{
    put16 (out, (std::uint16_t) (value & 0xffff));
    put16 (out, (std::uint16_t) (value >> 16));
}

// A 16-bit stereo file whose samples are a ramp, written a megabyte at a time.
bool writeWave (const juce::File& file)
{
    std::vector<char> header;
    header.insert (header.end(), { 'R', 'I', 'F', 'F' });
    put32 (header, 36 + dataBytes);
    header.insert (header.end(), { 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ' });
    put32 (header, 16);
    put16 (header, 1);
    put16 (header, channels);
    put32 (header, sampleRate);
    put32 (header, sampleRate * channels * bitsPerSample / 8);
    put16 (header, (std::uint16_t) (channels * bitsPerSample / 8));
    put16 (header, bitsPerSample);
    header.insert (header.end(), { 'd', 'a', 't', 'a' });
    put32 (header, dataBytes);

    std::FILE* out = std::fopen (file.getFullPathName().toRawUTF8(), "wb");

    if (out == nullptr)
        return false;

    bool written = std::fwrite (header.data(), 1, header.size(), out) == header.size();
    std::vector<char> block (1024 * 1024);

    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = (char) (i * 7);

    for (std::uint32_t done = 0; written && done < dataBytes; done += (std::uint32_t) block.size())
        written = std::fwrite (block.data(), 1, block.size(), out) == block.size();

    return std::fclose (out) == 0 && written;
}

// Runs the command with its output thrown away; its peak resident memory in bytes, or -1.
long long peakMemoryOf (const std::vector<std::string>& command)
{
    const pid_t child = ::fork();

    if (child == 0)
    {
        std::freopen ("/dev/null", "w", stdout);
        std::freopen ("/dev/null", "w", stderr);
        std::vector<char*> arguments;

        for (const auto& argument : command)
            arguments.push_back (const_cast<char*> (argument.c_str()));

        arguments.push_back (nullptr);
        ::execv (arguments[0], arguments.data());
        ::_exit (127);
    }

    int status = 0;
    rusage usage {};

    if (child < 0 || ::wait4 (child, &status, 0, &usage) != child || (WIFEXITED (status) && WEXITSTATUS (status) == 127))
        return -1;

    return (long long) usage.ru_maxrss * 1024;
}

double megabytes (long long bytes)
{
    return (double) bytes / (1024.0 * 1024.0);
}
} // namespace

int main()
{
    const auto folder = juce::File::createTempFile ("info-memory-bench");
    folder.createDirectory();
    const auto wave = folder.getChildFile ("long take.wav");

    if (! writeWave (wave))
    {
        std::cerr << "could not write " << wave.getFullPathName() << std::endl;
        folder.deleteRecursively();
        return 1;
    }

    const auto fileBytes = wave.getSize();
    const std::string program = TORVESK_WAVTRANSFER_PATH;
    const auto info = peakMemoryOf ({ program, "info", wave.getFullPathName().toStdString() });
    const auto build = peakMemoryOf ({ program, "build", "-o", folder.getChildFile ("image.rom").getFullPathName().toStdString(),
                                       wave.getFullPathName().toStdString() });
    folder.deleteRecursively();

    if (info < 0 || build < 0)
    {
        std::cerr << "could not run " << program << std::endl;
        return 1;
    }

    std::printf ("WAV file                          %8.1f MB\n", megabytes (fileBytes));
    std::printf ("wavtransfer info, peak memory     %8.1f MB  (%.2f of the file's size)\n", megabytes (info), (double) info / (double) fileBytes);
    std::printf ("wavtransfer build, peak memory    %8.1f MB  (%.2f of the file's size; decodes before refusing)\n",
                 megabytes (build), (double) build / (double) fileBytes);
    return 0;
}
