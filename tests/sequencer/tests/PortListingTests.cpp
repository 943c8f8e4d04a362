#include "PeerProcess.h"
#include "SequencerFixture.h"

#include <csignal>

namespace torvesk::test
{

TEST_F (SequencerTest, PortCreatedAfterAListingShowsInTheNextListing)
{
    SeqClient lister ("Lister"), owner ("Owner");
    EXPECT_TRUE (portsOf (lister.listPorts(), owner.id()).empty());

    const int port = owner.createPort ("Late Port", outputCaps);
    const auto ports = portsOf (lister.listPorts(), owner.id());

    ASSERT_EQ (1u, ports.size());
    EXPECT_EQ (port, ports[0].port);
    EXPECT_EQ ("Late Port", ports[0].name);
    EXPECT_EQ (outputCaps, ports[0].capability);
}

TEST_F (SequencerTest, NewPortTakesTheLowestFreeId)
{
    // JUCE keeps its ports in an array indexed by port id.
    SeqClient owner ("Owner");
    EXPECT_EQ (0, owner.createPort ("a", outputCaps));
    EXPECT_EQ (1, owner.createPort ("b", outputCaps));
    EXPECT_EQ (2, owner.createPort ("c", inputCaps));

    EXPECT_EQ (0, snd_seq_delete_simple_port (owner.get(), 1));
    EXPECT_LT (snd_seq_delete_simple_port (owner.get(), 1), 0);

    EXPECT_EQ (1, owner.createPort ("d", outputCaps));
    EXPECT_EQ (3, owner.createPort ("e", outputCaps));
}

TEST_F (SequencerTest, ClosedClientsPortsLeaveListingsAtOnce)
{
    SeqClient lister ("Lister"), owner ("Owner");
    owner.createPort ("one", outputCaps);
    owner.createPort ("two", inputCaps);
    const int ownerId = owner.id();
    ASSERT_EQ (2u, portsOf (lister.listPorts(), ownerId).size());

    owner.close();

    EXPECT_TRUE (portsOf (lister.listPorts(), ownerId).empty());
}

TEST_F (SequencerTest, KilledProcessPortsLeaveListings)
{
    SeqClient lister ("Lister");
    PeerProcess peer ({ "hold-ports", "3" });
    const auto ready = peer.readLine (10s);
    ASSERT_TRUE (ready.has_value());

    int peerClient = -1;
    ASSERT_EQ (1, std::sscanf (ready->c_str(), "ready %d", &peerClient)) << *ready;
    ASSERT_EQ (3u, portsOf (lister.listPorts(), peerClient).size());

    // A subscription to the dead process's port must go with it, not trip the broker.
    const int in = lister.createPort ("in", SND_SEQ_PORT_CAP_WRITE);
    ASSERT_EQ (0, snd_seq_connect_from (lister.get(), in, peerClient, 0));

    peer.signal (SIGKILL);
    ASSERT_TRUE (peer.waitForExit (5s).has_value());

    EXPECT_TRUE (eventually ([&] { return portsOf (lister.listPorts(), peerClient).empty(); }));
    EXPECT_EQ (1u, portsOf (lister.listPorts(), lister.id()).size());
}

TEST_F (SequencerTest, ListingsSurviveClientsComingAndGoing)
{
    // With no port open, JUCE opens and closes a client for every listing. Far more of them
    // come and go here than there are client ids.
    SeqClient owner ("Owner");
    owner.createPort ("steady", outputCaps);

    for (int i = 0; i < 300; ++i)
    {
        SeqClient lister ("JUCE");
        ASSERT_TRUE (lister.isOpen()) << "round " << i;
        ASSERT_GE (lister.id(), 128) << "round " << i;
        ASSERT_EQ (1u, portsOf (lister.listPorts(), owner.id()).size()) << "round " << i;
    }

    SeqClient last ("Last");
    const auto clients = last.listClients();

    ASSERT_EQ (2u, clients.size());
    EXPECT_EQ (owner.id(), clients[0].client);
    EXPECT_EQ ("Owner", clients[0].name);
    EXPECT_EQ (SND_SEQ_USER_CLIENT, clients[0].type);
    EXPECT_EQ (1, clients[0].numPorts);
    EXPECT_EQ (last.id(), clients[1].client);
    EXPECT_EQ ("Last", clients[1].name);
}

} // namespace torvesk::test
