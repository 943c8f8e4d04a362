#include "ui/DropZoneComponent.h"
#include "ui/DrawnText.h"

#include "compat/JuceFont.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace
{
class DropZone : public testing::Test
{
protected:
    DropZone()
    {
        zone.setBounds (0, 0, 464, 216);
        (folder / "SOUND.WAV").replaceWithText ("x");
        (folder / "kick.wav").replaceWithText ("x");
        (folder / "notes.txt").replaceWithText ("x");
        (folder / "samples.wav").createDirectory();
        (folder / "plain").createDirectory();
    }

    juce::String path (const char* name) const { return (folder / name).getFullPathName(); }

    TemporaryFolder folder;
    std::vector<juce::Array<juce::File>> calls;
    DropZoneComponent zone { [this] (const juce::Array<juce::File>& files) { calls.push_back (files); } };
};

juce::Colour centrePixel (DropZoneComponent& zone)
{
    juce::Image image (juce::Image::ARGB, zone.getWidth(), zone.getHeight(), true);
    juce::Graphics g (image);
    zone.paintEntireComponent (g, true);
    return image.getPixelAt (10, zone.getHeight() / 2);
}

// Images keep premultiplied colours, so a half-transparent colour reads back within a step or two.
bool isCloseTo (juce::Colour actual, juce::Colour expected)
{
    auto near = [] (int a, int b) { return std::abs (a - b) <= 2; };
    return actual.getAlpha() == expected.getAlpha() && near (actual.getRed(), expected.getRed())
           && near (actual.getGreen(), expected.getGreen()) && near (actual.getBlue(), expected.getBlue());
}

juce::MouseEvent mouseEventFor (juce::Component& component)
{
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &component, &component, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false);
}
} // namespace

TEST_F (DropZone, IsInterestedWhenAnyPathEndsInWavInAnyCase)
{
    struct Case
    {
        juce::StringArray paths;
        bool interested;
    };

    const Case cases[] = {
        { { "/music/SOUND.WAV" }, true },
        { { "/music/kick.wav" }, true },
        { { "/music/Mixed.WaV" }, true },
        { { "/music/notes.txt", "/music/kick.wav" }, true },
        { { "/music/folder" }, false },
        { { "/music/notes.txt" }, false },
        { { "/music/kick.wav.bak" }, false },
        { {}, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (zone.isInterestedInFileDrag (c.paths), c.interested) << c.paths.joinIntoString (" ");
}

TEST_F (DropZone, DropPassesOnlyAcceptedFilesInDropOrder)
{
    struct Case
    {
        const char* what;
        juce::StringArray dropped;
        juce::StringArray passedOn; // empty: the callback is not called
    };

    const Case cases[] = {
        { "upper-case name", { path ("SOUND.WAV") }, { path ("SOUND.WAV") } },
        { "mixed drop", { path ("notes.txt"), path ("kick.wav"), path ("SOUND.WAV") }, { path ("kick.wav"), path ("SOUND.WAV") } },
        { "text file alone", { path ("notes.txt") }, {} },
        { "folder", { path ("plain") }, {} },
        { "folder named like a wav", { path ("samples.wav") }, { path ("samples.wav") } },
        { "missing path", { path ("gone.wav") }, {} },
        { "empty and relative paths", { "", "kick.wav" }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        calls.clear();
        zone.filesDropped (c.dropped, 5, 5);

        if (c.passedOn.isEmpty())
        {
            EXPECT_TRUE (calls.empty());
            continue;
        }

        ASSERT_EQ (calls.size(), 1u);
        juce::StringArray got;

        for (const auto& file : calls[0])
            got.add (file.getFullPathName());

        EXPECT_EQ (got, c.passedOn);
    }
}

TEST_F (DropZone, HighlightFollowsTheMouseAndTheDrag)
{
    const auto idle = centrePixel (zone);
    EXPECT_EQ (idle.getAlpha(), 0) << "transparent while nothing happens";

    zone.mouseEnter (mouseEventFor (zone));
    const auto hovered = centrePixel (zone);
    EXPECT_TRUE (isCloseTo (hovered, juce::Colours::lightblue.withAlpha ((juce::uint8) 0x80))) << hovered.toString();

    zone.mouseExit (mouseEventFor (zone));
    EXPECT_EQ (centrePixel (zone).getAlpha(), 0);

    zone.fileDragEnter ({ path ("kick.wav") }, 1, 1);
    EXPECT_EQ (centrePixel (zone), hovered);

    zone.fileDragExit ({ path ("kick.wav") });
    EXPECT_EQ (centrePixel (zone).getAlpha(), 0);

    zone.fileDragEnter ({ path ("kick.wav") }, 1, 1);
    zone.filesDropped ({ path ("kick.wav") }, 1, 1);
    EXPECT_EQ (centrePixel (zone).getAlpha(), 0) << "a drop ends the drag highlight";
}

TEST_F (DropZone, HighlightShowsOutlineAndInvitation)
{
    zone.mouseEnter (mouseEventFor (zone));

    juce::Image image (juce::Image::ARGB, zone.getWidth(), zone.getHeight(), true);
    juce::Graphics g (image);
    zone.paintEntireComponent (g, true);

    EXPECT_EQ (image.getPixelAt (0, 100).getARGB(), juce::Colours::blue.getARGB()) << "outline on the left edge";
    EXPECT_EQ (image.getPixelAt (463, 100).getARGB(), juce::Colours::blue.getARGB()) << "outline on the right edge";

    // Inside the outline: the invitation in black 14-pixel type, centred on the light blue.
    const auto expected = drawnText (zone.getLocalBounds(), juce::Colours::lightblue.withAlpha (0.5f), "Drop WAV files here",
                                     compat::makeFont (14.0f), juce::Colours::black, zone.getLocalBounds(), juce::Justification::centred);
    EXPECT_EQ (differingPixels (image, {}, expected, zone.getLocalBounds().reduced (2)), 0);
}
