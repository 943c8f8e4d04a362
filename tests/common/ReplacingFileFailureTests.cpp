#include "common/ReplacingFile.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/mount.h>

// Every failure to create, write, rename or remove a replaced file names the path and the
// system's own reason. Each case makes the failure for real (a folder the system refuses new
// files in, a size limit, a full file system, a folder put where the file was to go), since a
// reason made up by the code would read just as well.
namespace
{
// A file system of 64 KiB that fills up as a full disk does; nothing when this process may not
// mount one.
class SmallFileSystem final
{
public:
    explicit SmallFileSystem (const juce::File& where)
        : folder (where)
    {
        folder.createDirectory();
        mounted = ::mount ("torvesk-test", folder.getFullPathName().toRawUTF8(), "tmpfs", 0, "size=64k") == 0;
    }

    ~SmallFileSystem()
    {
        if (mounted)
            ::umount2 (folder.getFullPathName().toRawUTF8(), MNT_DETACH);
    }

    bool isMounted() const noexcept { return mounted; }

private:
    juce::File folder;
    bool mounted = false;
};

const std::vector<std::uint8_t> oldContent (100, 0x11);
const std::vector<std::uint8_t> newContent (256 * 1024, 0x22);

struct ReplaceFailure
{
    const char* name;
    // Returns the file to replace; may set things up around it.
    std::function<juce::File (const juce::File& folder)> target;
    // Does the replacing; returns whether it claimed success.
    std::function<bool (ReplacingFile& file, const juce::File& target)> replace;
    // What describeFailure says; a rename's begins with the temporary file's random name, so only
    // its end is compared.
    std::function<juce::String (const juce::File& target)> expected;
    bool expectedIsTheEnd = false;
};

void PrintTo (const ReplaceFailure& c, std::ostream* out) { *out << c.name; }

bool writeAndCommit (ReplacingFile& file, const juce::File&)
{
    return file.openedOk() && file.write (newContent.data(), newContent.size()) && file.commit();
}

const ReplaceFailure replaceFailures[] = {
    // sysfs refuses new files, to root as well.
    { "CreatedWhereTheSystemRefusesNewFiles",
      [] (const juce::File&) { return juce::File ("/sys/torvesk-ünwritable é.rom"); },
      writeAndCommit,
      [] (const juce::File& target) { return target.getFullPathName() + " could not be created: Permission denied"; } },
    { "WrittenPastTheFileSizeLimit",
      [] (const juce::File& folder) { return folder.getChildFile ("-image é.rom"); },
      [] (ReplacingFile& file, const juce::File& target)
      {
          const ScopedFileSizeLimit limit (1000);
          return writeAndCommit (file, target);
      },
      [] (const juce::File& target) { return target.getFullPathName() + " could not be written: File too large"; } },
    { "RenamedOverAFolderThatTookItsPlace",
      [] (const juce::File& folder) { return folder.getChildFile ("list ü.ini"); },
      [] (ReplacingFile& file, const juce::File& target)
      {
          const bool written = file.write (newContent.data(), newContent.size());
          target.deleteFile();
          target.getChildFile ("inside").create();
          return written && file.commit();
      },
      [] (const juce::File& target) { return ".tmp could not be renamed to " + target.getFullPathName() + ": Is a directory"; },
      true },
};

class ReplacingFileFailures : public testing::TestWithParam<ReplaceFailure>
{
protected:
    TemporaryFolder folder;
};
} // namespace

TEST_P (ReplacingFileFailures, NameThePathAndTheSystemsReasonAndKeepTheOldFile)
{
    const auto& c = GetParam();
    const auto target = c.target (folder.get());
    const bool inOurFolder = target.isAChildOf (folder.get());

    if (inOurFolder)
    {
        ASSERT_TRUE (target.replaceWithData (oldContent.data(), oldContent.size()));
    }

    juce::String failure;

    {
        ReplacingFile file (target);
        EXPECT_FALSE (c.replace (file, target));
        failure = file.describeFailure();
    }

    const auto expected = c.expected (target);

    if (c.expectedIsTheEnd)
    {
        EXPECT_TRUE (failure.endsWith (expected)) << failure;
        EXPECT_TRUE (failure.startsWith (target.getParentDirectory().getFullPathName() + "/." + target.getFileName() + ".")) << failure;
    }
    else
    {
        EXPECT_EQ (failure, expected);
    }

    // The rename's case put a folder in the old file's place itself.
    if (inOurFolder && target.existsAsFile())
    {
        juce::MemoryBlock kept;
        ASSERT_TRUE (target.loadFileAsData (kept));
        EXPECT_EQ (kept.getSize(), oldContent.size()) << "the old file stays as it was";
    }

    if (inOurFolder)
    {
        EXPECT_EQ (folder.get().findChildFiles (juce::File::findFiles, false, ".*.tmp").size(), 0) << "no temporary file is left";
    }
}

