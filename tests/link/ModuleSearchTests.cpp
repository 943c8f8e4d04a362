#include "LinkHarness.h"

#include "link/ModulePortName.h"

// Finding the module: which ports are opened and how, who gets Identify with which number, which
// answer selects which ports, and the name the loader is chosen by.

namespace
{
using namespace LinkStatus;

std::vector<VirtualPort> othersThenModule (int others, const juce::String& moduleName = "Torvesk Virtual Module")
{
    std::vector<VirtualPort> ports;

    for (int i = 0; i < others; ++i)
        ports.push_back (VirtualPort::otherDevice ("Synth " + juce::String (i)));

    ports.push_back (VirtualPort::module (moduleName));
    return ports;
}

// The software module's ports, with output ports that can be plugged in later, in front of the
// module's: another module's port that appears after the first search.
class PortsWithLaterOutputs final : public MidiPorts
{
public:
    explicit PortsWithLaterOutputs (MidiPorts& innerToUse) : inner (innerToUse) {}

    void plugInOutputInFront (const juce::String& name) { later.insert (0, { name, "later-" + name }); }

    juce::Array<juce::MidiDeviceInfo> listInputs() override { return inner.listInputs(); }

    juce::Array<juce::MidiDeviceInfo> listOutputs() override
    {
        auto outputs = later;
        outputs.addArray (inner.listOutputs());
        return outputs;
    }

    std::unique_ptr<MidiInputPort> openInput (const juce::String& identifier, MidiInputPortCallback& callback) override
    {
        return inner.openInput (identifier, callback);
    }

    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) override
    {
        for (const auto& port : later)
            if (port.identifier == identifier)
                return std::make_unique<Nowhere> (port);

        return inner.openOutput (identifier);
    }

private:
    struct Nowhere final : public MidiOutputPort
    {
        explicit Nowhere (juce::MidiDeviceInfo infoToUse) : info (std::move (infoToUse)) {}
        juce::MidiDeviceInfo getDeviceInfo() const override { return info; }
        void sendMessageNow (const juce::MidiMessage&) override {}
        void stopBackgroundThread() override {}
        juce::MidiDeviceInfo info;
    };

    MidiPorts& inner;
    juce::Array<juce::MidiDeviceInfo> later;
};

int identifyPortNumber (const VirtualModule::ReceivedMessage& message)
{
    return message.bytes.getSize() == SysEx::kIdentifyLength && (juce::uint8) message.bytes[5] == SysEx::kIdentify
         ? (int) (juce::uint8) message.bytes[6] : -1;
}
} // namespace

TEST_F (LinkFixture, Search_OpensEachModuleInputTwiceBeforeIdentifying)
{
    plugIn ({}, quietTiming());
    connect();

    const juce::StringArray expected { "open input 0", "start input 0", "stop input 0", "close input 0",
                                       "open input 0", "start input 0", "open output 0" };
    EXPECT_EQ (module->getPorts().getActivity(), expected);
}

TEST_F (LinkFixture, ModuleBehindOtherPorts_GetsIdentifyWithItsSlotNumber)
{
    VirtualModuleSettings settings;
    settings.inputs = othersThenModule (2);
    settings.outputs = othersThenModule (3);
    plugIn (settings, quietTiming());
    connect();

    const auto received = module->getReceivedMessages();
    ASSERT_EQ (received.size(), 1u);
    EXPECT_EQ (identifyPortNumber (received[0]), 3);

    const auto state = link().getState();
    EXPECT_EQ (state.moduleInputIdentifier, VirtualMidiPorts::inputIdentifier (2));
    EXPECT_EQ (state.moduleOutputIdentifier, VirtualMidiPorts::outputIdentifier (3));
    EXPECT_EQ (state.inputCount, 3);
    EXPECT_EQ (state.outputCount, 4);
}

// A port's number travels in one data byte: 127 is the last that can be asked for.
class SlotNumber : public LinkFixture,
                   public testing::WithParamInterface<int>
{
};

