/*
 * Lists the open requests and lets the shop mark the selected one done. The rows are rebuilt from
 * OpenRequests when the dialog is made and after each marking, and the protocol number kept in a
 * row is what ties it to its request. The text returned by a reading or marking goes into the
 * label, so an empty one clears the previous problem.
 */
#include "dialogue/requestsdialog.h"

#include "dialogue/openrequests.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

RequestsDialog::RequestsDialog(OpenRequests &requests, QWidget *parent)
    : QDialog(parent)
    , m_requests(requests)
    , m_list(new QListWidget(this))
    , m_problem(new QLabel(this))
    , m_done(new QPushButton(QStringLiteral("Marcar como atendido"), this))
{
    setWindowTitle(QStringLiteral("Pedidos de clientes"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Pedidos que a loja precisa responder. Um pedido "
                                                "para apagar dados deve ser atendido até a data "
                                                "indicada."),
                                 this));
    m_list->setObjectName(QStringLiteral("lstPedidos"));
    m_list->setAccessibleName(QStringLiteral("Pedidos em aberto"));
    layout->addWidget(m_list);
    m_problem->setWordWrap(true);
    layout->addWidget(m_problem);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    m_done->setObjectName(QStringLiteral("btnAtendido"));
    buttons->addButton(m_done, QDialogButtonBox::ActionRole);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("Fechar"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_done, &QPushButton::clicked, this, &RequestsDialog::markSelectedDone);
    // Row -1 means that no row is current, as after the list is cleared.
    connect(m_list, &QListWidget::currentRowChanged, this,
            [this](int row) { m_done->setEnabled(row >= 0); });
    // Read before filling, so the rows are current; if the reading fails, the last list is shown
    // with the reason below it.
    m_problem->setText(m_requests.refresh());
    fill();
    resize(640, 360);
}

void RequestsDialog::fill()
{
    m_list->clear();
    for (const CustomerChoices::Request &request : m_requests.requests()) {
        auto *item = new QListWidgetItem(OpenRequests::describe(request), m_list);
        item->setData(Qt::UserRole, request.protocol);
    }
    if (m_requests.requests().empty())
        m_list->addItem(QStringLiteral("Nenhum pedido em aberto."));
    m_done->setEnabled(false);
}

void RequestsDialog::markSelectedDone()
{
    const QListWidgetItem *item = m_list->currentItem();
    // The row saying that nothing is open can be selected and enables the button too, but it
    // carries no protocol number, so a click on it ends here.
    if (!item || !item->data(Qt::UserRole).isValid())
        return;
    // The number is taken from the item before the refill, which deletes the item.
    m_problem->setText(m_requests.markDone(item->data(Qt::UserRole).toInt()));
    fill();
}
