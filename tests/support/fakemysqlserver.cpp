#include "tests/support/fakemysqlserver.h"

#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kWaitMs = 3000;
const QByteArray kClearPassword = QByteArrayLiteral("mysql_clear_password");

// A packet of the protocol: three bytes of length, one of sequence, the payload.
QByteArray packet(const QByteArray &payload, char sequence)
{
    QByteArray bytes;
    const auto size = static_cast<quint32>(payload.size());
    bytes.append(static_cast<char>(size & 0xff));
    bytes.append(static_cast<char>((size >> 8) & 0xff));
    bytes.append(static_cast<char>((size >> 16) & 0xff));
    bytes.append(sequence);
    return bytes + payload;
}

void appendLittleEndian(QByteArray &bytes, quint32 value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes.append(static_cast<char>((value >> (8 * i)) & 0xff));
}

// A server of protocol version 10 that names `plugin` for the client's first answer.
QByteArray greeting(const QByteArray &plugin)
{
    // Long password, long flag, connect with database, protocol 4.1, transactions, secure
    // connection, multiple results, plugin authentication; no TLS.
    constexpr quint32 capabilities = 0x000AA20D;
    QByteArray payload;
    payload.append('\x0a');
    payload.append("5.7.99-falso");
    payload.append('\0');
    appendLittleEndian(payload, 1, 4);
    payload.append("abcdefgh");
    payload.append('\0');
    appendLittleEndian(payload, capabilities & 0xffff, 2);
    payload.append('\x21');
    appendLittleEndian(payload, 2, 2);
    appendLittleEndian(payload, capabilities >> 16, 2);
    payload.append(static_cast<char>(21));
    payload.append(QByteArray(10, '\0'));
    payload.append("ijklmnopqrst");
    payload.append('\0');
    payload.append(plugin);
    payload.append('\0');
    return packet(payload, 0);
}

// Reads what the client sends until it is quiet for a while or gone.
QByteArray readFrom(int client)
{
    QByteArray bytes;
    pollfd waiting{client, POLLIN, 0};
    while (poll(&waiting, 1, kWaitMs) > 0) {
        char buffer[4096];
        const ssize_t read = recv(client, buffer, sizeof buffer, 0);
        if (read <= 0)
            break;
        bytes.append(buffer, read);
        // One packet is one answer; a pause after it means the client waits for us.
        waiting.revents = 0;
        if (poll(&waiting, 1, 200) <= 0)
            break;
    }
    return bytes;
}

} // namespace

FakeMySqlServer::FakeMySqlServer(Ask ask)
    : m_ask(ask)
{
    m_listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_listener < 0 || bind(m_listener, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
        listen(m_listener, 4) != 0 ||
        getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        throw std::runtime_error("the fake server cannot listen on 127.0.0.1");
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { serve(); });
}

FakeMySqlServer::~FakeMySqlServer()
{
    m_stop = true;
    shutdown(m_listener, SHUT_RDWR);
    close(m_listener);
    m_thread.join();
}

QByteArray FakeMySqlServer::received() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
}

void FakeMySqlServer::keep(const QByteArray &bytes)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_received.append(bytes);
}

void FakeMySqlServer::serve()
{
    while (!m_stop) {
        pollfd waiting{m_listener, POLLIN, 0};
        if (poll(&waiting, 1, 100) <= 0)
            continue;
        const int client = accept(m_listener, nullptr, nullptr);
        if (client < 0)
            continue;
        ++m_clients;
        talkTo(client);
        close(client);
    }
}

void FakeMySqlServer::talkTo(int client)
{
    const QByteArray first =
        m_ask == Ask::InGreeting ? kClearPassword : QByteArrayLiteral("mysql_native_password");
    const QByteArray hello = greeting(first);
    send(client, hello.constData(), static_cast<size_t>(hello.size()), MSG_NOSIGNAL);
    const QByteArray answer = readFrom(client);
    keep(answer);
    if (answer.isEmpty())
        return;
    // An authentication switch: 0xFE, the method's name, its data.
    QByteArray switching("\xfe", 1);
    switching.append(kClearPassword);
    switching.append('\0');
    const QByteArray request = packet(switching, static_cast<char>(answer.at(3) + 1));
    send(client, request.constData(), static_cast<size_t>(request.size()), MSG_NOSIGNAL);
    keep(readFrom(client));
}
