/*
 * A fixed-size window with a busy bar beside a text, whose close request and reject both ask the
 * given callback each time and are refused while it returns false; without a callback it closes
 * freely.
 */
#include "chat/closingdialog.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>

ClosingDialog::ClosingDialog(const QString &caption, const QString &text,
                             std::function<bool()> mayClose)
    : m_mayClose(std::move(mayClose))
{
    setWindowTitle(caption);
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowMinMaxButtonsHint);
    setFixedSize(298, 124);

    auto *indicatorPanel = new QWidget(this);
    indicatorPanel->setFixedWidth(81);
    auto *indicator = new QProgressBar(indicatorPanel);
    indicator->setRange(0, 0); // busy
    indicator->setTextVisible(false);
    indicator->setFixedSize(48, 48);
    auto *panelLayout = new QHBoxLayout(indicatorPanel);
    panelLayout->addWidget(indicator, 0, Qt::AlignCenter);

    auto *label = new QLabel(text, this);
    QFont font = label->font();
    font.setPointSize(10);
    label->setFont(font);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setMargin(8);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(indicatorPanel);
    layout->addWidget(label, 1);
}

void ClosingDialog::closeEvent(QCloseEvent *event)
{
    if (m_mayClose && !m_mayClose())
        event->ignore();
    else
        QDialog::closeEvent(event);
}

// Escape lands here without a close event, so the check is needed here too. QDialog::closeEvent
// also calls this for a visible dialog, so one close can ask the callback twice, and its answer
// must not depend on being asked once.
void ClosingDialog::reject()
{
    if (!m_mayClose || m_mayClose())
        QDialog::reject();
}
