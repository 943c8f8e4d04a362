#include "image/WorkingFolder.h"

#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// Sets one environment variable for as long as it lives (empty: unset).
class ScopedEnvironment
{
public:
    ScopedEnvironment (const char* variableName, const juce::String& value)
        : name (variableName), previous (juce::SystemStats::getEnvironmentVariable (variableName, {}))
    {
        set (value);
    }

    ~ScopedEnvironment() { set (previous); }

private:
    void set (const juce::String& value)
    {
        if (value.isEmpty())
            ::unsetenv (name);
        else
            ::setenv (name, value.toRawUTF8(), 1);
    }

    const char* name;
    juce::String previous;
};
} // namespace

TEST (WorkingFolder, IsThePerUserApplicationDataFolderItself)
{
    TemporaryFolder folder;
    ScopedEnvironment config ("XDG_CONFIG_HOME", folder.get().getFullPathName());

    EXPECT_EQ (WorkingFolder::find(), folder.get().getFullPathName());
    EXPECT_EQ (WorkingFolder::imageFileIn (WorkingFolder::find()), folder / "rwtemp.rom");
}

TEST (WorkingFolder, IsNotCreatedWhenMissing)
{
    TemporaryFolder folder;
    const auto missing = folder / "not-there";
    ScopedEnvironment config ("XDG_CONFIG_HOME", missing.getFullPathName());

    EXPECT_EQ (WorkingFolder::find(), missing.getFullPathName());
    EXPECT_FALSE (missing.exists());
}

TEST (WorkingFolder, WithoutAConfigSettingIsTheConfigFolderInTheHomeFolder)
{
    TemporaryFolder home;
    ScopedEnvironment homeSetting ("HOME", home.get().getFullPathName());
    ScopedEnvironment relative ("XDG_CONFIG_HOME", "not/absolute");

    EXPECT_EQ (WorkingFolder::find(), (home / ".config").getFullPathName());
}

TEST (WorkingFolder, NoFolderGivesNoImageFile)
{
    EXPECT_EQ (WorkingFolder::imageFileIn ({}), juce::File());
    EXPECT_EQ (WorkingFolder::imageFileIn ("relative/folder"), juce::File());
}
