#include "WaveConversion.h"

#include "common/RegularFile.h"
#include "common/ReplacingFile.h"
#include "common/UserMessage.h"
#include "samples/SampleInfo.h"
#include "samples/WaveChunks.h"
#include "samples/WaveFormatTag.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// Frames decoded and written at a time: a few hundred kilobytes, whatever the file's length.
constexpr int framesPerBlock = 16384;

// The bytes that JUCE's writer puts before the samples of a mono file (RIFF header, a JUNK chunk
// that keeps room for a larger header, the format chunk, the data chunk's header), with room to
// spare: what the size of a copy is judged by before it is written.
constexpr juce::int64 copyHeaderBytes = 128;

// What the sample list's reader makes of a file, without its message box: the command line says
// why in its own line, and "Please delete this file" is not the advice for a file it can copy.
struct ReaderVerdict
{
    int code = WaveReadResult::cannotOpen;
    juce::String problem;
    WaveHeader header;
    int frameCount = 0;
};

ReaderVerdict askTheReader (const juce::File& file)
{
    const ScopedUserMessageHandler quiet ([] (const UserMessage&) {});
    SampleInfo sample (file.getFileName(), file.getFullPathName());
    ReaderVerdict verdict;
    verdict.code = sample.readWaveFormat (file.getFullPathName());
    verdict.problem = sample.getReadProblem();
    verdict.header = sample.getHeader();
    verdict.frameCount = sample.getFrameCount();
    return verdict;
}

// The same for a file held in memory.
ReaderVerdict askTheReader (const juce::MemoryBlock& bytes)
{
    const ScopedUserMessageHandler quiet ([] (const UserMessage&) {});
    SampleInfo sample ("copy.wav", "copy.wav");
    juce::MemoryInputStream stream (bytes, false);
    ReaderVerdict verdict;
    verdict.code = sample.readWaveData (stream, "copy.wav");
    verdict.problem = sample.getReadProblem();
    verdict.header = sample.getHeader();
    return verdict;
}

juce::String describeSamples (const WaveHeader& header)
{
    return "format tag " + describeFormatTag (header.getFormatTag()) + " with " + juce::String (header.getBitsPerSample())
           + "-bit samples";
}

struct OpenedSource
{
    std::unique_ptr<juce::AudioFormatReader> reader;
    ReaderVerdict verdict;
    juce::String problem;   // why JUCE's reader gives nothing to copy; empty when it does
};

// JUCE's WAV reader over the file, or why there is none. A file that is no WAV file at all keeps
// the sample list's reader's reason ("is not a RIFF WAVE file", "does not exist"); one whose
// format chunk was read is named by its encoding, which is what JUCE's reader does not decode.
OpenedSource openWithJuce (const juce::File& source)
{
    OpenedSource opened;
    opened.verdict = askTheReader (source);

    if (opened.verdict.code == WaveReadResult::cannotOpen)
    {
        opened.problem = opened.verdict.problem;
        return opened;
    }

    // Whether the file has a format chunk, which names the encoding that JUCE's reader may not know.
    WaveHeader header;
    bool formatRead = false;

    if (auto stream = RegularFile::openForReading (source))
    {
        formatRead = stream->getTotalLength() > WaveHeader::size
                     && readFormatChunk (*stream, stream->getTotalLength(), header).has_value();
        stream->setPosition (0);

        juce::WavAudioFormat wav;
        opened.reader.reset (wav.createReaderFor (stream.get(), false));

        if (opened.reader != nullptr)
            stream.release();   // the reader owns it now
    }

    if (opened.reader != nullptr)
        return opened;

    if (formatRead)
        opened.problem = "has " + describeSamples (header)
                         + ", which convert cannot decode either (JUCE's WAV reader, which it decodes with, takes integer"
                           " PCM of 8 to 32 bits and 32-bit float)";
    else
        opened.problem = opened.verdict.problem.isNotEmpty() ? opened.verdict.problem : juce::String ("is not a WAV file");

    return opened;
}

int bytesPerSampleOf (const ConversionSettings& settings)
{
    return settings.bitsPerSample / 8;
}

// A copy as JUCE's writer makes it, with the frames given (none, to judge its header).
std::unique_ptr<juce::AudioFormatWriter> createCopyWriter (juce::OutputStream* stream, double sampleRate, int bitsPerSample)
{
    juce::WavAudioFormat wav;
    return std::unique_ptr<juce::AudioFormatWriter> (wav.createWriterFor (stream, sampleRate, 1, bitsPerSample, {}, 0));
}

