/*
 * Builds the window around the web page and turns what the user does with it into calls of the
 * std::function members inherited from ConsoleWindow. Close, minimise, move and pointer events
 * arrive in the overridden Qt handlers, which pass them on and decide nothing themselves. The two
 * layout methods switch between a locked size and a resizable one.
 */
#include "browser/consolewidget.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Used by both layouts, so the window keeps its size when the pairing layout gives way to the
// normal one.
const QSize kConsoleSize(1000, 605);

QLabel *picture(const QString &resource, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(QPixmap(resource).scaledToHeight(16, Qt::SmoothTransformation));
    return label;
}

} // namespace

ConsoleWidget::ConsoleWidget()
    : m_browserArea(new QWidget(this))
{
    setWindowTitle(QStringLiteral("TParlo component"));
    resize(885, 519);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    setFont(font);

    auto *strip = new QWidget(this);
    strip->setObjectName(QStringLiteral("Pnl_Top"));
    strip->setFixedHeight(22);
    strip->setAutoFillBackground(true);
    strip->setStyleSheet(
        QStringLiteral("#Pnl_Top { background: white; border: 1px solid #c0c0c0; }"));
    m_caption = new QLabel(strip);
    m_caption->setAlignment(Qt::AlignCenter);
    m_caption->setStyleSheet(QStringLiteral("color: silver;"));
    m_version = new QLabel(strip);
    m_version->setFixedWidth(82);
    m_version->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    auto *stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(4, 0, 4, 0);
    QLabel *logo = picture(QStringLiteral(":/pontuaro/logo.png"), strip);
    QLabel *flag = picture(QStringLiteral(":/pontuaro/brasil.png"), strip);
    stripLayout->addWidget(logo);
    stripLayout->addWidget(m_caption, 1);
    stripLayout->addWidget(flag);
    stripLayout->addWidget(m_version);
    // Pointer entry on these three reaches eventFilter, which asks for a fresh hint; the caption
    // between them is left out.
    for (QWidget *hinted : {static_cast<QWidget *>(m_version), static_cast<QWidget *>(logo),
                            static_cast<QWidget *>(flag)})
        hinted->installEventFilter(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_browserArea, 1);
    layout->addWidget(strip);
}

void ConsoleWidget::applyStartLayout()
{
    setFixedSize(kConsoleSize);
}

void ConsoleWidget::applyNormalLayout()
{
    // setFixedSize in the start layout sets both limits to 1000 x 605, so they must be lifted
    // before resize, which cannot go beyond them.
    setMinimumSize(320, 240);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    resize(kConsoleSize);
}

void ConsoleWidget::showWindow()
{
    // A minimised window may have been hidden in that state; showNormal clears it, where show
    // alone would bring it back minimised.
    showNormal();
    raise();
    activateWindow();
}

void ConsoleWidget::hideWindow()
{
    hide();
}

bool ConsoleWidget::isShowing() const
{
    return isVisible();
}

void ConsoleWidget::setCaptionTexts(const QString &caption, const QString &version)
{
    m_caption->setText(caption);
    m_version->setText(version);
}

void ConsoleWidget::setVersionHint(const QString &hint)
{
    m_version->setToolTip(hint);
}

void ConsoleWidget::openExternally(const QUrl &url)
{
    QDesktopServices::openUrl(url);
}

void ConsoleWidget::closeEvent(QCloseEvent *event)
{
    // The console decides: it closes for good only at the end of its handshake.
    event->ignore();
    if (onCloseRequested)
        onCloseRequested();
}

void ConsoleWidget::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Restoring the window sends the same event type, hence the look at the state itself.
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized) &&
        onMinimizeRequested)
        onMinimizeRequested();
}

void ConsoleWidget::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    if (onMoved)
        onMoved();
}

bool ConsoleWidget::eventFilter(QObject *watched, QEvent *event)
{
    // The base class's answer is returned, so the labels still get their Enter event and can show
    // the tooltip.
    if (event->type() == QEvent::Enter && onHintWanted)
        onHintWanted();
    return QWidget::eventFilter(watched, event);
}
