#pragma once

#include <QDialog>

class OpenRequests;
class QLabel;
class QListWidget;
class QPushButton;

// The customers' open requests for the shop, one a line, oldest first; the shop marks each done
// once it has answered it.
class RequestsDialog : public QDialog
{
    Q_OBJECT

public:
    RequestsDialog(OpenRequests &requests, QWidget *parent);

private:
    void fill();
    void markSelectedDone();

    OpenRequests &m_requests;
    QListWidget *m_list;
    QLabel *m_problem;
    QPushButton *m_done;
};
