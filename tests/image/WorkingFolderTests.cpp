#include "image/WorkingFolder.h"

#include "support/ScopedEnvironment.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>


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

TEST (WorkingFolder, WithoutAnAbsoluteConfigSettingIsTheConfigFolderInTheHomeFolder)
{
    TemporaryFolder home;
    ScopedEnvironment homeSetting ("HOME", home.get().getFullPathName());

    // A literal tilde is what a setting quoted in a shell file holds; it is a relative path.
    for (const auto* setting : { "not/absolute", "~/cfg", "~", "./cfg" })
    {
        SCOPED_TRACE (setting);
        ScopedEnvironment relative ("XDG_CONFIG_HOME", setting);

        EXPECT_EQ (WorkingFolder::find(), (home / ".config").getFullPathName());
    }
}

TEST (WorkingFolder, NoFolderGivesNoImageFile)
{
    EXPECT_EQ (WorkingFolder::imageFileIn ({}), juce::File());
    EXPECT_EQ (WorkingFolder::imageFileIn ("relative/folder"), juce::File());
}
