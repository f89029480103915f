#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

// Brings SIGTERM, SIGINT and SIGUSR1 into the event loop, where the program may act on them
// safely: the first two end the program in an orderly way, the last one takes screenshots.
class UnixSignals : public QObject
{
    Q_OBJECT

public:
    explicit UnixSignals(QObject *parent = nullptr);
    ~UnixSignals() override;

    std::function<void()> onTerminate;
    std::function<void()> onScreenshot;

private:
    void dispatch();

    QSocketNotifier *m_notifier;
};
