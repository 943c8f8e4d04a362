#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// A component that owns a framework table and acts as its model. Derived classes give the
// columns, their widths and the painting of rows and cells.
class CJuceTableList : public juce::Component,
                       public juce::TableListBoxModel
{
public:
    CJuceTableList();
    ~CJuceTableList() override;

    // Places the table inside a border of 2 pixels and fits the columns to the new width.
    void resized() override;

    // Fits the columns to the component's width.
    virtual void layoutColumns() = 0;

    int getNumRows() override;
    void paintRowBackground (juce::Graphics&, int rowNumber, int width, int height, bool rowIsSelected) override = 0;
    void paintCell (juce::Graphics&, int rowNumber, int columnId, int width, int height, bool rowIsSelected) override = 0;

    void addColumn (const juce::String& caption, int columnId, int width, int minimumWidth);
    void setColumnWidth (int columnId, int width);
    void hideHeader();
    void setDefaultRowHeight();
    void setBackgroundColour (juce::Colour colour);
    void setSingleSelection();

    // Makes the table ask for its rows again and repaints.
    void refresh();

    // The last selected row while it is still selected, otherwise -1.
    int getSelectedRow() const;

    static constexpr int defaultRowHeight = 32;

protected:
    std::unique_ptr<juce::TableListBox> table;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CJuceTableList)
};
