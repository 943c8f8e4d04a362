#include "LinkHarness.h"

#include "link/ports/TracingMidiPorts.h"

// What wavtransfer puts between the link and the ports: a search narrowed to the ports with a given
// name, and a port layer that keeps every message the host sends.

namespace
{
VirtualModuleSettings twoModules()
{
    VirtualModuleSettings settings;
    settings.inputs = { VirtualPort::otherDevice ("Torvesk Desk In"), VirtualPort::module ("Torvesk Rack In") };
    settings.outputs = { VirtualPort::otherDevice ("Torvesk Desk Out"), VirtualPort::module ("Torvesk Rack Out") };
    return settings;
}
} // namespace

TEST_F (LinkFixture, NamedSearch_OfTwoModuleNamedDevicesTakesOnlyTheNamedOne)
{
    module = std::make_unique<VirtualModule> (twoModules());
    auto* stream = new juce::MemoryOutputStream();
    TracingMidiPorts traced (module->getPorts(), std::unique_ptr<juce::OutputStream> (stream));
    startJob (traced, quietTiming());
    link().searchPortsNamed ("Rack");
    connect();
    EXPECT_EQ (link().getDeviceName(), "Torvesk Rack Out");
    job.reset();
    ASSERT_TRUE (traced.finish());

    // One Identify, to the Rack's output in slot 1; none to the Desk, though its name has the
    // module's word.
    ASSERT_EQ (traced.getMessageCount(), 1);
    EXPECT_EQ (((const juce::uint8*) stream->getData())[5], SysEx::kIdentify);
    EXPECT_EQ (((const juce::uint8*) stream->getData())[6], 1);
}

TEST_F (LinkFixture, TracedPorts_KeepEveryMessageSentInOrder)
{
    module = std::make_unique<VirtualModule> (twoModules());
    auto* stream = new juce::MemoryOutputStream();
    TracingMidiPorts traced (module->getPorts(), std::unique_ptr<juce::OutputStream> (stream));
    startJob (traced);
    connect();
    ASSERT_TRUE (queueProgramJob (*job, writeImage (randomBytes (5000, 2))));
    ASSERT_TRUE (runUntilStatus (LinkStatus::writeFinished));
    job.reset();  // no further search adds to the trace
    ASSERT_TRUE (traced.finish());

    // The module heard all but the Identify sent to the other device's port.
    juce::MemoryOutputStream heard;

    for (const auto& message : module->getReceivedMessages())
        heard.write (message.bytes.getData(), message.bytes.getSize());

    const auto identifyToOther = 8;
    const auto searches = (int) (stream->getDataSize() - heard.getDataSize()) / identifyToOther;
    EXPECT_GE (searches, 1);
    EXPECT_EQ (traced.getMessageCount(), (int) module->getReceivedMessages().size() + searches);

    // The search's two Identifies come first, to slot 0 (the other device's output) and slot 1.
    // Each output has a sender thread of its own, so which of the two left first is not fixed.
    const auto* trace = static_cast<const juce::uint8*> (stream->getData());
    EXPECT_EQ (trace[5], SysEx::kIdentify);
    EXPECT_EQ (trace[8 + 5], SysEx::kIdentify);
    EXPECT_EQ (trace[6] + trace[8 + 6], 0 + 1);
}