// Why the reader would refuse a copy of this source (a sample rate the module cannot play, say),
// judged on a copy without frames, which the reader checks as it checks any other.
juce::String findCopyRefusal (const juce::AudioFormatReader& reader, int bitsPerSample)
{
    juce::MemoryBlock bytes;

    {
        auto* stream = new juce::MemoryOutputStream (bytes, false);
        auto writer = createCopyWriter (stream, reader.sampleRate, bitsPerSample);

        if (writer == nullptr)
        {
            delete stream;
            return "has a sample rate of " + juce::String (reader.sampleRate) + " Hz, which no copy can be written with";
        }
    }

    const auto verdict = askTheReader (bytes);
    return verdict.code == WaveReadResult::read ? juce::String() : "would still be refused as a copy: it " + verdict.problem;
}

juce::String findProblemOfSource (const OpenedSource& opened, const ConversionSettings& settings)
{
    if (opened.reader == nullptr)
        return opened.problem;

    const auto copyBytes = opened.reader->lengthInSamples * bytesPerSampleOf (settings) + copyHeaderBytes;

    if (copyBytes > maxWaveFileSize)
        return "has " + juce::String (opened.reader->lengthInSamples) + " frames, whose copy would be 2 GB or more, which the reader"
                                                                         " does not take";

    return findCopyRefusal (*opened.reader, settings.bitsPerSample);
}

// One decoded value on the scale of -1 to 1: JUCE's reader gives integer samples left-justified
// in 32 bits, and float samples as their bits.
double valueOf (int decoded, bool isFloat)
{
    if (! isFloat)
        return decoded / 2147483648.0;

    float value;
    std::memcpy (&value, &decoded, sizeof (value));
    return std::isfinite (value) ? (double) value : 0.0;
}

// The nearest value of the copy's size, halves rounded up, as sox rounds; float samples beyond
// full scale are clipped to it. Left-justified in 32 bits, as JUCE's writer takes integers.
int toCopyValue (double value, int bitsPerSample)
{
    const double fullScale = (double) (1 << (bitsPerSample - 1));
    const auto rounded = juce::jlimit (-fullScale, fullScale - 1.0, std::floor (value * fullScale + 0.5));
    return (int) ((juce::int64) rounded * ((juce::int64) 1 << (32 - bitsPerSample)));
}

struct Decoded
{
    std::vector<std::vector<int>> channels;
    std::vector<int*> pointers;

    Decoded (int numChannels, int numFrames)
        : channels ((size_t) numChannels, std::vector<int> ((size_t) numFrames)),
          pointers ((size_t) numChannels)
    {
        for (size_t i = 0; i < channels.size(); ++i)
            pointers[i] = channels[i].data();
    }
};

enum class Copied { whole, notDecoded, notWritten };

// Decodes the source and writes its copy's frames, up to the first block that could not be read
// or written; `stoppedAt` is that block's first frame.
Copied copyFrames (juce::AudioFormatReader& reader, juce::AudioFormatWriter& writer, const ConversionSettings& settings,
                   juce::int64& stoppedAt)
{
    const auto numChannels = (int) reader.numChannels;
    Decoded decoded (numChannels, framesPerBlock);
    std::vector<int> copy ((size_t) framesPerBlock);
    const int* copyChannels[] = { copy.data() };

    for (juce::int64 start = 0; start < reader.lengthInSamples; start += framesPerBlock)
    {
        const auto frames = (int) juce::jmin ((juce::int64) framesPerBlock, reader.lengthInSamples - start);

        stoppedAt = start;

        if (! reader.read (decoded.pointers.data(), numChannels, start, frames, false))
            return Copied::notDecoded;

        for (int frame = 0; frame < frames; ++frame)
        {
            double value = valueOf (decoded.channels[0][(size_t) frame], reader.usesFloatingPointData);

            if (settings.channels == CopiedChannels::mix)
            {
                for (int channel = 1; channel < numChannels; ++channel)
                    value += valueOf (decoded.channels[(size_t) channel][(size_t) frame], reader.usesFloatingPointData);

                value /= numChannels;
            }

            copy[(size_t) frame] = toCopyValue (value, settings.bitsPerSample);
        }

        if (! writer.write (copyChannels, frames))
            return Copied::notWritten;
    }

    return Copied::whole;
}

