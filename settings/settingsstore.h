#pragma once

#include "erp/erpconnectionsecurity.h"
#include "erp/serverconfigfile.h"

#include <QMap>
#include <QString>
#include <QStringList>

// The settings the shop's owner may change without editing files, spread over the files beside
// the executable: Pontuaro.ini (the service, the administrator, the staff's money operations,
// the scramble key), ERP.INI's
// profile line, the profile's scrambled .CFG (the ERP's server) and ConfTParlo.ini (the chat
// service's addresses). Each setting is named "Group/Key" (the groups of the settings dialog);
// values are the texts the owner sees, the inactivity time in minutes. Saving checks every
// changed value first and writes nothing when one is refused; then it changes only the lines of
// the changed values, owner-only, and every other byte of the files stays.
class SettingsStore
{
public:
    // Every setting's name, in the order of the dialog and of the listings.
    static const QStringList &keys();
    // The dialog's groups, in order: "Servico", "Administrador", "Programa", "ERP", "Chat".
    static const QStringList &groups();
    static QString groupTitle(const QString &group);
    // The setting's Portuguese label, as the dialog shows it.
    static QString label(const QString &key);
    // A password or pass phrase: never printed.
    static bool isSecret(const QString &key);
    // One line per setting, "Group/Key  what it is", for the command line's help.
    static QString keyHelp();
    // What the owner must do for saved values to take effect in a running program.
    static QString restartNote();
    // Whether the program cannot reach its ERP for want of ERP.INI or of its profile line (in a
    // file that may be written).
    static bool needsFirstSetup(const QString &folder);

    // Reads the folder's files; what cannot be read shows as empty or as the program's default
    // and is described in problems().
    explicit SettingsStore(QString folder);

    const QString &folder() const { return m_folder; }
    const QStringList &problems() const { return m_problems; }

    // Throw Failure for a name that is no setting.
    QString value(const QString &key) const;
    void setValue(const QString &key, const QString &value);
    // The settings whose value differs from what the files hold, in the order of keys().
    QStringList changedKeys() const;

    // Throws Failure naming the first changed value that is refused and why. A change in the
    // ERP group checks the whole group, which is written together.
    void validate() const;
    // Validates, writes the changes and answers the names of the changed settings; afterwards
    // the saved values count as unchanged. Throws Failure (nothing written) when validation
    // or a file that must not be rewritten refuses.
    QStringList save();

    // The ERP's server as the values now stand, for a connection test; throws Failure naming
    // a refused field.
    ServerProfile serverProfile() const;
    // The TLS settings as the values now stand, for a connection test.
    ErpConnectionSecurity::Settings connectionSecurity() const;

private:
    void loadServerFile();
    void checkConnectionSecurity() const;
    void checkStaffOperations(const QStringList &changed) const;
    void checkServerFileFormat() const;
    void checkFilesMayBeWritten(const QStringList &changed) const;
    void writeServerFile();
    void writeIniValues(const QString &fileName, const QStringList &changed);

    QString m_folder;
    QMap<QString, QString> m_saved;
    QMap<QString, QString> m_values;
    QStringList m_problems;
};
