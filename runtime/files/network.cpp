/*
 * Parses connection addresses, opens, accepts, describes and closes network connections, and asks
 * for the public address. Every open goes through the transport primitives, which here make no
 * connection (0 or false). A made connection would be stored as a record in
 * runtime_lists.connections under a negative handle that is the complement of its list index.
 * network_state.ide_channel holds the first client handle made while it was 0, and net_close
 * clears it. public_address opens a client to port 80 of the echo host and closes it at once, so
 * it returns "" on both of its paths.
 */
#include "runtime/files/network.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/core/errors.h"
#include "runtime/core/flags.h"
#include "runtime/core/lists.h"
#include "runtime/core/runtime_lists.h"
#include "runtime/files/code_page_437.h"
#include "runtime/files/host_queries.h"
#include "runtime/strings/basic_string.h"

NetworkState network_state;

void network_state_reset() { network_state = NetworkState{}; }

namespace {

// The address-echo page the public address is asked of.
constexpr const char* address_echo_page = "varnoos.org/ip.php";

// ---------------------------------------------------------------- the transport
// This system has none: each primitive reports that no connection was made (0).

int64_t transport_connect(const std::string& /*host*/, int32_t /*port*/) { return 0; }
int64_t transport_listen(int32_t /*port*/) { return 0; }
int64_t transport_accept(int64_t /*listener*/, uint32_t& /*peer*/) { return 0; }
bool transport_connected(int64_t /*connection*/) { return false; }
void transport_close(int64_t /*connection*/) {}

// ---------------------------------------------------------------- addresses

struct Address {
    int32_t port = 0;
    std::string host;
};

// Keeps every piece, empty ones too: "TCP/IP:80:host" gives three parts, "a::b" gives "a", "" and
// "b", and empty text gives one empty part. A host holding a colon yields too many parts and fails
// the count check in parse_address.
std::vector<std::string> split_at_colons(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t colon = text.find(':', start);
        parts.push_back(text.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
        if (colon == std::string::npos) return parts;
        start = colon + 1;
    }
}

// The port: the number at the start of the text, rounded.
int32_t port_number(const std::string& text) {
    long double value;
    // An installed number reader takes precedence over strtold; text without a leading number
    // gives 0 from strtold.
    if (auto reader = host_state.handlers.number_reader) {
        value = reader(string_from_bytes(text));
    } else {
        value = std::strtold(text.c_str(), nullptr);
    }
    // A NaN is the only value unequal to itself, and it gives port 0.
    if (!(value == value)) return 0;
    if (value > 2147483647.0L) return 2147483647;
    if (value < -2147483648.0L) return -2147483647 - 1;
    // Out-of-range values were clamped above; the rest round in the current rounding mode, so
    // "8080.6" gives 8081.
    return static_cast<int32_t>(std::nearbyintl(value));
}

// A client address has three parts (protocol, port, host), a host address two.
bool parse_address(BasicString* address, size_t parts_expected, Address& out) {
    std::vector<std::string> parts = split_at_colons(host_text(address));
    if (parts.size() != parts_expected) return false;
    // The protocol is matched without regard to case; "VELKIDE" is accepted only while no
    // development channel is assigned.
    std::string protocol = ascii_upper(parts[0]);
    if (protocol != "TCP/IP" && !(protocol == "VELKIDE" && network_state.ide_channel == 0)) return false;
    out.port = port_number(parts[1]);
    // The number reader may raise an error, and that error is kept rather than replaced.
    if (error_pending()) return false;
    if (parts_expected == 3) out.host = parts[2];
    return true;
}

// ---------------------------------------------------------------- the connection list

ConnectionRecord* connection_of(int32_t handle) {
    StructList* list = runtime_lists.connections;
    // Handles of 0 or above are never connections. Handle -1 is index 0, and -5 is index 4.
    if (!list || handle >= 0) return nullptr;
    return static_cast<ConnectionRecord*>(list_get(list, ~static_cast<int64_t>(handle)));
}

// A new record for a made connection; its handle, 0 when the list is full.
int32_t add_connection(const ConnectionRecord& made) {
    // The list is created on the first connection, with 40-byte records.
    if (!runtime_lists.connections) runtime_lists.connections = list_new(sizeof(ConnectionRecord));
    int64_t index = list_add(runtime_lists.connections);
    auto* record = static_cast<ConnectionRecord*>(list_get(runtime_lists.connections, index));
    if (!record) return 0;
    *record = made;
    // Index 0 becomes handle -1, index 3 becomes -4.
    return static_cast<int32_t>(~index);
}

std::string dotted(uint32_t address) {
    const auto* b = reinterpret_cast<const uint8_t*>(&address);
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    return text;
}

}  // namespace

