#pragma once

#include "chat/parloenvironment.h"

#include <QDialog>

#include <functional>

// "Aguarde.. Finalizando o serviço..": shown on top while the chat channel closes; the user can
// close it only once the channel has ended.
class ClosingDialog : public QDialog, public ClosingWindow
{
    Q_OBJECT

public:
    ClosingDialog(const QString &caption, const QString &text, std::function<bool()> mayClose);

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    std::function<bool()> m_mayClose;
};
