#include "common/RegularFile.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

// Where the short-reads rig runs the tests again (TORVESK_SHORT_READS is set beside its preloaded
// library), the system must hand out fewer bytes than asked: a rig that failed to load would
// otherwise run them on whole reads and prove nothing. Our own streams then read whole.
TEST (ShortReadsRig, SystemReadsComeShortAndRegularFileReadsWhole)
{
    if (std::getenv ("TORVESK_SHORT_READS") == nullptr)
        GTEST_SKIP() << "run by the short-reads rig only";

    TemporaryFolder folder;
    const auto file = folder / "bytes";
    const juce::MemoryBlock written (1000, true);
    ASSERT_TRUE (file.replaceWithData (written.getData(), written.getSize()));

    char buffer[1000];
    const int descriptor = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE (descriptor, 0);
    const auto got = ::read (descriptor, buffer, sizeof (buffer));
    ::close (descriptor);

    EXPECT_GT (got, 0);
    EXPECT_LT (got, (ssize_t) sizeof (buffer)) << "the rig's library is not in force";

    const auto stream = RegularFile::openForReading (file);
    ASSERT_NE (stream, nullptr);
    EXPECT_EQ (stream->read (buffer, (int) sizeof (buffer)), (int) sizeof (buffer));
}
