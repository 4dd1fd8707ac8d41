#pragma once
// Network connection handles. This system carries no network transport: every attempt
// to connect, listen or accept reports that no connection was made, so the open
// operations return 0 without an error once their address is well formed. Connection
// handles are negative: the bitwise complement of the connection's handle in the
// runtime's connection list. Program thread only; nothing happens while a run-time error
// is pending.

#include <cstdint>
#include <string>

struct BasicString;

// A connection record of runtime_lists.connections.
struct ConnectionRecord {
    int32_t kind;           // connection_client or connection_host
    int32_t port;
    int64_t transport;      // the transport's own handle
    BasicString* host;      // a client's host as the address named it, or null
    uint32_t peer_address;  // an accepted connection's peer, IPv4 in network order
    int32_t accepted;       // 1 for a connection a host accepted
    int64_t reserved;
};
static_assert(sizeof(ConnectionRecord) == 40, "the connection list's record size");

enum : int32_t {
    connection_client = 1,  // a client connection, or one a host accepted
    connection_host = 2,    // a host listening on a port
};

struct NetworkState {
    int32_t ide_channel = 0;  // the connection handle of the development channel, 0 none
};
extern NetworkState network_state;
void network_state_reset();

// "TCP/IP:port:host" (or "VELKIDE:port:host" while no development channel is
// assigned): a new client connection's handle, 0 when none was made. Error 5 for any
// other address.
int32_t net_open_client(BasicString* address);
// "TCP/IP:port": a listening host's handle, 0 when none was made. Error 5 otherwise.
int32_t net_open_host(BasicString* address);
// A connection the host has waiting, 0 when none. Error 258 for a handle that is not
// a listening host.
int32_t net_accept(int32_t host);
// "TCP/IP:port:address" of a connection: a host's public address ("127.0.0.1" when
// unknown), a client's host, an accepted peer's dotted address. Error 52 for a handle
// that is not a connection.
BasicString* net_address(int32_t connection);
// -1 while connected (a host always is), else 0. Error 52 for a handle that is not a
// connection.
int32_t net_connected(int32_t connection);
// Closes a connection; nothing for a handle that is not one.
void net_close(int32_t connection);

// The program's address as an address-echo web page sees it, "" when it cannot be
// asked (always, without a transport).
std::string public_address();