INSTANTIATE_TEST_SUITE_P (Real, ReplacingFileFailures, testing::ValuesIn (replaceFailures),
                          [] (const testing::TestParamInfo<ReplaceFailure>& failure) { return std::string (failure.param.name); });

// A full file system: the write or the flush that follows it meets no room.
TEST (ReplacingFileFullDisk, NamesThePathAndNoSpaceLeft)
{
    TemporaryFolder folder;
    const SmallFileSystem small (folder / "small");

    if (! small.isMounted())
        GTEST_SKIP() << "this process may not mount a file system";

    const auto target = (folder / "small").getChildFile ("rwtemp.rom");
    juce::String failure;
    EXPECT_FALSE (replaceFileWithBytes (target, newContent.data(), newContent.size(), &failure));
    EXPECT_EQ (failure, target.getFullPathName() + " could not be written: No space left on device");
    EXPECT_FALSE (target.exists());
    EXPECT_EQ ((folder / "small").getNumberOfChildFiles (juce::File::findFiles, "*"), 0) << "no temporary file is left";
}

// A file the system will not let anyone write (immutable, read-only file system) is refused with
// the system's reason before a temporary file is made.
TEST (ReplacingFileReadOnlyTarget, SaysTheSystemsReason)
{
    TemporaryFolder folder;
    const SmallFileSystem small (folder / "ro");

    if (! small.isMounted())
        GTEST_SKIP() << "this process may not mount a file system";

    const auto target = (folder / "ro").getChildFile ("list.ini");
    ASSERT_TRUE (target.replaceWithText ("old"));
    ASSERT_EQ (::mount (nullptr, (folder / "ro").getFullPathName().toRawUTF8(), nullptr, MS_REMOUNT | MS_RDONLY, "size=64k"), 0);

    ReplacingFile file (target);
    EXPECT_FALSE (file.openedOk());
    EXPECT_EQ (file.describeFailure(), target.getFullPathName() + " may not be written: Read-only file system");
    EXPECT_EQ (target.loadFileAsString(), "old");
}

// A folder that takes new files but lets none be renamed or removed (append-only): the rename
// fails, and so does removing the temporary file, which is said as well, since it stays behind.
TEST (ReplacingFileAppendOnlyFolder, SaysTheRenameAndTheTemporaryFileLeftBehind)
{
    TemporaryFolder folder;
    const auto appendOnly = folder / "append only é";
    ASSERT_TRUE (appendOnly.createDirectory().wasOk());

    const auto chattr = [&] (const char* flag)
    {
        juce::ChildProcess process;
        return process.start (juce::StringArray { "chattr", flag, appendOnly.getFullPathName() }, 0)
            && process.waitForProcessToFinish (10000) && process.getExitCode() == 0;
    };

    if (! chattr ("+a"))
        GTEST_SKIP() << "chattr +a needs root and a file system that keeps the flag";

    const auto target = appendOnly.getChildFile ("rwtemp.rom");
    juce::String failure;
    EXPECT_FALSE (replaceFileWithBytes (target, newContent.data(), newContent.size(), &failure));
    const auto left = appendOnly.findChildFiles (juce::File::findFiles, false, ".rwtemp.rom.*.tmp");
    ASSERT_TRUE (chattr ("-a"));

    ASSERT_EQ (left.size(), 1);
    const auto temporary = left[0].getFullPathName();
    EXPECT_EQ (failure, temporary + " could not be renamed to " + target.getFullPathName() + ": Operation not permitted; the temporary file "
                            + temporary + " could not be removed: Operation not permitted");
}
