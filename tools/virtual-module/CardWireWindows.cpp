#include "CardWire.h"

// Windows has no stand-in that could plug a card in: the interface is the user's own.
CardWire::CardWire (const juce::String&, int)
{
    problem = "a card can only be plugged in where the tests' stand-in for the sound system runs; "
              "on this computer the card is your MIDI interface and the module is the hardware behind it";
}

CardWire::~CardWire() = default;

int CardWire::read (juce::uint8*, int, int)              { return -1; }
bool CardWire::write (const juce::uint8*, std::size_t)   { return false; }
void CardWire::shutDown() {}
