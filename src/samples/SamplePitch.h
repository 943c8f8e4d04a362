#pragma once

// The pitch the module plays a sample at, as its wave table holds it: a signed 16-bit number of
// 3072 steps per octave counted from 48,000 Hz, rounded away from zero, plus 204. 44,100 Hz gives
// -172, 48,000 Hz gives 203.
int pitchForSampleRate (int sampleRate) noexcept;

// Whether the table's 16-bit field holds the pitch of this rate: from 29 Hz to about 74 MHz. A
// rate outside would wrap to a pitch of the opposite sign, so the reader refuses it.
bool pitchFitsTable (int sampleRate) noexcept;