int32_t net_open_client(BasicString* address) {
    if (error_pending()) return 0;
    Address a;
    if (!parse_address(address, 3, a)) {
        // A port reader error raised during parsing stays the pending error; only a plain mismatch
        // becomes illegal_function_call.
        if (!error_pending()) raise_error(ErrorCode::illegal_function_call);
        return 0;
    }
    int64_t transport = transport_connect(a.host, a.port);
    // No connection returns 0 without an error.
    if (transport == 0) return 0;
    ConnectionRecord made{};
    made.kind = connection_client;
    made.port = a.port;
    made.transport = transport;
    // The record owns this copy of the host; net_close frees it, and so does the failure path
    // below.
    made.host = string_new(0, false);
    string_assign(made.host, string_from_bytes(a.host));
    int32_t handle = add_connection(made);
    if (handle == 0) {
        transport_close(transport);
        string_free(made.host);
        return 0;
    }
    // The first client made while no channel is set becomes the development channel.
    if (network_state.ide_channel == 0) network_state.ide_channel = handle;
    return handle;
}

int32_t net_open_host(BasicString* address) {
    if (error_pending()) return 0;
    Address a;
    if (!parse_address(address, 2, a)) {
        if (!error_pending()) raise_error(ErrorCode::illegal_function_call);
        return 0;
    }
    int64_t transport = transport_listen(a.port);
    if (transport == 0) return 0;
    ConnectionRecord made{};
    made.kind = connection_host;
    made.port = a.port;
    made.transport = transport;
    int32_t handle = add_connection(made);
    if (handle == 0) transport_close(transport);
    return handle;
}

int32_t net_accept(int32_t host) {
    if (error_pending()) return 0;
    ConnectionRecord* listener = connection_of(host);
    // Only a listening host can accept; any other handle raises invalid_handle.
    if (!listener || listener->kind != connection_host) {
        raise_error(ErrorCode::invalid_handle);
        return 0;
    }
    uint32_t peer = 0;
    int64_t transport = transport_accept(listener->transport, peer);
    if (transport == 0) return 0;
    ConnectionRecord made{};
    made.kind = connection_client;
    made.port = listener->port;
    made.transport = transport;
    made.peer_address = peer;
    // The accepted flag makes net_address report the peer's dotted address instead of a host
    // string.
    made.accepted = 1;
    int32_t handle = add_connection(made);
    if (handle == 0) transport_close(transport);
    return handle;
}

BasicString* net_address(int32_t connection) {
    if (error_pending()) return string_new(0, true);
    ConnectionRecord* record = connection_of(connection);
    if (!record) {
        raise_error(ErrorCode::bad_file_name_or_number);
        return string_new(0, true);
    }
    std::string text = "TCP/IP:" + std::to_string(record->port) + ":";
    if (record->kind == connection_host) {
        std::string address = public_address();
        return string_concat(string_from_bytes(text), string_from_bytes(address.empty() ? "127.0.0.1" : address));
    }
    if (record->accepted) return string_from_bytes(text + dotted(record->peer_address));
    // A client record without a host string reports "TCP/IP:port:" with nothing after it.
    return string_concat(string_from_bytes(text), record->host ? record->host : string_new(0, true));
}

int32_t net_connected(int32_t connection) {
    if (error_pending()) return 0;
    ConnectionRecord* record = connection_of(connection);
    if (!record) {
        raise_error(ErrorCode::bad_file_name_or_number);
        return 0;
    }
    if (record->kind == connection_host) return -1;
    return transport_connected(record->transport) ? -1 : 0;
}

void net_close(int32_t connection) {
    if (error_pending()) return;
    ConnectionRecord* record = connection_of(connection);
    // A handle that is not a connection is ignored without an error.
    if (!record) return;
    transport_close(record->transport);
    if (record->host) string_free(record->host);
    // Clearing the channel lets a "VELKIDE" address be accepted again.
    if (network_state.ide_channel == connection) network_state.ide_channel = 0;
    list_remove(runtime_lists.connections, ~static_cast<int64_t>(connection));
}

std::string public_address() {
    std::string page = address_echo_page;
    size_t slash = page.find('/');
    // The host is the text before the first slash.
    std::string host = page.substr(0, slash);
    // The address string built for the open lies between this mark and its release.
    uint32_t mark = temporary_mark();
    int32_t connection = net_open_client(string_from_bytes("TCP/IP:80:" + host));
    release_temporaries(mark, 0);
    if (connection == 0) return "";
    // Without a transport nothing carries the request ("GET /ip.php HTTP/1.1", the Host
    // line and an empty line) nor its reply; a made connection is not kept.
    net_close(connection);
    return "";
}
