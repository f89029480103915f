/*
 * Shows the service's state as a coloured lamp in the tray and passes the user's clicks on as
 * signals, leaving it to the receiver to open the window or end the program. The menu belongs to
 * this object and the icon is its Qt child.
 */
#include "dialogue/servicetray.h"

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace {

// A round lamp: green on line, red otherwise, readable at any tray size.
QIcon lamp(const QColor &colour)
{
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(40, 40, 40), 4));
    painter.setBrush(colour);
    // The pen is 4 wide and centred on the edge: a circle from 6 to 58 paints from 4 to 60, inside
    // the 64 pixels.
    painter.drawEllipse(QRectF(6, 6, 52, 52));
    return QIcon(pixmap);
}

} // namespace

ServiceTray::ServiceTray(QObject *parent)
    : QObject(parent)
    , m_menu(std::make_unique<QMenu>())
    , m_icon(new QSystemTrayIcon(this))
{
    m_menu->addAction(QStringLiteral("Abrir"), this, &ServiceTray::openRequested);
    m_menu->addAction(QStringLiteral("Sair"), this, &ServiceTray::exitRequested);
    // The icon does not take ownership of the menu, hence the unique_ptr.
    m_icon->setContextMenu(m_menu.get());
    connect(m_icon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // A right click has another reason and is left to the context menu.
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                    emit openRequested();
            });
    // The picture must be set before show(): an icon without one has nothing to display.
    setStatus(QStringLiteral("OFFLINE"), false);
    m_icon->show();
}

ServiceTray::~ServiceTray()
{
    // The icon, a child, goes after the menu: it must not keep pointing at it.
    m_icon->setContextMenu(nullptr);
}

bool ServiceTray::available()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void ServiceTray::setStatus(const QString &status, bool online)
{
    m_icon->setIcon(lamp(online ? QColor(46, 204, 64) : QColor(220, 50, 47)));
    m_icon->setToolTip(QApplication::applicationName() + QStringLiteral(": ") + status);
}

void ServiceTray::notify(const QString &text)
{
    m_icon->showMessage(QApplication::applicationName(), text, QSystemTrayIcon::Warning);
}
