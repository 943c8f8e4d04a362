#include "ui/CSampleTableList.h"
#include "ui/DrawnText.h"

#include "compat/JuceFont.h"
#include "samples/SampleList.h"
#include "support/WavFileBuilder.h"
#include "support/TemporaryFolder.h"
#include "support/UserMessageRecorder.h"

#include <gtest/gtest.h>

namespace
{
// Rows: a mono file, a stereo file and a file that could not be read.
class SampleTable : public testing::Test
{
protected:
    SampleTable()
    {
        list.addFiles ({ WavFileBuilder().format ({ 1, 1, 44100, 16, 0 }).data (Bytes (2000, 0)).writeTo (folder / "kick.wav"),
                         WavFileBuilder().format ({ 1, 2, 48000, 24, 0 }).data (Bytes (600, 0)).writeTo (folder / "pad.wav"),
                         (folder / "missing.wav").getFullPathName() });
        table.setBounds (0, 0, 464, 216);
        table.setSamples (list.getEntries());
        table.refresh();
    }

    juce::TableListBox& box() { return *dynamic_cast<juce::TableListBox*> (table.getChildComponent (0)); }

    juce::Image painted()
    {
        juce::Image image (juce::Image::ARGB, table.getWidth(), table.getHeight(), true);
        juce::Graphics g (image);
        table.paintEntireComponent (g, true);
        return image;
    }

    // The darkest brightness in a rectangle of the painted table: text pixels, if any.
    static float darkest (const juce::Image& image, juce::Rectangle<int> area)
    {
        float result = 1.0f;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                result = juce::jmin (result, image.getPixelAt (x, y).getBrightness());

        return result;
    }

    // Rows start below the 2-pixel border; the name column is 183 pixels wide.
    static juce::Rectangle<int> nameCell (int row) { return { 4, 2 + 32 * row, 150, 16 }; }
    static juce::Rectangle<int> informationTop (int row) { return { 190, 2 + 32 * row, 250, 14 }; }
    static juce::Rectangle<int> informationBottom (int row) { return { 190, 2 + 32 * row + 20, 250, 12 }; }

    UserMessageRecorder messages;
    TemporaryFolder folder;
    SampleList list;
    CSampleTableList table;
};
} // namespace

TEST_F (SampleTable, ColumnsFollowTheWidth)
{
    struct Case
    {
        int width, nameColumn, informationColumn;
    };

    for (const auto& c : { Case { 464, 183, 258 }, Case { 100, 38, 50 } })
    {
        SCOPED_TRACE (c.width);
        table.setSize (c.width, 216);
        EXPECT_EQ (box().getHeader().getColumnWidth (1), c.nameColumn);
        EXPECT_EQ (box().getHeader().getColumnWidth (2), c.informationColumn);
    }
}

TEST_F (SampleTable, ShowsOneRowPerSampleWithoutHeader)
{
    EXPECT_EQ (table.getNumRows(), 3);
    EXPECT_EQ (box().getHeaderHeight(), 0);
    EXPECT_EQ (box().getRowHeight(), 32);
}

TEST_F (SampleTable, EmptyListIsAWhiteAreaFramedInGrey)
{
    table.setSamples ({});
    table.refresh();
    const auto image = painted();

    EXPECT_EQ (image.getPixelAt (0, 100).getARGB(), 0xff808080u);
    EXPECT_EQ (image.getPixelAt (463, 100).getARGB(), 0xff808080u);
    EXPECT_GT (darkest (image, { 2, 2, 460, 212 }), 0.99f) << "nothing drawn inside";
}

TEST_F (SampleTable, RowsShowNameInformationAndPathButNoPathForAFailedFile)
{
    const auto image = painted();

    for (int row = 0; row < 3; ++row)
    {
        SCOPED_TRACE (row);
        EXPECT_LT (darkest (image, nameCell (row)), 0.2f) << "the name";
        EXPECT_LT (darkest (image, informationTop (row)), 0.2f) << "the information line";
    }

    EXPECT_LT (darkest (image, informationBottom (0)), 0.5f) << "the path of a read file";
    EXPECT_GT (darkest (image, informationBottom (2)), 0.99f) << "a failed file has no path line";
}

