#pragma once

#include "CJuceTableList.h"

#include "samples/SampleInfo.h"

#include <vector>

// The table of listed samples: the name in bold in the first column; the information line above
// the file's path in the second. It shows records the sample list owns: the main component gives
// it a fresh copy of the list's references after every change, before anything can repaint.
class CSampleTableList final : public CJuceTableList
{
public:
    CSampleTableList();

    void setSamples (std::vector<const SampleInfo*> newSamples);

    // The record a row shows, or nullptr for a row without one.
    const SampleInfo* getSample (int row) const;

    void paint (juce::Graphics& g) override;
    void layoutColumns() override;
    int getNumRows() override;
    void paintRowBackground (juce::Graphics& g, int rowNumber, int width, int height, bool rowIsSelected) override;
    void paintCell (juce::Graphics& g, int rowNumber, int columnId, int width, int height, bool rowIsSelected) override;

    static constexpr int nameColumn = 1;
    static constexpr int informationColumn = 2;

private:
    void keepScrollBarInStep();

    std::vector<const SampleInfo*> samples;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CSampleTableList)
};
