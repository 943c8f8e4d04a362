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

// The sequencer's book of clients, ports and subscriptions, with the kernel's rules for each:
// which id a new client or port gets, who may subscribe to what, and who receives an event.
// It knows nothing of sockets.
class Registry
{
public:
    static constexpr int systemClient = 0;
    static constexpr int firstUserClient = 128;
    static constexpr int clientLimit = 192;     // the kernel's SNDRV_SEQ_MAX_CLIENTS
    static constexpr int portLimit = 254;       // the kernel's SNDRV_SEQ_MAX_PORTS

    Registry();

    // The lowest free id from 128 up, or -ENOMEM when every id is taken.
    int addUserClient (int pid);
    void removeClient (int client);

    int setClientName (int client, const std::string& name);

    // The lowest free port id from 0 up (JUCE uses it as an array index), or a negative errno.
    int createPort (int client, const std::string& name, unsigned int capability, unsigned int type);
    int deletePort (int client, int port);

    // 0, -EINVAL when either port is missing, -EPERM when a port the requester does not own
    // refuses subscriptions, -EBUSY when the pair is already connected.
    int subscribe (int requester, Address sender, Address dest);

    // Where an event from `sender` goes, in the order the subscriptions were made.
    std::vector<Address> subscribersOf (Address sender) const;

    bool hasPort (Address address) const;
    bool isKernelClient (int client) const;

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
        std::map<int, PortEntry> ports;
    };

    struct Subscription
    {
        Address sender, dest;
    };

    const PortEntry* findPort (Address address) const;
    void forgetSubscriptionsOf (Address port);
    void forgetSubscriptionsOfClient (int client);

    std::map<int, ClientEntry> clients;
    std::vector<Subscription> subscriptions;
};

} // namespace torvesk::seq
