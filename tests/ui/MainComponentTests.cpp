#include "ui/MainComponent.h"

#include "ui/MainComponentRig.h"

#include <gtest/gtest.h>

namespace
{
enum class Kind
{
    button,
    label,
    editor,
    progressBar,
    sampleTable,
    dropZone
};

struct ExpectedControl
{
    const char* role;
    Kind kind;
    const char* componentName;
    const char* text;
    juce::Rectangle<int> bounds;
    bool visible;
    bool enabled;
};

// The children in the order they are added, which is also their stacking order.
const ExpectedControl expectedControls[] = {
    { "selectFileButton",   Kind::button,      "new button",      "Select File",     { 488, 48, 126, 24 },  true,  false },
    { "clearAllButton",     Kind::button,      "new button",      "Clear All",       { 384, 424, 126, 24 }, true,  false },
    { "deleteButton",       Kind::button,      "new button",      "Delete",          { 240, 376, 126, 24 }, true,  false },
    { "loadListButton",     Kind::button,      "new button",      "Load List",       { 80, 408, 120, 24 },  true,  false },
    { "saveListButton",     Kind::button,      "new button",      "Save List",       { 280, 400, 112, 24 }, true,  false },
    { "sendToModuleButton", Kind::button,      "new button",      "Send to Module",  { 488, 88, 128, 24 },  true,  false },
    { "waveStartLabel",     Kind::label,       "new label",       "WaveStart(Hex):", { 416, 304, 112, 24 }, false, true },
    { "waveStartEditor",    Kind::editor,      "new text editor", "0x502",           { 544, 304, 56, 24 },  false, true },
    { "statusLabel",        Kind::label,       "new label",       "Module Connecting ...\n", { 8, 8, 336, 24 }, true, true },
    { "sampleTable",        Kind::sampleTable, "ShowFile",        "",                { 8, 40, 464, 216 },   true,  true },
    { "helpButton",         Kind::button,      "new button",      "Help",            { 504, 448, 128, 24 }, true,  true },
    { "progressBar",        Kind::progressBar, "new component",   "",                { 8, 304, 448, 24 },   false, true },
    { "dragHintLabel",      Kind::label,       "new label",       "Drag WAV files into the window (up to 192kHz/24-bit)", { 8, 264, 336, 24 }, true, true },
    { "dropZone",           Kind::dropZone,    "DropZone",        "",                { 8, 40, 464, 216 },   true,  true },
};

juce::String textOf (juce::Component& child)
{
    if (auto* button = dynamic_cast<juce::Button*> (&child))
        return button->getButtonText();

    if (auto* label = dynamic_cast<juce::Label*> (&child))
        return label->getText();

    if (auto* editor = dynamic_cast<juce::TextEditor*> (&child))
        return editor->getText();

    return {};
}

bool isOfKind (juce::Component& child, Kind kind)
{
    switch (kind)
    {
        case Kind::button:      return dynamic_cast<juce::TextButton*> (&child) != nullptr;
        case Kind::label:       return dynamic_cast<juce::Label*> (&child) != nullptr;
        case Kind::editor:      return dynamic_cast<juce::TextEditor*> (&child) != nullptr;
        case Kind::progressBar: return dynamic_cast<juce::ProgressBar*> (&child) != nullptr;
        case Kind::sampleTable: return dynamic_cast<CSampleTableList*> (&child) != nullptr;
        case Kind::dropZone:    return dynamic_cast<DropZoneComponent*> (&child) != nullptr;
    }

    return false;
}

class MainComponentAfterConstruction : public testing::Test
{
protected:
    MainComponentRig rig;
    MainComponent& component = rig.component;

    juce::Component& child (const char* role)
    {
        for (int i = 0; i < (int) std::size (expectedControls); ++i)
            if (juce::String (expectedControls[i].role) == role)
                return *component.getChildComponent (i);

        throw std::logic_error ("unknown role");
    }
};
} // namespace

TEST_F (MainComponentAfterConstruction, HasEveryControlInOrderWithItsTextBoundsAndState)
{
    ASSERT_EQ (component.getNumChildComponents(), (int) std::size (expectedControls));

    for (int i = 0; i < (int) std::size (expectedControls); ++i)
    {
        const auto& expected = expectedControls[i];
        auto& actual = *component.getChildComponent (i);
        SCOPED_TRACE (expected.role);

        EXPECT_TRUE (isOfKind (actual, expected.kind));
        EXPECT_EQ (actual.getName(), expected.componentName);
        EXPECT_EQ (textOf (actual), expected.text);
        EXPECT_EQ (actual.getBounds(), expected.bounds);
        EXPECT_EQ (actual.isVisible(), expected.visible);
        EXPECT_EQ (actual.isEnabled(), expected.enabled);

        if (auto* tooltipClient = dynamic_cast<juce::SettableTooltipClient*> (&actual))
        {
            EXPECT_TRUE (tooltipClient->getTooltip().isEmpty());
        }
    }
}

TEST_F (MainComponentAfterConstruction, IsTheFixedSizeOfTheWindow)
{
    EXPECT_EQ (component.getWidth(), 650);
    EXPECT_EQ (component.getHeight(), 350);
}

TEST_F (MainComponentAfterConstruction, FiveButtonsLieWhollyOutsideTheVisibleArea)
{
    for (auto* role : { "clearAllButton", "deleteButton", "loadListButton", "saveListButton", "helpButton" })
    {
        SCOPED_TRACE (role);
        EXPECT_GE (child (role).getY(), component.getHeight());
        EXPECT_TRUE (component.getLocalBounds().getIntersection (child (role).getBounds()).isEmpty());
    }
}

