#pragma once

#include "../wire/InfoRecords.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace torvesk::seq
{

struct Address
{
    int client = -1;
    int port = -1;

    bool operator== (const Address& other) const noexcept   { return client == other.client && port == other.port; }
};

// Told when a card's port gains its first subscription in a role, or loses its last: the kernel's
// bridge opens the card's raw MIDI output for the first subscription writing to the port, its
// input for the first one reading from it, and closes each with the last.
class CardPortObserver
{
public:
    virtual ~CardPortObserver() = default;

    // 0, or a negative errno that refuses the subscription. pid: the process whose subscription
    // opens the direction (the kernel shows it as the direction's owner).
    virtual int cardPortOpening (int card, bool output, int pid) = 0;
    virtual void cardPortClosed (int card, bool output) = 0;
};

// The sequencer's book of clients, ports and subscriptions, with the kernel's rules for each:
// which id a new client or port gets, who may subscribe to what, and who receives an event.
// It knows nothing of sockets.
class Registry
{
public:
    static constexpr int systemClient = 0;
    static constexpr int firstCardClient = 16;  // the kernel's SNDRV_SEQ_GLOBAL_CLIENTS
    static constexpr int clientsPerCard = 4;    // the kernel's SNDRV_SEQ_CLIENTS_PER_CARD
    static constexpr int firstUserClient = 128;
    static constexpr int clientLimit = 192;     // the kernel's SNDRV_SEQ_MAX_CLIENTS
    static constexpr int portLimit = 254;       // the kernel's SNDRV_SEQ_MAX_PORTS

    Registry();

    void setCardPortObserver (CardPortObserver* observerToUse) noexcept   { observer = observerToUse; }

    // The lowest free id from 128 up, or -ENOMEM when every id is taken.
    int addUserClient (int pid);

    // The kernel client the bridge makes for a card: 16 + 4 * card (from 128 up for cards past
    // the static range), with the one port 0 of raw MIDI device 0. The client id, or -EBUSY.
    int addCardClient (int card, const std::string& clientName, const std::string& portName);
    void removeClient (int client);

    int setClientName (int client, const std::string& name);

    // The lowest free port id from 0 up (JUCE uses it as an array index), or a negative errno.
    int createPort (int client, const std::string& name, unsigned int capability, unsigned int type);
    int deletePort (int client, int port);

    // 0, -EINVAL when either port is missing, -EPERM when a port the requester does not own
    // refuses subscriptions, -EBUSY when the pair is already connected.
    int subscribe (int requester, Address sender, Address dest);

    // 0, -EINVAL when either port is missing, -EPERM as for subscribing, -ENOENT when the pair
    // is not connected.
    int unsubscribe (int requester, Address sender, Address dest);

    // Where an event from `sender` goes, in the order the subscriptions were made.
    std::vector<Address> subscribersOf (Address sender) const;

    bool hasPort (Address address) const;
    bool isKernelClient (int client) const;
    int cardOf (int client) const;      // -1 unless the client is a card's

    SystemInfoRecord systemInfo() const;
    std::optional<ClientInfoRecord> nextClient (int after) const;
    std::optional<PortInfoRecord> nextPort (int client, int after) const;

private:
    struct PortEntry
    {
        std::string name;
        unsigned int capability = 0;
        unsigned int type = 0;
    };

    struct ClientEntry
    {
        std::string name;
        bool isKernel = false;
        int pid = -1;
        int card = -1;
        std::map<int, PortEntry> ports;
    };

    struct Subscription
    {
        Address sender, dest;
    };

    const PortEntry* findPort (Address address) const;
    int checkPermission (int requester, Address sender, Address dest) const;
    int pidOf (int client) const;
    void forgetSubscriptionsOf (Address port);
    void forgetSubscriptionsOfClient (int client);
    template <typename Predicate> void forgetSubscriptionsWhere (Predicate&& shouldGo);
    int useCount (Address port, bool asSender) const;

    std::map<int, ClientEntry> clients;
    std::vector<Subscription> subscriptions;
    CardPortObserver* observer = nullptr;
};

} // namespace torvesk::seq
