#pragma once

#include "dialogue/customerrequests.h"
#include "dialogue/customerservicewindow.h"
#include "dialogue/figurecounts.h"
#include "dialogue/mensagens.h"
#include "dialogue/staffoperations.h"
#include "erp/installationsettings.h"
#include "erp/referrals.h"
#include "erp/shopbalancerefresher.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class AttendanceLog;
class ChatChannel;
class ProgrammeEvents;
class TBotConversa;
class TBotDAO;
class TBotManager;
class TChatList;

// Decides, for every interaction the conversation manager reports, what the bot answers and
// which step the conversation moves to: identification by phone, greeting, registration of
// newcomers, the loyalty menu, staff look-ups and the time-out. It reaches the chat only
// through the channel's contract and the ERP only through the data module, and writes one
// attendance log entry per interaction. A failed interaction leaves an "ERRO" line in the log
// and the service goes on.
class DialogueController
{
public:
    using Clock = std::function<QDateTime()>;
    // Today's figures of the programme, as the window shows them.
    using FigurasDoDia = std::function<FigureCounts()>;

    // However often staff ask for the shop's balance, the ERP aggregates it at most this often.
    static constexpr std::chrono::seconds kIdadeDoSaldoDaLoja = std::chrono::minutes(5);

    // The settings say whether staff may credit and redeem from the chat (off by default).
    DialogueController(ChatChannel &channel, TBotDAO &dao, AttendanceLog &log, Clock clock = {},
                       InstallationSettings settings = {});

    // Tells the observer of every interaction, registration, look-up and failure from now on;
    // the observer outlives this controller.
    void AdicionarObservador(ProgrammeEvents &observador);

    // The shop's balance tells staff today's interactions and newcomers from these figures.
    void UsarFigurasDoDia(FigurasDoDia figuras);

    // Makes this controller the manager's dialogue.
    void Conectar(TBotManager &gestor);
    // Whether the text is a valid answer at the conversation's step: a menu choice.
    static bool RespostaEsperada(const TBotConversa &Conversa, const QString &texto);
    // Hands one report of unread chats to the manager; a failure is logged, not thrown.
    void ReceberChats(TBotManager &gestor, const TChatList &chats);
    // One clear line in the attendance log for an interaction that failed.
    void RegistrarFalha(const QString &text);
    // A message the manager gave up on: logged as an error, and the partner told once, in
    // words that need nothing of the ERP (a partner waiting for a place hears nothing).
    void Desistir(TBotConversa *Conversa, const QString &motivo);

    // Handles one interaction completely; failures propagate to the caller.
    void GestorInteracao(TBotConversa *Conversa);
    // Records the step and the text on the current conversation and sends the text.
    void EnviarMensagem(int AEtapa, const QString &ATexto);

    void EnviarMenu_Principal();
    QString GeraMenu() const;
    void RetornoConsultaPontos(const QString &codigoCliente, const QString &nomeCliente);
    void VerificaCliente(const QString &foneDigitado);
    void Gravacliente(const QString &nome, const QString &telefone);
    void Comofunciona();
    void IndiqueUmamigo();
    void SolicitaTelefoneparaconsulta();
    void EnviarAvisoOpcaoInvalida();
    void EnviarAvisoInativo(int idPedido);
    // Staff 4: the figures read last, with their time; the first time, that they are being read.
    void EnviarSaldoDaLoja();
    // The customer's own statement; a partner who is no customer is greeted instead.
    void EnviarExtrato();

    // The days the customer's statement covers.
    static constexpr int kDiasDoExtrato = 30;

    // The shop's values the texts quote.
    Mensagens::Loja loja() const;
    // Whether the chat (an identifier or a phone's digits) is left to a person just now: the
    // bot sends it nothing.
    bool ChatEmPausa(const QString &chat) const;

    // The conversation of the interaction being handled; meaningful only during it.
    TBotConversa *conversaAtual = nullptr;

private:
    // A partner whose telephone line is unknown: told once per conversation, never registered.
    void AtenderSemTelefone();
    // A notice told once per conversation may have gone with the page that was lost: the
    // conversation's messages, handled again, tell it again.
    static void EsquecerAvisosDados(const TBotManager &gestor);
    // Looks the partner up once per conversation; answers the log's note when she was taken
    // for staff.
    QString Identificar();
    // Sends the newcomer's greeting, which asks for the name.
    void PerguntarNome(const QString &pergunta);
    // The interaction's log entry, with a note below it when there is one.
    void RegistrarInteracao(const QString &nota = QString());
    void ResponderEmAtendimento();
    void ResponderEtapa(const QString &resposta);
    // The referral link: a chat with the shop's own number carrying the customer's code.
    Mensagens::Indicacao indicacao();
    // A newcomer registered by a friend's link is the friend's referral.
    void LigarIndicacao(int cliente);
    // A menu entry that is not there yet: the staff's 5 to 7.
    bool EntradaEmBreve(const QString &resposta) const;
    // "EXTRATO" from a customer, whatever the accents, case and blanks around it.
    static bool PedeExtrato(const QString &texto);
    bool ehLojista() const;
    template <typename Event>
    void informar(Event event);

    ChatChannel &m_channel;
    TBotDAO &m_dao;
    AttendanceLog &m_log;
    Clock m_clock;
    std::vector<ProgrammeEvents *> m_observadores;
    Ledger m_ledger;
    CustomerServiceWindow m_janela;
    StaffOperations m_operacoes;
    CustomerRequests m_pedidos;
    Referrals m_indicacoes;
    // The points promised for a referral; 0 when none can be credited.
    int m_pontosIndicacao = 0;
    FigurasDoDia m_figurasDoDia;
    TBotManager *m_gestor = nullptr;
    // Made when staff first ask: until then nothing is read.
    std::unique_ptr<ShopBalanceRefresher> m_saldoDaLoja;
};