// The copy, read back by the sample list's reader: what the user will add must be what was meant.
juce::String checkCopyAsRead (const juce::File& copy, const juce::AudioFormatReader& source, const ConversionSettings& settings)
{
    const auto verdict = askTheReader (copy);

    if (verdict.code != WaveReadResult::read)
        return "its copy was refused when read back: it " + verdict.problem;

    const auto& header = verdict.header;
    const bool asWritten = header.getFormatTag() == WaveHeader::formatTagPcm && header.getChannelCount() == 1
                           && header.getBitsPerSample() == settings.bitsPerSample
                           && (double) header.getSampleRate() == source.sampleRate
                           && verdict.frameCount - 8 == source.lengthInSamples;

    return asWritten ? juce::String() : "its copy was not read back as it was written (a disk that did not keep it all?)";
}

juce::String describeCopy (const juce::AudioFormatReader& source, const WaveHeader& original, const ConversionSettings& settings)
{
    const auto numChannels = (int) source.numChannels;
    const auto which = numChannels == 1                                 ? juce::String ("its one channel")
                       : settings.channels == CopiedChannels::first ? "the first of " + juce::String (numChannels) + " channels"
                                                                       : "a mix of " + juce::String (numChannels) + " channels";

    return juce::String (settings.bitsPerSample) + "-bit PCM of " + which + ", " + juce::String (source.lengthInSamples)
           + " frames at " + juce::String ((int) source.sampleRate) + " Hz (from " + describeSamples (original) + ")";
}

// Shell words may hold these without quotes; anything else is quoted, as a user would type it.
bool needsQuotes (const juce::String& word)
{
    for (auto c : word)
        if (c < 0x80 && ! juce::CharacterFunctions::isLetterOrDigit (c) && juce::String ("/._-+,:@%=").indexOfChar (c) < 0)
            return true;

    return word.isEmpty();
}

juce::String quotedForShell (const juce::String& word)
{
    return needsQuotes (word) ? "'" + word.replace ("'", "'\\''") + "'" : word;
}
} // namespace

juce::String findConversionProblem (const juce::File& source, const ConversionSettings& settings)
{
    return findProblemOfSource (openWithJuce (source), settings);
}

ConversionResult convertWaveFile (const juce::File& source, const juce::File& target, const ConversionSettings& settings)
{
    const auto opened = openWithJuce (source);

    if (const auto problem = findProblemOfSource (opened, settings); problem.isNotEmpty())
        return { false, problem, {} };

    auto& reader = *opened.reader;
    ReplacingFile copy (target, ReplacingFile::Links::replaceTheNameItself);

    if (! copy.openedOk())
        return { false, "was not copied: " + copy.describeOpenFailure(), {} };

    {
        auto stream = std::make_unique<juce::FileOutputStream> (copy.getTemporaryFile());

        if (! stream->openedOk())
            return { false, "was not copied: " + copy.getTemporaryFile().getFullPathName() + " could not be opened: "
                                + stream->getStatus().getErrorMessage(), {} };

        auto* out = stream.get();
        auto writer = createCopyWriter (out, reader.sampleRate, settings.bitsPerSample);

        if (writer == nullptr)
            return { false, "has a sample rate of " + juce::String (reader.sampleRate) + " Hz, which no copy can be written with", {} };

        stream.release();   // the writer owns it now

        juce::int64 stoppedAt = 0;
        const auto copied = copyFrames (reader, *writer, settings, stoppedAt);

        if (copied == Copied::whole)
        {
            writer->flush();
            out->flush();
        }

        if (copied == Copied::notWritten || out->getStatus().failed())
            return { false, "was not copied: " + target.getFullPathName() + " could not be written"
                                + (out->getStatus().failed() ? ": " + out->getStatus().getErrorMessage() : juce::String()), {} };

        if (copied == Copied::notDecoded)
            return { false, "could not be decoded from frame " + juce::String (stoppedAt) + " on", {} };
    }

    if (const auto problem = checkCopyAsRead (copy.getTemporaryFile(), reader, settings); problem.isNotEmpty())
        return { false, problem, {} };

    // Never over a file that appeared meanwhile.
    if (target.exists() || target.isSymbolicLink())
        return { false, "was not copied: " + target.getFullPathName() + " appeared while the copy was written", {} };

    if (! copy.commit())
        return { false, "was not copied: " + copy.describeFailure(), {} };

    return { true, {}, describeCopy (reader, opened.verdict.header, settings) };
}

juce::String findConvertCommandFor (const juce::File& source)
{
    if (findConversionProblem (source).isNotEmpty())
        return {};

    return "wavtransfer convert " + quotedForShell (source.getFullPathName()) + " -o FOLDER";
}

juce::String describeRefusalWithRemedy (const juce::File& source, const juce::String& problem)
{
    if (const auto command = findConvertCommandFor (source); command.isNotEmpty())
        return problem + "; \"" + command + "\" makes a copy that it takes";

    return problem;
}
