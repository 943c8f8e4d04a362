#include "SeqClient.h"

#include <algorithm>
#include <poll.h>

namespace torvesk::test
{

SeqClient::SeqClient (const std::string& name)
{
    snd_seq_open (&handle, "default", SND_SEQ_OPEN_DUPLEX, 0);

    if (handle != nullptr)
    {
        snd_seq_nonblock (handle, SND_SEQ_NONBLOCK);
        snd_seq_set_client_name (handle, name.c_str());
        clientId = snd_seq_client_id (handle);
    }
}

SeqClient::~SeqClient()
{
    close();
}

void SeqClient::close()
{
    if (handle != nullptr)
        snd_seq_close (handle);

    handle = nullptr;
}

int SeqClient::createPort (const std::string& name, unsigned int caps)
{
    return snd_seq_create_simple_port (handle, name.c_str(), caps,
                                       SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
}

int SeqClient::sendMidi (int port, const std::vector<std::uint8_t>& message)
{
    snd_midi_event_t* parser = nullptr;

    if (snd_midi_event_new (std::max<std::size_t> (message.size(), 4096), &parser) < 0)
        return -ENOMEM;

    snd_seq_event_t event;
    snd_seq_ev_clear (&event);

    auto numBytes = (long) message.size();
    auto* data = message.data();
    int result = 0;

    while (numBytes > 0)
    {
        const auto numSent = snd_midi_event_encode (parser, data, numBytes, &event);

        if (numSent <= 0)
        {
            result = numSent == 0 ? 0 : (int) numSent;
            break;
        }

        numBytes -= numSent;
        data += numSent;

        snd_seq_ev_set_source (&event, (unsigned char) port);
        snd_seq_ev_set_subs (&event);
        snd_seq_ev_set_direct (&event);

        if (const int sent = snd_seq_event_output_direct (handle, &event); sent < 0)
        {
            result = sent;
            break;
        }
    }

    snd_midi_event_free (parser);
    return result;
}

int SeqClient::sendNote (int port, int note)
{
    return sendMidi (port, { 0x90, (std::uint8_t) (note & 0x7f), 100 });
}

ReceivedEvent copyEvent (const snd_seq_event_t& event)
{
    ReceivedEvent copy;
    copy.type = event.type;
    copy.sourceClient = event.source.client;
    copy.sourcePort = event.source.port;
    copy.destClient = event.dest.client;
    copy.destPort = event.dest.port;

    if (snd_seq_ev_is_variable (&event))
    {
        const auto* data = static_cast<const std::uint8_t*> (event.data.ext.ptr);
        copy.bytes.assign (data, data + event.data.ext.len);
    }
    else if (event.type == SND_SEQ_EVENT_NOTEON || event.type == SND_SEQ_EVENT_NOTEOFF)
    {
        copy.bytes = { event.data.note.note, event.data.note.velocity };
    }

    return copy;
}

std::vector<ReceivedEvent> SeqClient::receive (std::size_t count, std::chrono::milliseconds timeout)
{
    std::vector<ReceivedEvent> received;
    const auto deadline = std::chrono::steady_clock::now() + timeout;

    const auto numPfds = snd_seq_poll_descriptors_count (handle, POLLIN);
    std::vector<pollfd> pfd ((std::size_t) numPfds);
    snd_seq_poll_descriptors (handle, pfd.data(), (unsigned int) numPfds, POLLIN);

    while (received.size() < count && std::chrono::steady_clock::now() < deadline)
    {
        if (poll (pfd.data(), (nfds_t) numPfds, 100) > 0)
        {
            do
            {
                snd_seq_event_t* inputEvent = nullptr;

                if (snd_seq_event_input (handle, &inputEvent) >= 0)
                {
                    received.push_back (copyEvent (*inputEvent));
                    snd_seq_free_event (inputEvent);
                }
            }
            while (snd_seq_event_input_pending (handle, 0) > 0);
        }
    }

    return received;
}

std::vector<ListedPort> SeqClient::listPorts() const
{
    std::vector<ListedPort> ports;

    snd_seq_system_info_t* systemInfo = nullptr;
    snd_seq_client_info_t* clientInfo = nullptr;
    snd_seq_port_info_t* portInfo = nullptr;
    snd_seq_system_info_alloca (&systemInfo);
    snd_seq_client_info_alloca (&clientInfo);
    snd_seq_port_info_alloca (&portInfo);

    if (snd_seq_system_info (handle, systemInfo) != 0)
        return ports;

    auto numClients = snd_seq_system_info_get_cur_clients (systemInfo);

    while (--numClients >= 0)
    {
        if (snd_seq_query_next_client (handle, clientInfo) != 0)
            continue;

        auto numPorts = snd_seq_client_info_get_num_ports (clientInfo);
        const auto client = snd_seq_client_info_get_client (clientInfo);

        snd_seq_port_info_set_client (portInfo, client);
        snd_seq_port_info_set_port (portInfo, -1);

        while (--numPorts >= 0)
        {
            if (snd_seq_query_next_port (handle, portInfo) == 0)
                ports.push_back ({ client, snd_seq_port_info_get_port (portInfo),
                                   snd_seq_port_info_get_name (portInfo),
                                   snd_seq_port_info_get_capability (portInfo) });
        }
    }

    return ports;
}

std::vector<ListedClient> SeqClient::listClients() const
{
    std::vector<ListedClient> clients;

    snd_seq_system_info_t* systemInfo = nullptr;
    snd_seq_client_info_t* clientInfo = nullptr;
    snd_seq_system_info_alloca (&systemInfo);
    snd_seq_client_info_alloca (&clientInfo);

    if (snd_seq_system_info (handle, systemInfo) != 0)
        return clients;

    for (auto numClients = snd_seq_system_info_get_cur_clients (systemInfo); --numClients >= 0;)
        if (snd_seq_query_next_client (handle, clientInfo) == 0)
            clients.push_back ({ snd_seq_client_info_get_client (clientInfo), snd_seq_client_info_get_name (clientInfo),
                                 (int) snd_seq_client_info_get_type (clientInfo), snd_seq_client_info_get_num_ports (clientInfo) });

    return clients;
}

std::vector<ListedPort> portsOf (const std::vector<ListedPort>& listing, int client)
{
    std::vector<ListedPort> result;
    std::copy_if (listing.begin(), listing.end(), std::back_inserter (result),
                  [client] (const ListedPort& p) { return p.client == client; });
    return result;
}

} // namespace torvesk::test
