#pragma once

#include <QObject>

#include <memory>

class QMenu;
class QSystemTrayIcon;

// The program's icon in the system tray: whether the service is on line (icon and tooltip), the
// alarms as notifications, and a menu to open the window or end the program. Made only where
// the desktop has a tray.
class ServiceTray : public QObject
{
    Q_OBJECT

public:
    explicit ServiceTray(QObject *parent);
    ~ServiceTray() override;

    static bool available();

    void setStatus(const QString &status, bool online);
    void notify(const QString &text);

signals:
    void openRequested();
    void exitRequested();

private:
    std::unique_ptr<QMenu> m_menu;
    QSystemTrayIcon *m_icon;
};