TEST_P (SlotNumber, ModuleOutputBeyond127_GetsNoIdentify)
{
    const auto slot = GetParam();
    VirtualModuleSettings settings;
    settings.outputs = othersThenModule (slot, "QOR Module");
    settings.name = "QOR Module";
    plugIn (settings, quietTiming());
    link().scanPorts();

    if (slot <= SysEx::kHighestPortNumber)
    {
        ASSERT_TRUE (runMessageLoopUntil ([this] { return recorder.saw (connected); }));
        ASSERT_EQ (module->getReceivedMessages().size(), 1u);
        EXPECT_EQ (identifyPortNumber (module->getReceivedMessages()[0]), slot);
        return;
    }

    ASSERT_TRUE (module->waitUntilIdle());
    EXPECT_TRUE (module->getReceivedMessages().empty());
    EXPECT_FALSE (link().getState().connected);
}

INSTANTIATE_TEST_SUITE_P (Slots, SlotNumber, testing::Values (127, 128, 129));

TEST_F (LinkFixture, TwoRepliesFromTwoPortPairs_SelectNeitherAndEndTheSearch)
{
    VirtualModuleSettings settings;
    settings.inputs = { VirtualPort::module ("Torvesk In A"), VirtualPort::module ("Torvesk In B") };
    settings.outputs = { VirtualPort::module ("Torvesk Out A"), VirtualPort::module ("Torvesk Out B") };
    plugIn (settings, testTiming());
    link().scanPorts();

    // The module answers each output's Identify on the input paired with it: to the host, two
    // modules answered. The first answer connects; the second, whichever pair it comes from,
    // takes every port away again.
    ASSERT_TRUE (runMessageLoopUntil ([this] { return recorder.saw (moreThanOneModule); }));
    ASSERT_TRUE (module->waitUntilIdle());

    EXPECT_EQ (recorder.statuses, (Statuses { { connected }, { moreThanOneModule } }));
    const auto state = link().getState();
    EXPECT_FALSE (state.connected);
    EXPECT_FALSE (state.hasModuleInput);
    EXPECT_FALSE (state.hasModuleOutput);
    EXPECT_FALSE (state.timerRunning);

    // Closed after the reply's delivery has returned: at once on Linux, from the message thread
    // on Windows, where a port may not be closed from inside its own callback.
    EXPECT_TRUE (runMessageLoopUntil ([this] { return module->getPorts().getOpenInputCount() == 0; }))
        << module->getPorts().getOpenInputCount();
    EXPECT_EQ (module->getPorts().getOpenOutputCount(), 0);

    const auto answered = state.portsOfModulesThatAnswered;
    ASSERT_EQ (answered.size(), 2);
    EXPECT_TRUE (answered.contains ("Torvesk Out A") && answered.contains ("Torvesk Out B")) << answered.joinIntoString (", ");
}

TEST_F (LinkFixture, PortPluggedInLater_DoesNotChangeTheDeviceName)
{
    VirtualModuleSettings settings;
    settings.name = "Torvesk Virtual Module";
    module = std::make_unique<VirtualModule> (settings);
    PortsWithLaterOutputs ports (module->getPorts());
    startJob (ports, quietTiming());
    connect();
    ASSERT_EQ (link().getDeviceName(), "Torvesk Virtual Module");

    ports.plugInOutputInFront ("Dovri 90 Late");
    recorder.statuses.clear();
    connect();

    EXPECT_EQ (link().getDeviceName(), "Torvesk Virtual Module");
    EXPECT_EQ (link().getState().moduleOutputIdentifier, VirtualMidiPorts::outputIdentifier (0));
    EXPECT_EQ (chooseLoaderImage (link().getDeviceName()).isDovri90, false);
}

TEST_F (LinkFixture, ModuleAnsweringEverySearch_KeepsTheAttemptsAtZero)
{
    plugIn();
    link().scanPorts();
    ASSERT_TRUE (runMessageLoopUntil ([this] { return recorder.count (connected) >= 3; }));

    EXPECT_EQ (recorder.count (searching), 0);
    EXPECT_EQ (link().getState().scanAttempts, 0);
}

// The loader the module receives is chosen by the name of its port.
struct LoaderCase
{
    const char* portName;
    bool dovri90;
};

void PrintTo (const LoaderCase& testCase, std::ostream* out) { *out << testCase.portName; }

