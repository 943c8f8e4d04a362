#include "CJuceTableList.h"

CJuceTableList::CJuceTableList()
    : table (std::make_unique<juce::TableListBox> ("default table", this))
{
    addAndMakeVisible (table.get());
}

CJuceTableList::~CJuceTableList()
{
    table = nullptr;
}

void CJuceTableList::resized()
{
    table->setBoundsInset (juce::BorderSize<int> (2));
    layoutColumns();
}

int CJuceTableList::getNumRows()
{
    return 0;
}

void CJuceTableList::addColumn (const juce::String& caption, int columnId, int width, int minimumWidth)
{
    table->getHeader().addColumn (caption, columnId, width, minimumWidth, -1,
                                  juce::TableHeaderComponent::defaultFlags);
}

void CJuceTableList::setColumnWidth (int columnId, int width)
{
    table->getHeader().setColumnWidth (columnId, width);
}

void CJuceTableList::hideHeader()
{
    table->setHeaderHeight (0);
}

void CJuceTableList::setDefaultRowHeight()
{
    table->setRowHeight (defaultRowHeight);
}

void CJuceTableList::setBackgroundColour (juce::Colour colour)
{
    table->setColour (juce::ListBox::backgroundColourId, colour);
}

void CJuceTableList::setSingleSelection()
{
    table->setMultipleSelectionEnabled (false);
}

void CJuceTableList::refresh()
{
    table->updateContent();
    repaint();
}

int CJuceTableList::getSelectedRow() const
{
    const int row = table->getLastRowSelected();
    return row >= 0 && table->isRowSelected (row) ? row : -1;
}
