/*
 * Shows the store's settings as line edits and carries what is typed back to the store. The
 * constructor builds one box per group, and buildGroup() records each edit in m_fields under its
 * key, the map the other methods work from. Saving and the connection test both begin by copying
 * the fields into the store. Saving then closes the dialog unless the store throws a Failure,
 * while the test hands the store's profile to ConnectionTest and gets the answer later through a
 * signal. The note on staff operations follows two of the fields as they change.
 */
#include "dialogue/settingsdialog.h"

#include "common/failure.h"
#include "common/userdialogs.h"
#include "erp/installationsettings.h"
#include "settings/settingsstore.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// These must match names in SettingsStore::keys(): the dialog looks them up in its maps with at(),
// which throws when nothing was built for the key.
const QString kPassPhraseKey = QStringLiteral("Administrador/SenhaADM");
const QString kStaffOperationsKey = QStringLiteral("Programa/LancamentosPeloWhatsApp");
const QString kStaffPassPhraseKey = QStringLiteral("Programa/SenhaLancamentos");

// Labels show the settings' names, problems read from the shop's files and failures that
// repeat its values: text as it is, never taken for markup.
QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

// Only the groups named here get fields, so a key under another prefix would be neither shown nor
// copied back by takeFieldValues().
SettingsDialog::SettingsDialog(SettingsStore &store, UserDialogs &dialogs, bool programRunning,
                               QWidget *parent)
    : QDialog(parent)
    , m_store(store)
    , m_dialogs(dialogs)
    , m_programRunning(programRunning)
    , m_connectionTest(new ConnectionTest(this))
{
    setWindowTitle(QStringLiteral("Configurações"));
    setMinimumWidth(900);
    auto *layout = new QVBoxLayout(this);
    if (!m_store.problems().isEmpty()) {
        auto *problems = plainLabel(m_store.problems().join(QLatin1Char('\n')), this);
        problems->setObjectName(QStringLiteral("problems"));
        problems->setWordWrap(true);
        problems->setStyleSheet(QStringLiteral("color: #a00000;"));
        layout->addWidget(problems);
    }
    auto *grid = new QGridLayout;
    grid->addWidget(buildGroup(QStringLiteral("Servico")), 0, 0);
    grid->addWidget(buildGroup(QStringLiteral("Administrador")), 1, 0);
    grid->addWidget(buildGroup(QStringLiteral("Programa")), 2, 0);
    // ERP takes the right column beside the three boxes in rows 0 to 2; Chat lies under both
    // columns.
    grid->addWidget(buildGroup(QStringLiteral("ERP")), 0, 1, 3, 1);
    grid->addWidget(buildGroup(QStringLiteral("Chat")), 3, 0, 1, 2);
    layout->addLayout(grid);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Save)->setText(QStringLiteral("Salvar"));
    buttons->button(QDialogButtonBox::Save)->setObjectName(QStringLiteral("save"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
    // Goes to save() and not straight to accept(), so that a refused save can leave the dialog
    // open.
    connect(buttons, &QDialogButtonBox::accepted, this, &SettingsDialog::save);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    connect(m_connectionTest, &ConnectionTest::finished, this,
            &SettingsDialog::showConnectionResult);
}

QGroupBox *SettingsDialog::buildGroup(const QString &group)
{
    auto *box = new QGroupBox(SettingsStore::groupTitle(group), this);
    auto *form = new QFormLayout(box);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    for (const QString &key : SettingsStore::keys()) {
        // The slash is part of the test, so a group whose name merely begins with this one does
        // not match.
        if (!key.startsWith(group + QLatin1Char('/')))
            continue;
        auto *edit = new QLineEdit(m_store.value(key), box);
        edit->setObjectName(key);
        m_fields[key] = edit;
        QLabel *label = plainLabel(SettingsStore::label(key), box);
        label->setBuddy(edit);
        form->addRow(label, edit);
        if (SettingsStore::isSecret(key))
            form->addRow(QString(), secretControls(key, edit));
    }
    if (group == QLatin1String("ERP")) {
        m_testButton = new QPushButton(QStringLiteral("Testar conexão"), box);
        m_testButton->setObjectName(QStringLiteral("testConnection"));
        connect(m_testButton, &QPushButton::clicked, this, &SettingsDialog::testConnection);
        m_connectionStatus = plainLabel(QString(), box);
        m_connectionStatus->setWordWrap(true);
        form->addRow(m_testButton);
        form->addRow(m_connectionStatus);
    }
    // Has to come after the loop: the note reads both staff fields from m_fields, which the loop
    // has just filled.
    if (group == QLatin1String("Programa")) {
        m_staffOperationsNote = plainLabel(QString(), box);
        m_staffOperationsNote->setObjectName(QStringLiteral("staffOperationsNote"));
        m_staffOperationsNote->setWordWrap(true);
        form->addRow(m_staffOperationsNote);
        for (const QString &key : {kStaffOperationsKey, kStaffPassPhraseKey})
            connect(m_fields.at(key), &QLineEdit::textChanged, this,
                    &SettingsDialog::showStaffOperationsNote);
        // textChanged tells only of later changes, so the first text is set by hand.
        showStaffOperationsNote();
    }
    return box;
}

// Hidden until the owner asks to see it.
QWidget *SettingsDialog::secretControls(const QString &key, QLineEdit *edit)
{
    edit->setEchoMode(QLineEdit::Password);
    auto *row = new QWidget(edit->parentWidget());
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *show = new QCheckBox(QStringLiteral("Mostrar"), row);
    show->setObjectName(key + QStringLiteral("/mostrar"));
    // With edit as the context object, Qt drops the connection when the edit is destroyed, so the
    // captured pointer is not used after that.
    connect(show, &QCheckBox::toggled, edit, [edit](bool visible) {
        edit->setEchoMode(visible ? QLineEdit::Normal : QLineEdit::Password);
    });
    layout->addWidget(show);
    // generatePassPhrase() finds the box to tick here, so the entry is made before the button that
    // needs it.
    m_showSecrets[key] = show;
    if (key == kPassPhraseKey) {
        auto *generate = new QPushButton(QStringLiteral("Gerar nova"), row);
        generate->setObjectName(QStringLiteral("generatePassPhrase"));
        connect(generate, &QPushButton::clicked, this, &SettingsDialog::generatePassPhrase);
        layout->addWidget(generate);
    }
    layout->addStretch();
    return row;
}

// Switched on without a pass phrase, saving is refused: the owner reads why before trying.
void SettingsDialog::showStaffOperationsNote()
{
    // Only 1 counts as on, with blanks around it ignored: " 1 " with an empty pass phrase turns
    // the note red. The pass phrase is not trimmed, so blanks alone count as filled in here.
    const bool withoutPassPhrase =
        m_fields.at(kStaffOperationsKey)->text().trimmed() == QLatin1String("1") &&
        m_fields.at(kStaffPassPhraseKey)->text().isEmpty();
    m_staffOperationsNote->setStyleSheet(withoutPassPhrase ? QStringLiteral("color: #a00000;")
                                                           : QString());
    m_staffOperationsNote->setText(
        withoutPassPhrase
            ? QStringLiteral("Os lançamentos não podem ser ligados sem a senha de lançamentos: "
                             "preencha-a para salvar.")
            : QStringLiteral("Os lançamentos só ficam ligados com a senha de lançamentos "
                             "preenchida. Limites em reais, como 500 ou 1.200,00; acima deles "
                             "o chat pede a senha do administrador."));
}

QLineEdit *SettingsDialog::field(const QString &key) const
{
    const auto found = m_fields.find(key);
    return found == m_fields.end() ? nullptr : found->second;
}

QPushButton *SettingsDialog::button(const QString &objectName) const
{
    // Matches the object names given while building, such as save or testConnection, at any depth
    // below the dialog; nullptr when none has the name.
    return findChild<QPushButton *>(objectName);
}

QString SettingsDialog::connectionStatus() const
{
    return m_connectionStatus->text();
}

// The owner must see the new pass phrase to hand it on.
void SettingsDialog::generatePassPhrase()
{
    // Changes the field alone: the new value reaches the store with the next takeFieldValues().
    m_fields.at(kPassPhraseKey)->setText(InstallationSettings::generatePassPhrase());
    m_showSecrets.at(kPassPhraseKey)->setChecked(true);
}

void SettingsDialog::takeFieldValues()
{
    for (const auto &[key, edit] : m_fields)
        m_store.setValue(key, edit->text());
}

void SettingsDialog::save()
{
    takeFieldValues();
    QStringList changed;
    try {
        changed = m_store.save();
    } catch (const Failure &failure) {
        m_dialogs.showMessage(failure.text(), UserDialogs::Icon::Warning);
        return;
    }
    // The restart note matters only when something changed under a running program; otherwise the
    // dialog closes without a message.
    if (!changed.isEmpty() && m_programRunning) {
        QStringList labels;
        for (const QString &key : changed)
            labels << SettingsStore::label(key);
        m_dialogs.showMessage(
            QStringLiteral("Configurações gravadas: %1.\n\n%2")
                .arg(labels.join(QStringLiteral(", ")), SettingsStore::restartNote()));
    }
    accept();
}

QString SettingsDialog::staffOperationsNote() const
{
    return m_staffOperationsNote->text();
}

void SettingsDialog::testConnection()
{
    // One test at a time: a call while one runs changes nothing, not even the store.
    if (m_connectionTest->isRunning())
        return;
    takeFieldValues();
    try {
        // Read before the button is disabled: a Failure thrown here goes to the status label and
        // leaves the button usable.
        const ServerProfile profile = m_store.serverProfile();
        m_testButton->setEnabled(false);
        m_connectionStatus->setText(QStringLiteral("Testando a conexão com %1…").arg(profile.host));
        // toInt() gives 0 for empty or non-numeric text, and max() raises that and negatives to 1:
        // "" and "-3" test with 1, "7" with 7.
        m_connectionTest->start(profile, m_store.connectionSecurity(),
                                std::max(1, m_store.value(QStringLiteral("ERP/Empresa")).toInt()));
    } catch (const Failure &failure) {
        m_connectionStatus->setText(failure.text());
    }
}

void SettingsDialog::showConnectionResult(const ConnectionTest::Result &result)
{
    // The only place that enables the button again, so it has to run however the test ended.
    m_testButton->setEnabled(true);
    m_connectionStatus->setText(result.text);
}
