#include "CSampleTableList.h"

#include "compat/JuceFont.h"

namespace
{
const juce::Colour white (0xffffffff);
const juce::Colour black (0xff000000);
const juce::Colour grey (0xff808080);
const juce::Colour lightBlue (0xffadd8e6);
} // namespace

CSampleTableList::CSampleTableList()
{
    addColumn (TRANS ("Sample name"), nameColumn, 50, 20);
    addColumn (TRANS ("Information"), informationColumn, 100, 50);
    hideHeader();
    setDefaultRowHeight();
    setBackgroundColour (white);
    setSingleSelection();
}

void CSampleTableList::setSamples (std::vector<const SampleInfo*> newSamples)
{
    samples = std::move (newSamples);
}

const SampleInfo* CSampleTableList::getSample (int row) const
{
    return row >= 0 && row < (int) samples.size() ? samples[(size_t) row] : nullptr;
}

void CSampleTableList::paint (juce::Graphics& g)
{
    g.fillAll (white);
    g.setColour (grey);
    g.drawRect (getLocalBounds(), 1);
}

void CSampleTableList::layoutColumns()
{
    const int width = getWidth();
    setColumnWidth (nameColumn, 2 * width / 5 - 2);
    setColumnWidth (informationColumn, 3 * width / 5 - 20);
}

int CSampleTableList::getNumRows()
{
    return static_cast<int> (samples.size());
}

void CSampleTableList::paintRowBackground (juce::Graphics& g, int, int, int, bool rowIsSelected)
{
    if (rowIsSelected)
        g.fillAll (lightBlue);
}

void CSampleTableList::keepScrollBarInStep()
{
    auto& scrollBar = table->getVerticalScrollBar();

    if (scrollBar.isEnabled() != isEnabled())
        scrollBar.setEnabled (isEnabled());
}

void CSampleTableList::paintCell (juce::Graphics& g, int rowNumber, int columnId, int width, int height, bool)
{
    keepScrollBarInStep();

    if (rowNumber < 0 || rowNumber >= (int) samples.size())
        return;

    const auto* sample = samples[(size_t) rowNumber];
    const juce::Rectangle<int> area (2, 0, width - 4, height);
    const auto textColour = isEnabled() ? black : grey;

    if (columnId == nameColumn)
    {
        g.setColour (textColour);
        g.setFont (compat::makeFont (juce::Font::getDefaultSansSerifFontName(), 16.0f, juce::Font::bold));
        g.drawText (sample->getName(), area, juce::Justification::topLeft, true);
        return;
    }

    const auto format = sample->getFormat();

    g.setColour (textColour);
    g.setFont (compat::defaultFont());
    g.drawText (formatInformationLine (format), area, juce::Justification::topLeft, true);

    g.setFont (compat::makeFont (juce::Font::getDefaultSansSerifFontName(), 12.0f, juce::Font::italic));
    g.drawText (format.path, area, juce::Justification::bottomLeft, true);
}
