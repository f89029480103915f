#pragma once

#include "bot/botconversa.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <deque>
#include <map>
#include <memory>
#include <vector>

class ChatChannel;
class ProgrammeEvents;
class QTimer;
class TChatClass;
class TChatList;
class TMessagesClass;

// Turns the chat channel's reports of unread messages into conversations and interactions: one
// conversation per partner, at most Simultaneos admitted at a time (the administrator always),
// the others waiting in arrival order and admitted one by one as conversations end. Every
// interaction, and the final handling of an ending conversation, is handed to OnInteracao.
// Only the manager marks a chat read, and only up to the last message it is done with.
// A failure because the ERP is out of reach (ConnectionFailure) leaves the message unread and
// is retried after growing pauses for as long as it lasts, the partner waiting, not silent; a
// partner admitted from the queue whose greeting fails so goes back to the head of the queue:
// nobody loses a place to an outage. Any other failure is tried kTentativas times; then the
// message is given up (OnDesistencia), done with, and the conversation times out as usual, so
// that no failure holds a place for good.
class TBotManager : public QObject
{
    Q_OBJECT

public:
    // Attempts of a message that fails for another reason than an ERP out of reach.
    static constexpr int kTentativas = 3;

    explicit TBotManager(QObject *owner);
    ~TBotManager() override;

    const QString &SenhaADM() const { return FSenhaADM; }
    void setSenhaADM(const QString &value) { FSenhaADM = value; }
    int Simultaneos() const { return FSimultaneos; }
    void setSimultaneos(int value) { FSimultaneos = value; }
    int TempoInatividade() const { return FTempoInatividade; }
    void setTempoInatividade(int value) { FTempoInatividade = value; }
    // The first pause before a failed message or greeting is tried again; after further
    // failures of an ERP out of reach it doubles, up to six times this.
    int IntervaloReadmissao() const { return m_intervaloReadmissao; }
    void setIntervaloReadmissao(int milliseconds) { m_intervaloReadmissao = milliseconds; }
    // How long what an ended conversation was done with is remembered; 0: not at all.
    void setLembrancaDasEncerradas(int milliseconds) { m_lembranca = milliseconds; }

    // Who is told how many partners are in service and waiting; none when null.
    void setObservador(ProgrammeEvents *observador);

    // All current conversations, served and waiting, in creation order.
    QList<TBotConversa *> Conversas() const;
    int count() const { return static_cast<int>(m_conversas.size()); }

    // Handles one report: each person's chat with its unread messages oldest first, marked
    // read up to the last one handled. A message whose interaction failed stays unread, with
    // those after it, and is handled again, in order, after a pause; the other chats go on,
    // unless the ERP is out of reach: then they wait for the same pause without asking it.
    // Failures are reported through OnFalha.
    void AdministrarChatList(ChatChannel &AParlo, const TChatList &AChats);
    // The chat's page was loaded anew: messages handled but not yet marked read are handled
    // again when reported, since their answers may have gone with the old page, and so may
    // the question for a newcomer's name.
    void PaginaRecarregada();

    void ProcessarResposta(const TMessagesClass &AMessagem);
    TBotConversa *BuscarConversa(const QString &AID) const;
    TBotConversa *NovaConversa(const TMessagesClass &AMessage);
    TBotConversa *BuscarConversaEmEspera() const;
    TBotConversa *AtenderProximoEmEspera();
    void ProcessarInteracao(TBotConversa *Conversa);
    // Ends a conversation that became inactive or finished: its final handling, its removal
    // and the admission of the oldest waiting partner, also when the final handling failed.
    void ConversaSituacaoAlterada(TBotConversa *Conversa);

    // The partner asked for a person: her conversation ends without a word, its place going to
    // the next waiting partner, and the chat's messages from this one on are left unread and
    // unanswered for the person for `milliseconds`, or until the partner writes a text that
    // OnFimDaPausa accepts, which is then handled as a first message. Once the pause is over
    // what was written in it counts as done.
    void PausarAtendimento(TBotConversa *Conversa, int milliseconds);
    bool EmPausa(const QString &chatId) const;
    std::function<bool(const QString &texto)> OnFimDaPausa;

