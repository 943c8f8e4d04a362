#include "Registry.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace torvesk::seq
{

namespace
{
    constexpr unsigned int readSubscription = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
    constexpr unsigned int writeSubscription = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;

    bool allows (unsigned int capability, unsigned int wanted)
    {
        return (capability & wanted) == wanted;
    }

    template <std::size_t size>
    void copyName (char (&target)[size], const std::string& name)
    {
        std::strncpy (target, name.c_str(), size - 1);
        target[size - 1] = 0;
    }

    std::string clipName (const std::string& name)
    {
        return name.substr (0, 63);
    }
}

Registry::Registry()
{
    // The kernel's own client, as a real system shows it. JUCE skips client 0 when it lists.
    auto& system = clients[systemClient];
    system.name = "System";
    system.isKernel = true;
    system.ports[0] = { "Timer", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_READ, 0 };
    system.ports[1] = { "Announce", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ, 0 };
}

int Registry::addUserClient (int pid)
{
    for (int id = firstUserClient; id < clientLimit; ++id)
    {
        if (clients.count (id) != 0)
            continue;

        auto& client = clients[id];
        client.name = "Client-" + std::to_string (id);
        client.pid = pid;
        return id;
    }

    return -ENOMEM;
}

int Registry::addCardClient (int card, const std::string& clientName, const std::string& portName)
{
    int id = firstCardClient + card * clientsPerCard;

    if (id >= firstUserClient)
    {
        id = firstUserClient;

        while (id < clientLimit && clients.count (id) != 0)
            ++id;
    }

    if (id >= clientLimit || clients.count (id) != 0)
        return -EBUSY;

    auto& entry = clients[id];
    entry.name = clipName (clientName);
    entry.isKernel = true;
    entry.card = card;

    // What the bridge gives a raw MIDI device that has both directions.
    const unsigned int capability = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SYNC_READ | SND_SEQ_PORT_CAP_SUBS_READ
                                  | SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SYNC_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE
                                  | SND_SEQ_PORT_CAP_DUPLEX;
    const unsigned int type = SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_HARDWARE | SND_SEQ_PORT_TYPE_PORT;

    // Device d, subdevice s becomes port 32 * d + s; this card has device 0, subdevice 0 only.
    entry.ports[0] = { clipName (portName), capability, type };
    return id;
}

int Registry::cardOf (int client) const
{
    auto found = clients.find (client);
    return found != clients.end() ? found->second.card : -1;
}

void Registry::removeClient (int client)
{
    forgetSubscriptionsOfClient (client);
    clients.erase (client);
}

int Registry::setClientName (int client, const std::string& name)
{
    auto found = clients.find (client);

    if (found == clients.end())
        return -ENOENT;

    found->second.name = clipName (name);
    return 0;
}

int Registry::createPort (int client, const std::string& name, unsigned int capability, unsigned int type)
{
    auto found = clients.find (client);

    if (found == clients.end())
        return -ENOENT;

    auto& ports = found->second.ports;
    int id = 0;

    for (auto& entry : ports)
    {
        if (entry.first != id)
            break;

        ++id;
    }

    if (id >= portLimit)
        return -ENOMEM;

    ports[id] = { clipName (name), capability, type };
    return id;
}

int Registry::deletePort (int client, int port)
{
    auto found = clients.find (client);

    if (found == clients.end() || found->second.ports.erase (port) == 0)
        return -ENOENT;

    forgetSubscriptionsOf ({ client, port });
    return 0;
}

const Registry::PortEntry* Registry::findPort (Address address) const
{
    auto client = clients.find (address.client);

    if (client == clients.end())
        return nullptr;

    auto port = client->second.ports.find (address.port);
    return port == client->second.ports.end() ? nullptr : &port->second;
}

bool Registry::hasPort (Address address) const
{
    return findPort (address) != nullptr;
}

bool Registry::isKernelClient (int client) const
{
    auto found = clients.find (client);
    return found != clients.end() && found->second.isKernel;
}

int Registry::checkPermission (int requester, Address sender, Address dest) const
{
    const auto* source = findPort (sender);
    const auto* target = findPort (dest);

    if (source == nullptr || target == nullptr)
        return -EINVAL;

    // A third party may only join ports that allow routing.
    if (requester != sender.client && requester != dest.client
        && ((source->capability | target->capability) & SND_SEQ_PORT_CAP_NO_EXPORT) != 0)
        return -EPERM;

    // A client may connect its own port as it likes; the other side has to agree.
    if (requester != sender.client && ! allows (source->capability, readSubscription))
        return -EPERM;

    if (requester != dest.client && ! allows (target->capability, writeSubscription))
        return -EPERM;

    return 0;
}

int Registry::useCount (Address port, bool asSender) const
{
    return (int) std::count_if (subscriptions.begin(), subscriptions.end(), [&] (const Subscription& s)
    {
        return asSender ? s.sender == port : s.dest == port;
    });
}

int Registry::pidOf (int client) const
{
    const auto found = clients.find (client);
    return found != clients.end() && ! found->second.isKernel ? found->second.pid : -1;
}

int Registry::subscribe (int requester, Address sender, Address dest)
{
    if (const int denied = checkPermission (requester, sender, dest); denied < 0)
        return denied;

    for (auto& existing : subscriptions)
        if (existing.sender == sender && existing.dest == dest)
            return -EBUSY;

    // As the kernel does: the sender's side first, then the destination's; a refusal on the
    // destination's side undoes the sender's.
    const int sourceCard = cardOf (sender.client);
    const int targetCard = cardOf (dest.client);
    const bool opensInput = observer != nullptr && sourceCard >= 0 && useCount (sender, true) == 0;
    const bool opensOutput = observer != nullptr && targetCard >= 0 && useCount (dest, false) == 0;

    if (opensInput)
        if (const int refused = observer->cardPortOpening (sourceCard, false, pidOf (requester)); refused < 0)
            return refused;

    if (opensOutput)
    {
        if (const int refused = observer->cardPortOpening (targetCard, true, pidOf (requester)); refused < 0)
        {
            if (opensInput)
                observer->cardPortClosed (sourceCard, false);

            return refused;
        }
    }

    subscriptions.push_back ({ sender, dest });
    return 0;
}

int Registry::unsubscribe (int requester, Address sender, Address dest)
{
    if (const int denied = checkPermission (requester, sender, dest); denied < 0)
        return denied;

    const auto before = subscriptions.size();
    forgetSubscriptionsWhere ([&] (const Subscription& s) { return s.sender == sender && s.dest == dest; });
    return subscriptions.size() < before ? 0 : -ENOENT;
}

std::vector<Address> Registry::subscribersOf (Address sender) const
{
    std::vector<Address> result;

    for (auto& subscription : subscriptions)
        if (subscription.sender == sender)
            result.push_back (subscription.dest);

    return result;
}

template <typename Predicate>
void Registry::forgetSubscriptionsWhere (Predicate&& shouldGo)
{
    std::vector<Subscription> gone;

    for (auto& s : subscriptions)
        if (shouldGo (s))
            gone.push_back (s);

    if (gone.empty())
        return;

    subscriptions.erase (std::remove_if (subscriptions.begin(), subscriptions.end(), shouldGo), subscriptions.end());

    if (observer == nullptr)
        return;

    // A card's port whose last subscription in a role went closes that direction of the card,
    // once however many subscriptions went with it.
    std::vector<std::pair<int, bool>> closing;

    auto noteClosing = [&] (Address port, bool asSender)
    {
        const int card = cardOf (port.client);
        const std::pair<int, bool> direction { card, ! asSender };

        if (card >= 0 && useCount (port, asSender) == 0
            && std::find (closing.begin(), closing.end(), direction) == closing.end())
            closing.push_back (direction);
    };

    for (auto& s : gone)
    {
        noteClosing (s.sender, true);
        noteClosing (s.dest, false);
    }

    for (auto& [card, output] : closing)
        observer->cardPortClosed (card, output);
}

void Registry::forgetSubscriptionsOf (Address port)
{
    forgetSubscriptionsWhere ([&] (const Subscription& s) { return s.sender == port || s.dest == port; });
}

void Registry::forgetSubscriptionsOfClient (int client)
{
    forgetSubscriptionsWhere ([&] (const Subscription& s) { return s.sender.client == client || s.dest.client == client; });
}

SystemInfoRecord Registry::systemInfo() const
{
    SystemInfoRecord info {};
    info.queues = 32;
    info.clients = clientLimit;
    info.ports = portLimit;
    info.channels = 256;
    info.cur_clients = (int) clients.size();
    info.cur_queues = 0;
    return info;
}

std::optional<ClientInfoRecord> Registry::nextClient (int after) const
{
    // The kernel's rule: the next client with a larger id. Starting from -1 finds client 0.
    auto found = clients.upper_bound (after);

    if (found == clients.end())
        return std::nullopt;

    ClientInfoRecord info {};
    info.client = found->first;
    info.type = found->second.isKernel ? SND_SEQ_KERNEL_CLIENT : SND_SEQ_USER_CLIENT;
    copyName (info.name, found->second.name);
    info.num_ports = (int) found->second.ports.size();
    info.card = found->second.card;
    info.pid = found->second.isKernel ? -1 : found->second.pid;
    return info;
}

std::optional<PortInfoRecord> Registry::nextPort (int client, int after) const
{
    auto owner = clients.find (client);

    if (owner == clients.end())
        return std::nullopt;

    auto found = owner->second.ports.upper_bound (after);

    if (found == owner->second.ports.end())
        return std::nullopt;

    const Address address { client, found->first };

    PortInfoRecord info {};
    info.addr.client = (unsigned char) client;
    info.addr.port = (unsigned char) found->first;
    copyName (info.name, found->second.name);
    info.capability = found->second.capability;
    info.type = found->second.type;
    info.midi_channels = 16;
    info.midi_voices = 64;

    for (auto& subscription : subscriptions)
    {
        if (subscription.sender == address)
            ++info.read_use;

        if (subscription.dest == address)
            ++info.write_use;
    }

    return info;
}

} // namespace torvesk::seq
