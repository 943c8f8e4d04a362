#include "CardFixture.h"

#include <cstdlib>
#include <dlfcn.h>

namespace torvesk::test
{

TEST_F (CardTest, WithoutCardsThereIsNothingToListOrOpen)
{
    int card = -1;
    ASSERT_EQ (0, snd_card_next (&card));
    EXPECT_EQ (-1, card);

    int opened = 0;
    EXPECT_EQ (nullptr, openRaw ("hw:0,0,0", true, SND_RAWMIDI_NONBLOCK, &opened));
    EXPECT_EQ (-ENOENT, opened);

    snd_ctl_t* ctl = nullptr;
    EXPECT_EQ (-ENOENT, snd_ctl_open (&ctl, "hw:0", 0));
}

// What `amidi -l` walks: cards, each card's raw MIDI devices, each device's subdevices.
TEST_F (CardTest, CardAndItsDeviceListAsAmidiSeesThem)
{
    CardDevice device ("Torvesk Link", 48000);
    ASSERT_GE (device.plugResult(), 0);
    EXPECT_EQ (0, device.card());

    int card = -1;
    ASSERT_EQ (0, snd_card_next (&card));
    ASSERT_EQ (device.card(), card);

    snd_ctl_t* ctl = nullptr;
    ASSERT_EQ (0, snd_ctl_open (&ctl, ("hw:" + std::to_string (card)).c_str(), 0));

    snd_ctl_card_info_t* cardInfo = nullptr;
    snd_ctl_card_info_alloca (&cardInfo);
    ASSERT_EQ (0, snd_ctl_card_info (ctl, cardInfo));
    EXPECT_STREQ ("Torvesk Link", snd_ctl_card_info_get_name (cardInfo));
    EXPECT_EQ (card, snd_ctl_card_info_get_card (cardInfo));

    int rawDevice = -1;
    ASSERT_EQ (0, snd_ctl_rawmidi_next_device (ctl, &rawDevice));
    ASSERT_EQ (0, rawDevice);

    snd_rawmidi_info_t* info = nullptr;
    snd_rawmidi_info_alloca (&info);

    for (auto stream : { SND_RAWMIDI_STREAM_OUTPUT, SND_RAWMIDI_STREAM_INPUT })
    {
        snd_rawmidi_info_set_device (info, 0);
        snd_rawmidi_info_set_subdevice (info, 0);
        snd_rawmidi_info_set_stream (info, stream);
        ASSERT_EQ (0, snd_ctl_rawmidi_info (ctl, info)) << "stream " << stream;
        EXPECT_STREQ ("Torvesk Link", snd_rawmidi_info_get_name (info));
        EXPECT_STREQ ("Torvesk Link MIDI 1", snd_rawmidi_info_get_subdevice_name (info));
        EXPECT_EQ (1u, snd_rawmidi_info_get_subdevices_count (info));
        EXPECT_EQ (card, snd_rawmidi_info_get_card (info));
    }

    ASSERT_EQ (0, snd_ctl_rawmidi_next_device (ctl, &rawDevice));
    EXPECT_EQ (-1, rawDevice);
    snd_ctl_close (ctl);

    ASSERT_EQ (0, snd_card_next (&card));
    EXPECT_EQ (-1, card);

    // A device or subdevice the card does not have cannot be opened.
    int opened = 0;
    EXPECT_EQ (nullptr, openRaw ("hw:0,1", true, SND_RAWMIDI_NONBLOCK, &opened));
    EXPECT_EQ (-ENOENT, opened);
    EXPECT_EQ (nullptr, openRaw ("hw:0,0,1", true, SND_RAWMIDI_NONBLOCK, &opened));
    EXPECT_EQ (-ENODEV, opened);

    auto* handle = openRaw ("hw:0", true, SND_RAWMIDI_NONBLOCK);
    ASSERT_NE (nullptr, handle);
    ASSERT_EQ (0, snd_rawmidi_info (handle, info));
    EXPECT_EQ (SND_RAWMIDI_STREAM_OUTPUT, snd_rawmidi_info_get_stream (info));
    EXPECT_EQ (0u, snd_rawmidi_info_get_subdevices_avail (info));
    EXPECT_STREQ ("hw:0", snd_rawmidi_name (handle));
    snd_rawmidi_close (handle);
}

TEST_F (CardTest, UnpluggedCardLeavesListingsAndFreesItsNumber)
{
    auto device = std::make_unique<CardDevice> ("Interface", 48000);
    ASSERT_GE (device->plugResult(), 0);
    SeqClient lister ("Lister");
    ASSERT_EQ (1u, portsOf (lister.listPorts(), 16).size());

    device.reset();

    EXPECT_TRUE (eventually ([&] { return portsOf (lister.listPorts(), 16).empty(); }));
    EXPECT_EQ (-1, clientOfCard (lister, 0));

    int card = -1;
    ASSERT_EQ (0, snd_card_next (&card));
    EXPECT_EQ (-1, card);

    CardDevice again ("Again", 48000);
    EXPECT_EQ (0, again.card());
}

TEST_F (CardTest, PlugRefusesBadArguments)
{
    using PlugCard = int (*) (const char*, unsigned int, int*);
    auto plug = reinterpret_cast<PlugCard> (::dlsym (RTLD_DEFAULT, "torvesk_standin_plug_card"));
    ASSERT_NE (nullptr, plug);

    int card = -1;
    EXPECT_EQ (-EINVAL, plug ("", 48000, &card));
    EXPECT_EQ (-EINVAL, plug (std::string (64, 'x').c_str(), 48000, &card));
    EXPECT_EQ (-EINVAL, plug ("Interface", 0, &card));

    const std::string socket = standIn->socketPath();
    ::setenv (SequencerStandIn::socketVariable, (socket + ".missing").c_str(), 1);
    EXPECT_EQ (-ENODEV, plug ("Interface", 48000, &card));
    ::setenv (SequencerStandIn::socketVariable, socket.c_str(), 1);
}

} // namespace torvesk::test
