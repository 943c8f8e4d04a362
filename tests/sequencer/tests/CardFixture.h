#pragma once

#include "CardCalls.h"
#include "CardDevice.h"
#include "SequencerFixture.h"

#include <alsa/asoundlib.h>

namespace torvesk::test
{

// A sequencer stand-in with MIDI interface cards in it, reached as the product reaches them.
class CardTest : public SequencerTest
{
};

} // namespace torvesk::test