TEST_F (MainComponentAfterConstruction, LabelsUseTheirFontsStyleAndColours)
{
    struct LabelCase
    {
        const char* role;
        float fontHeight;
        juce::Colour textColour;
    };

    const juce::Colour defaultLabelText = juce::Label().findColour (juce::Label::textColourId);

    for (const auto& c : { LabelCase { "waveStartLabel", 15.0f, defaultLabelText },
                           LabelCase { "statusLabel", 19.3f, juce::Colour (0xff0049fc) },
                           LabelCase { "dragHintLabel", 19.3f, juce::Colour (0xff0049fc) } })
    {
        SCOPED_TRACE (c.role);
        auto& label = dynamic_cast<juce::Label&> (child (c.role));

        EXPECT_FLOAT_EQ (label.getFont().getHeight(), c.fontHeight);
        EXPECT_FALSE (label.getFont().isBold());
        EXPECT_FALSE (label.getFont().isItalic());
        EXPECT_EQ (label.getFont().getTypefaceStyle(), "Regular");
        EXPECT_EQ (label.getJustificationType(), juce::Justification (juce::Justification::centredLeft));
        EXPECT_FALSE (label.isEditableOnSingleClick());
        EXPECT_FALSE (label.isEditableOnDoubleClick());
        EXPECT_EQ (label.findColour (juce::Label::textColourId), c.textColour);
        EXPECT_EQ (label.findColour (juce::TextEditor::textColourId), juce::Colours::black);
        EXPECT_EQ (label.findColour (juce::TextEditor::backgroundColourId), juce::Colour (0x00000000));
    }
}

TEST_F (MainComponentAfterConstruction, WaveStartEditorIsAReadOnlySingleLineWithoutCaret)
{
    auto& editor = dynamic_cast<juce::TextEditor&> (child ("waveStartEditor"));

    EXPECT_FALSE (editor.isMultiLine());
    EXPECT_FALSE (editor.getReturnKeyStartsNewLine());
    EXPECT_TRUE (editor.isReadOnly());
    EXPECT_TRUE (editor.areScrollbarsShown());
    EXPECT_FALSE (editor.isCaretVisible());
    EXPECT_TRUE (editor.isPopupMenuEnabled());
    EXPECT_EQ (editor.getPasswordCharacter(), 0u);
}

namespace
{
juce::Image paintOf (MainComponent& component)
{
    juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    juce::Graphics g (image);
    component.paintEntireComponent (g, true);
    return image;
}

bool isBackground (juce::Colour c)
{
    return c.getARGB() == 0xff93ddfc;
}
} // namespace

TEST_F (MainComponentAfterConstruction, PaintsTheBackgroundColourWhereNoChildIs)
{
    const auto image = paintOf (component);

    for (auto point : { juce::Point<int> (478, 150), juce::Point<int> (640, 200), juce::Point<int> (2, 345),
                        juce::Point<int> (470, 20), juce::Point<int> (640, 5) })
    {
        SCOPED_TRACE (point.toString());
        EXPECT_EQ (image.getPixelAt (point.x, point.y).getARGB(), 0xff93ddfcu);
    }
}

TEST_F (MainComponentAfterConstruction, PaintsTheLogoStretchedIntoItsRectangle)
{
    const auto image = paintOf (component);
    const juce::Rectangle<int> logo (490, 292, 128, 36);

    // Around the rectangle: only background.
    for (int x = logo.getX() - 3; x < logo.getRight() + 3; ++x)
        for (int y : { logo.getY() - 2, logo.getBottom() + 1 })
            EXPECT_TRUE (isBackground (image.getPixelAt (x, y))) << x << "," << y;

    for (int y = logo.getY(); y < logo.getBottom(); ++y)
        for (int x : { logo.getX() - 2, logo.getRight() + 1 })
            EXPECT_TRUE (isBackground (image.getPixelAt (x, y))) << x << "," << y;

    // Inside it: the frame reaches all four edges (so the whole image fills the rectangle,
    // stretched), and the word mark shows blue in the middle.
    auto edgeHasMark = [&] (int x0, int y0, int x1, int y1)
    {
        for (int x = x0; x <= x1; ++x)
            for (int y = y0; y <= y1; ++y)
                if (! isBackground (image.getPixelAt (x, y)))
                    return true;
        return false;
    };

    EXPECT_TRUE (edgeHasMark (logo.getX(), logo.getCentreY(), logo.getX() + 2, logo.getCentreY()));
    EXPECT_TRUE (edgeHasMark (logo.getRight() - 3, logo.getCentreY(), logo.getRight() - 1, logo.getCentreY()));
    EXPECT_TRUE (edgeHasMark (logo.getCentreX(), logo.getY(), logo.getCentreX(), logo.getY() + 2));
    EXPECT_TRUE (edgeHasMark (logo.getCentreX(), logo.getBottom() - 3, logo.getCentreX(), logo.getBottom() - 1));

    int bluePixels = 0;

    for (int x = logo.getX() + 10; x < logo.getRight() - 10; ++x)
        for (int y = logo.getY() + 8; y < logo.getBottom() - 8; ++y)
        {
            const auto c = image.getPixelAt (x, y);
            bluePixels += (c.getBlue() > 150 && c.getRed() < 80) ? 1 : 0;
        }

    EXPECT_GT (bluePixels, 100);
}
