#include "CardUnderTest.h"
#include "CardDevice.h"

#include <alsa/asoundlib.h>

#include <cstdlib>
#include <fstream>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace torvesk::test
{

namespace
{
    using namespace std::chrono_literals;

    constexpr const char* moduleName = "Torvesk Virtual Module";
    constexpr const char* deviceVariable = "TORVESK_CONTRACT_DEVICE";

    // USB full speed carries 64 bytes a frame and more; 48 a millisecond is the slowest a USB
    // MIDI interface goes, so the stand-in is never faster than the gadget it stands for.
    constexpr unsigned int standInRate = 48000;

    std::string variable (const char* name)
    {
        const char* value = std::getenv (name);
        return value != nullptr ? value : "";
    }

    template <typename Condition>
    bool waitFor (Condition&& condition, std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;

        while (! condition())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;

            std::this_thread::sleep_for (20ms);
        }

        return true;
    }

    //==============================================================================
    class StandInCard final : public CardUnderTest
    {
    public:
        bool plugBoth (std::string& failure)
        {
            // The guest's card 0 is the gadget's own side; here an unused card takes its place.
            first = std::make_unique<CardDevice> ("f_midi", standInRate);
            device = std::make_unique<CardDevice> (moduleName, standInRate);

            if (first->plugResult() < 0 || device->plugResult() < 0)
            {
                failure = "the stand-in refused the plug: " + std::to_string (device->plugResult());
                return false;
            }

            cardNumber = device->card();
            return true;
        }

        bool isKernel() const override   { return false; }
        int card() const override        { return cardNumber; }

        std::vector<std::uint8_t> readFarEnd (std::size_t count, std::chrono::milliseconds timeout) override
        {
            return device != nullptr ? device->read (count, timeout) : std::vector<std::uint8_t> {};
        }

        bool writeFarEnd (const std::vector<std::uint8_t>& bytes) override
        {
            return device != nullptr && device->write (bytes);
        }

        bool unplug() override
        {
            device.reset();
            return true;
        }

        bool replug() override
        {
            device = std::make_unique<CardDevice> (moduleName, standInRate);
            return device->plugResult() >= 0 && device->card() == cardNumber;
        }

    private:
        std::unique_ptr<CardDevice> first, device;
        int cardNumber = -1;
    };

    //==============================================================================
    // The host's card is snd-usb-audio's; its far end is the gadget's raw MIDI device, which
    // goes with the gadget when the UDC lets it go and comes back when it is bound again.
    class GadgetCard final : public CardUnderTest
    {
    public:
        bool plugBoth (std::string& failure)
        {
            farEndName = variable ("GADGET_DEVICE");
            udc = variable ("UDC");
            udcFile = variable ("GADGET") + "/UDC";
            cardNumber = std::atoi (variable ("HOST_CARD").c_str());

            if (farEndName.empty() || udc.empty() || variable ("HOST_CARD").empty())
            {
                failure = "GADGET_DEVICE, HOST_CARD, UDC and GADGET must be set (tests/kernel/guest/plug-module-device.sh)";
                return false;
            }

            if (! hostCardIsBack() || ! openFarEnd())
            {
                failure = "the gadget's card is not there: " + farEndName;
                return false;
            }

            return true;
        }

        ~GadgetCard() override
        {
            // The next test finds the card plugged, whatever this one did to it.
            if (! plugged)
                replug();

            closeFarEnd();
        }

        bool isKernel() const override   { return true; }
        int card() const override        { return cardNumber; }

        std::vector<std::uint8_t> readFarEnd (std::size_t count, std::chrono::milliseconds timeout) override
        {
            std::vector<std::uint8_t> bytes;
            const auto deadline = std::chrono::steady_clock::now() + timeout;

            while (farIn != nullptr && bytes.size() < count)
            {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now()).count();

                if (left <= 0)
                    break;

                pollfd descriptor {};
                snd_rawmidi_poll_descriptors (farIn, &descriptor, 1);

                if (::poll (&descriptor, 1, (int) left) <= 0)
                    continue;

                std::uint8_t buffer[4096];
                const auto got = snd_rawmidi_read (farIn, buffer, std::min (sizeof (buffer), count - bytes.size()));

                if (got < 0 && got != -EAGAIN)
                    break;

                if (got > 0)
                    bytes.insert (bytes.end(), buffer, buffer + got);
            }

            return bytes;
        }

        bool writeFarEnd (const std::vector<std::uint8_t>& bytes) override
        {
            return farOut != nullptr && snd_rawmidi_write (farOut, bytes.data(), bytes.size()) == (ssize_t) bytes.size();
        }

        bool unplug() override
        {
            // The gadget's card is freed when the UDC lets go, and the kernel waits for its
            // open files first: ours must be closed, or the write to the UDC file would hang.
            closeFarEnd();
            plugged = ! writeUdc ("\n");
            return ! plugged;
        }

        bool replug() override
        {
            plugged = writeUdc (udc + "\n") && hostCardIsBack() && openFarEnd();
            return plugged;
        }

    private:
        bool writeUdc (const std::string& text)
        {
            std::ofstream file (udcFile);
            file << text;
            file.flush();
            return file.good();
        }

        // The card's raw device and its sequencer client (snd-seq-midi binds a moment later).
        bool hostCardIsBack()
        {
            return waitFor ([this]
            {
                snd_ctl_t* ctl = nullptr;

                if (snd_ctl_open (&ctl, ("hw:" + std::to_string (cardNumber)).c_str(), 0) != 0)
                    return false;

                snd_ctl_close (ctl);

                snd_seq_t* seq = nullptr;

                if (snd_seq_open (&seq, "default", SND_SEQ_OPEN_DUPLEX, 0) != 0)
                    return false;

                snd_seq_client_info_t* info = nullptr;
                snd_seq_client_info_alloca (&info);
                bool found = snd_seq_get_any_client_info (seq, 16 + 4 * cardNumber, info) == 0;
                snd_seq_close (seq);
                return found;
            }, 20s);
        }

        bool openFarEnd()
        {
            return waitFor ([this]
            {
                // Each direction a handle of its own: opened together they would share one file,
                // and the output's blocking mode would be the input's too.
                if (snd_rawmidi_open (&farIn, nullptr, farEndName.c_str(), SND_RAWMIDI_NONBLOCK) != 0)
                    return false;

                if (snd_rawmidi_open (nullptr, &farOut, farEndName.c_str(), SND_RAWMIDI_NONBLOCK) != 0)
                {
                    closeFarEnd();
                    return false;
                }

                // A roomy far end, so that nothing the host sends is lost between two reads.
                snd_rawmidi_params_t* params = nullptr;
                snd_rawmidi_params_alloca (&params);
                snd_rawmidi_params_current (farIn, params);
                snd_rawmidi_params_set_buffer_size (farIn, params, 1024 * 1024);
                snd_rawmidi_params (farIn, params);
                snd_rawmidi_nonblock (farOut, 0);

                // The gadget drops what the host sends until its input is triggered, which the
                // first read does (a raw input takes nothing before it is read or polled).
                std::uint8_t spare = 0;
                snd_rawmidi_read (farIn, &spare, 1);
                return true;
            }, 20s);
        }

        void closeFarEnd()
        {
            if (farIn != nullptr)
                snd_rawmidi_close (farIn);

            if (farOut != nullptr)
                snd_rawmidi_close (farOut);

            farIn = farOut = nullptr;
        }

        std::string farEndName, udc, udcFile;
        int cardNumber = -1;
        bool plugged = true;
        snd_rawmidi_t* farIn = nullptr;
        snd_rawmidi_t* farOut = nullptr;
    };
}

bool CardUnderTest::isKernelRun()
{
    return variable (deviceVariable) == "gadget";
}

std::unique_ptr<CardUnderTest> CardUnderTest::plug (std::string& failure)
{
    const auto kind = variable (deviceVariable);

    if (kind == "gadget")
    {
        auto card = std::make_unique<GadgetCard>();
        return card->plugBoth (failure) ? std::move (card) : nullptr;
    }

    if (! kind.empty() && kind != "standin")
    {
        failure = std::string (deviceVariable) + " is neither gadget nor standin: " + kind;
        return nullptr;
    }

    auto card = std::make_unique<StandInCard>();
    return card->plugBoth (failure) ? std::move (card) : nullptr;
}

} // namespace torvesk::test