    TNotifyConversa OnInteracao;
    // Whether a text is what the conversation expects at its step (a menu choice). The
    // messages behind a new partner's first one are answered by the greeting, except those.
    // Unassigned, every message gets its own interaction.
    std::function<bool(const TBotConversa *Conversa, const QString &texto)> OnRespostaEsperada;
    // A failure of an interaction started by a conversation's own timer.
    std::function<void(const QString &text)> OnFalha;
    // A message (or a greeting) given up after kTentativas failures, with the last failure's
    // text: the partner is told, once. A failure of the handler is reported through OnFalha.
    std::function<void(TBotConversa *Conversa, const QString &motivo)> OnDesistencia;

private:
    // A chat left to a person: from the message that asked (its time) until the deadline; the
    // newest message seen in it.
    struct Pausa
    {
        double desde = 0;
        QDeadlineTimer ate;
        double vistasAte = 0;
    };
    enum class NaPausa {
        // Not in a pause: handled as usual.
        Fora,
        // Left unread for the person.
        Deixada,
        // Written in a pause that is over: done with, answered by nobody.
        Feita,
    };
    NaPausa naPausa(const QString &chatId, const TMessagesClass &message);
    void esquecerPausasAntigas();

    // Where the handling of one chat of a report got to.
    struct Progresso
    {
        // The newest time of a message done with, and whether every message was.
        double feitasAte = 0;
        bool todas = true;
    };
    // The shop's texts a report shows: where in the chat the partner's messages stand against
    // what she was asked.
    void notarEnviadas(const TChatClass &chat);
    // Handles the chat's messages in order until one fails; rethrows that failure.
    void ProcessarChat(const TChatClass &chat, Progresso &progresso);
    // Whether the message is answered by the greeting that went out before it.
    bool respondidaPelaSaudacao(TBotConversa *conversa, const TMessagesClass &message);
    void marcarLidas(ChatChannel &AParlo, const TChatClass &chat, const Progresso &progresso);
    void aguardarErp(const TChatClass &chat);
    bool respostaEsperada(const TBotConversa *conversa, const QString &texto) const;
    bool adiado(const QString &chatId);
    // Counts a failed attempt at a conversation's message (or greeting, with an empty key);
    // true once it is to be given up.
    bool desistir(const TBotConversa *conversa, const QString &chave);
    void desistirDaMensagem(TBotConversa *conversa, const QString &motivo);
    int pausa(int falhas) const;
    void remover(TBotConversa *Conversa);
    void lembrar(const TBotConversa &encerrada);
    bool lembrada(const QString &chatId, const QString &chave, double t) const;
    void retomarTratadas(TBotConversa &conversa);
    void devolverAoInicioDaFila(TBotConversa *Conversa, bool porConexao);
    void readmitir();
    void informarOcupacao();
    void informarFalha(const std::exception &error);

    QString FSenhaADM;
    int FSimultaneos = 0;
    int FTempoInatividade = 0;

    // Creation order, with the identifier index and the waiting queue beside it, so that a
    // message costs the same with ten or ten thousand conversations. The manager owns the
    // conversations without being their Qt parent: a parent's list of children is searched and
    // shifted whenever one goes, which made an ending cost more the longer the queue.
    struct Entry
    {
        quint64 sequence;
        TBotConversa *conversa;
    };
    quint64 m_nextSequence = 0;
    std::map<quint64, std::unique_ptr<TBotConversa>> m_conversas;
    QHash<QString, Entry> m_porID;
    std::deque<TBotConversa *> m_emEspera;
    // Ended conversations until their deferred deletion has run; the manager deletes those
    // still there when it goes.
    std::vector<QPointer<TBotConversa>> m_encerradas;
    // Places freed by conversations that ended while the next partner could not be greeted.
    int m_vagasPendentes = 0;
    // Chats whose interaction failed: when they are tried again, and how often in a row the
    // ERP was out of reach for them.
    struct Retentativa
    {
        QDeadlineTimer apos;
        int falhasDeConexao = 0;
    };
    QHash<QString, Retentativa> m_retentativas;
    // The attempts at the message (or greeting) that fails for another reason, per partner.
    struct Tentativas
    {
        QString chave;
        int vezes = 0;
    };
    QHash<QString, Tentativas> m_tentativas;
    int m_intervaloReadmissao = 10000;
    // What ended conversations were done with, for a while: a chat's read mark may take effect
    // after its conversation ended (the page is busy), and a report that still shows an
    // answered message must not start a new conversation with it. The order is the order of
    // endings, for forgetting the oldest.
    struct Lembranca
    {
        MensagensTratadas tratadas;
        QDeadlineTimer ate;
    };
    QHash<QString, Lembranca> m_lembrancas;
    std::deque<QString> m_ordemDasLembrancas;
    int m_lembranca = 60000;
    int m_falhasDeConexaoNaReadmissao = 0;
    QHash<QString, Pausa> m_pausas;
    QTimer *m_readmissao;
    ProgrammeEvents *m_observador = nullptr;
};
