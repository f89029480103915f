#pragma once

#include "settings/connectiontest.h"

#include <QDialog>

#include <map>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class SettingsStore;
class UserDialogs;

// "Configurações": the settings of the service, the administrator, the staff's money
// operations, the ERP and the chat service, one field per setting of the store; the store checks
// and writes them. "Testar conexão" tries the ERP with the values in the fields, on a worker
// thread.
class SettingsDialog : public QDialog
{
    Q_OBJECT

public:
    // `programRunning`: the program reads the saved values only at its next start, and the
    // owner is told so after saving.
    SettingsDialog(SettingsStore &store, UserDialogs &dialogs, bool programRunning,
                   QWidget *parent = nullptr);

    // The field of a setting ("Group/Key"); nullptr for another name.
    QLineEdit *field(const QString &key) const;
    QPushButton *button(const QString &objectName) const;
    QString connectionStatus() const;
    // What the money operations' group says of switching them on.
    QString staffOperationsNote() const;

    // Takes the fields' values and saves them; a refusal is shown and the dialog stays open.
    void save();
    void testConnection();

private:
    QGroupBox *buildGroup(const QString &group);
    QWidget *secretControls(const QString &key, QLineEdit *edit);
    void generatePassPhrase();
    void showStaffOperationsNote();
    void takeFieldValues();
    void showConnectionResult(const ConnectionTest::Result &result);

    SettingsStore &m_store;
    UserDialogs &m_dialogs;
    bool m_programRunning;
    std::map<QString, QLineEdit *> m_fields;
    std::map<QString, QCheckBox *> m_showSecrets;
    QLabel *m_connectionStatus = nullptr;
    QLabel *m_staffOperationsNote = nullptr;
    QPushButton *m_testButton = nullptr;
    ConnectionTest *m_connectionTest = nullptr;
};
