#pragma once

#include "erp/installationsettings.h"
#include "erp/ledger.h"

#include <QHash>
#include <QString>

#include <functional>

class AttendanceLog;
class ChatChannel;
class CustomerServiceWindow;
class DialogueController;
class ProgrammeEvents;
class TBotDAO;

// The staff menu's money entries: "2" credits a purchase, "3" redeems points. Off unless the
// shop switched them on with a pass phrase of their own ([Programa]); then staff give that pass
// phrase once per conversation (three wrong tries end it and raise the window's alarm), the
// customer's phone, the value, and confirm with "SIM". Above a limit the administrator's pass
// phrase is asked. The operation goes to the ledger by the confirming message, and only its
// commit makes the answer a success. Then the customer gets a receipt in her own chat when she
// wrote to the shop within the chat service's window; staff read whether she did.
class StaffOperations
{
public:
    // The conversation's steps while an operation is under way, beside the controller's.
    enum Etapa {
        kSenha = 128,
        kTelefone = 256,
        kValor = 512,
        kSenhaAdministrador = 1024,
        kConfirmacao = 2048,
    };
    static constexpr int kTentativasDeSenha = 3;

    using Informar = std::function<void(const std::function<void(ProgrammeEvents &)> &)>;

    StaffOperations(DialogueController &dialogue, ChatChannel &channel, TBotDAO &dao,
                    AttendanceLog &log, Ledger &ledger, const CustomerServiceWindow &janela,
                    InstallationSettings settings, Informar informar);

    static bool ehEtapa(int etapa);
    // A new conversation: the pass phrase is asked again.
    void Esquecer(const QString &chat);
    // Staff chose "2" (credit) or "3" (redeem) in the menu.
    void Iniciar(Ledger::Kind kind);
    void Responder(const QString &resposta);

private:
    struct EmAndamento
    {
        Ledger::Kind kind = Ledger::Kind::Credit;
        bool senhaAceita = false;
        int tentativas = 0;
        int cliente = 0;
        QString nome;
        // The customer's phone as staff typed it: her receipt goes only to this line's chat.
        QString telefone;
        qint64 centavos = 0;
        Ledger::Balance saldo;
    };

    EmAndamento &atual();
    void pedirTelefone();
    void receberSenha(const QString &resposta);
    void receberTelefone(const QString &resposta);
    void receberValor(const QString &resposta);
    void receberSenhaAdministrador(const QString &resposta);
    void receberConfirmacao(const QString &resposta);
    // A wrong pass phrase: asked again, or the conversation ended at the last try.
    void senhaErrada(int etapa);
    void pedirConfirmacao();
    void lancar();
    void responderResultado(const Ledger::Outcome &outcome);
    // Sends the customer her receipt when she may be written to; whether she was told.
    bool avisarCliente(const Ledger::Outcome &outcome);
    bool acimaDoLimite(qint64 centavos, QString &limite);
    // The line for the attendance log, with the customer and the value; no pass phrase.
    void registrar(const QString &texto);
    QString menu() const;

    DialogueController &m_dialogue;
    ChatChannel &m_channel;
    TBotDAO &m_dao;
    AttendanceLog &m_log;
    Ledger &m_ledger;
    const CustomerServiceWindow &m_janela;
    InstallationSettings m_settings;
    Informar m_informar;
    // By chat: what each staff conversation is doing.
    QHash<QString, EmAndamento> m_andamento;
};