TEST_F (SampleTable, TextTurnsGreyWhenDisabledDirectlyOrThroughAParent)
{
    juce::Component parent;
    parent.addAndMakeVisible (table);

    auto greyness = [this]
    {
        const auto image = painted();
        return std::make_pair (darkest (image, nameCell (0)), darkest (image, informationTop (0)));
    };

    const auto enabled = greyness();
    EXPECT_LT (enabled.first, 0.2f);

    table.setEnabled (false);
    auto disabled = greyness();
    EXPECT_NEAR (disabled.first, 0.5f, 0.08f);
    EXPECT_NEAR (disabled.second, 0.5f, 0.08f);
    EXPECT_FALSE (box().getVerticalScrollBar().isEnabled());

    table.setEnabled (true);
    parent.setEnabled (false);
    disabled = greyness();
    EXPECT_NEAR (disabled.first, 0.5f, 0.08f);

    parent.setEnabled (true);
    EXPECT_LT (greyness().first, 0.2f);
    EXPECT_TRUE (box().getVerticalScrollBar().isEnabled());
}

TEST_F (SampleTable, SelectedRowIsLightBlueAndStaysReadable)
{
    EXPECT_EQ (table.getSelectedRow(), -1);

    box().selectRow (1);
    EXPECT_EQ (table.getSelectedRow(), 1);

    const auto image = painted();
    EXPECT_EQ (image.getPixelAt (455, 2 + 32 + 16).getARGB(), 0xffadd8e6u) << "right end of the selected row";
    EXPECT_EQ (image.getPixelAt (455, 2 + 16).getARGB(), 0xffffffffu) << "an unselected row";
    EXPECT_LT (darkest (image, informationTop (1)), 0.2f) << "the information line shows on the blue";

    box().deselectAllRows();
    EXPECT_EQ (table.getSelectedRow(), -1);
}

TEST_F (SampleTable, CellsShowTheNameInBoldAndTheInformationLineAsAUserReadsThem)
{
    // Row r's cells start below the table's 2-pixel border; the name column is 183 pixels wide,
    // the information column 258, and text is placed 2 pixels in from the cell's left.
    struct Case
    {
        const char* what;
        int row;
        juce::Rectangle<int> cell;
        juce::String text;
        juce::Font font;
        int comparedHeight; // the information cell's path line lies below
    };

    const auto bold = compat::makeFont (juce::Font::getDefaultSansSerifFontName(), 16.0f, juce::Font::bold);

    const Case cases[] = {
        { "a name", 0, { 2, 2, 183, 32 }, "kick.wav", bold, 32 },
        { "a name of a file not read", 2, { 2, 2 + 64, 183, 32 }, "missing.wav", bold, 32 },
        { "the information of a mono file", 0, { 185, 2, 258, 32 }, "Sample:44100Hz - Bits:16bit - Loop:1002/1006 - Mono", compat::defaultFont(), 18 },
        { "the information of a stereo file", 1, { 185, 2 + 32, 258, 32 }, "Sample:48000Hz - Bits:24bit - Loop:102/106 - Stereo", compat::defaultFont(), 18 },
        { "the information of a file not read", 2, { 185, 2 + 64, 258, 32 }, "Sample:0Hz - Bits:0bit - Loop:0/0 - Multi tracks", compat::defaultFont(), 32 },
    };

    const auto image = painted();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto expected = drawnText (c.cell.withZeroOrigin(), juce::Colours::white, c.text, c.font, juce::Colours::black,
                                         { 2, 0, c.cell.getWidth() - 4, c.cell.getHeight() }, juce::Justification::topLeft);

        EXPECT_EQ (differingPixels (image, c.cell.getPosition(), expected, { 0, 0, c.cell.getWidth(), c.comparedHeight }), 0);
    }
}
