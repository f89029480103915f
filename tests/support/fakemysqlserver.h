#pragma once

#include <QByteArray>

#include <atomic>
#include <mutex>
#include <thread>

// Whatever might answer on an ERP server's address: a listener on 127.0.0.1 that greets each
// client as a MySQL server would and then asks for the password in clear
// ("mysql_clear_password"), at once or by switching the authentication method after the
// client's first answer. It records every byte the clients send, so that a test can tell
// whether the password reached it. Runs on a thread of its own.
class FakeMySqlServer
{
public:
    enum class Ask { InGreeting, BySwitching };

    explicit FakeMySqlServer(Ask ask);
    ~FakeMySqlServer();
    FakeMySqlServer(const FakeMySqlServer &) = delete;
    FakeMySqlServer &operator=(const FakeMySqlServer &) = delete;

    int port() const { return m_port; }
    // Everything the clients sent so far.
    QByteArray received() const;
    // How many clients connected.
    int clients() const { return m_clients; }

private:
    void serve();
    void talkTo(int client);
    void keep(const QByteArray &bytes);

    Ask m_ask;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_clients{0};
    mutable std::mutex m_mutex;
    QByteArray m_received;
    std::thread m_thread;
};