class LoaderChoice : public LinkFixture,
                     public testing::WithParamInterface<LoaderCase>
{
};

TEST_P (LoaderChoice, ModuleGetsTheLoaderOfItsName)
{
    VirtualModuleSettings settings;
    settings.name = GetParam().portName;
    ASSERT_TRUE (isModulePortName (settings.name));
    plugIn (settings);
    connect();

    ASSERT_TRUE (queueProgramJob (*job, writeImage (randomBytes (5000, 8))));
    ASSERT_TRUE (runUntilStatus (LinkStatus::loaderAcknowledged));

    EXPECT_EQ (module->getLoader(), GetParam().dovri90 ? dovri90Loader() : defaultLoader());
    EXPECT_NE (dovri90Loader(), defaultLoader());
}

INSTANTIATE_TEST_SUITE_P (Names, LoaderChoice, testing::Values (
    LoaderCase { "Dovri 90 Virtual", true },
    LoaderCase { "MIDI 2: Dovri 90 (port 1)", true },
    LoaderCase { "Dovri Virtual", false },
    LoaderCase { "Dovri 9", false },
    LoaderCase { "Torvesk Virtual Module", false }));

// Replies arrive while the message thread closes and reopens every port: stopping an input whose
// callback waits for the link must not deadlock, and the sanitizer build checks the sharing.
TEST_F (LinkFixture, RepliesDuringRapidSearches_NeitherDeadlockNorGetLost)
{
    VirtualModuleSettings settings;
    settings.identifyReplies = 20;
    settings.inputs = { VirtualPort::module ("Torvesk A"), VirtualPort::module ("Torvesk B") };
    auto timing = testTiming();
    timing.searchPeriodMs = 1;
    plugIn (settings, timing);
    link().scanPorts();

    EXPECT_TRUE (runMessageLoopUntil ([this] { return recorder.count (connected) >= 400; }));
}

// wavtransfer program --port NAME: a module whose ports carry none of the module's words is found
// when the user names them; without that, nothing is sent to them.
struct NamedSearchCase
{
    const char* what;
    const char* portName;   // searchPortsNamed's text; empty: the module's words
    const char* moduleName;
    bool found;
};

inline void PrintTo (const NamedSearchCase& c, std::ostream* out) { *out << c.what; }

class NamedSearch : public LinkFixture,
                    public testing::WithParamInterface<NamedSearchCase>
{
};

TEST_P (NamedSearch, TakesThePortsWhoseNameContainsTheText)
{
    VirtualModuleSettings settings;
    settings.name = GetParam().moduleName;
    settings.inputs = othersThenModule (1, settings.name);
    settings.outputs = othersThenModule (2, settings.name);
    plugIn (settings, quietTiming());

    link().searchPortsNamed (GetParam().portName);
    link().scanPorts();

    if (GetParam().found)
    {
        ASSERT_TRUE (runMessageLoopUntil ([this] { return recorder.saw (LinkStatus::connected); }));
        EXPECT_EQ (identifyPortNumber (module->getReceivedMessages().at (0)), 2);
        EXPECT_EQ (link().getDeviceName(), settings.name);
        return;
    }

    ASSERT_TRUE (module->waitUntilIdle());
    EXPECT_TRUE (module->getReceivedMessages().empty());
    EXPECT_FALSE (link().getState().connected);
}

INSTANTIATE_TEST_SUITE_P (Names, NamedSearch, testing::Values (
    NamedSearchCase { "ModuleWordsByDefault", "", "Torvesk Virtual Module", true },
    NamedSearchCase { "OtherNameNotTakenByDefault", "", "Studio Rack 7", false },
    NamedSearchCase { "OtherNameTakenWhenNamed", "Rack 7", "Studio Rack 7", true },
    NamedSearchCase { "NamedTextIsCaseSensitive", "rack 7", "Studio Rack 7", false },
    NamedSearchCase { "ModuleNotNamedIsLeftAlone", "Rack 7", "Torvesk Virtual Module", false }),
    [] (const testing::TestParamInfo<NamedSearchCase>& testCase) { return std::string (testCase.param.what); });
