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
// A partner admitted from the queue whose greeting fails (the ERP out of reach) goes back to
// the head of the queue, and the place is offered again every IntervaloReadmissao until the
// greeting goes out: nobody loses a place in the queue to an outage.
class TBotManager : public QObject
{
    Q_OBJECT

public:
    explicit TBotManager(QObject *owner);
    ~TBotManager() override;

    const QString &SenhaADM() const { return FSenhaADM; }
    void setSenhaADM(const QString &value) { FSenhaADM = value; }
    int Simultaneos() const { return FSimultaneos; }
    void setSimultaneos(int value) { FSimultaneos = value; }
    int TempoInatividade() const { return FTempoInatividade; }
    void setTempoInatividade(int value) { FTempoInatividade = value; }
    int IntervaloReadmissao() const;
    void setIntervaloReadmissao(int milliseconds);

    // Who is told how many partners are in service and waiting; none when null.
    void setObservador(ProgrammeEvents *observador);

    // All current conversations, served and waiting, in creation order.
    QList<TBotConversa *> Conversas() const;
    int count() const { return static_cast<int>(m_conversas.size()); }

    // Handles one report: each person's chat with its unread messages oldest first, marked
    // read once all of them are handled. A chat whose interaction failed stays unread and its
    // message is handled again, in order, after IntervaloReadmissao; the other chats go on.
    // Failures are reported through OnFalha.
    void AdministrarChatList(ChatChannel &AParlo, const TChatList &AChats);

    void ProcessarResposta(const TMessagesClass &AMessagem);
    TBotConversa *BuscarConversa(const QString &AID) const;
    TBotConversa *NovaConversa(const TMessagesClass &AMessage);
    TBotConversa *BuscarConversaEmEspera() const;
    TBotConversa *AtenderProximoEmEspera();
    void ProcessarInteracao(TBotConversa *Conversa);
    // Ends a conversation that became inactive or finished: its final handling, its removal
    // and the admission of the oldest waiting partner, also when the final handling failed.
    void ConversaSituacaoAlterada(TBotConversa *Conversa);

    TNotifyConversa OnInteracao;
    // Whether a text is what the conversation expects at its step (a menu choice). The
    // messages behind a new partner's first one are answered by the greeting, except those.
    // Unassigned, every message gets its own interaction.
    std::function<bool(const TBotConversa *Conversa, const QString &texto)> OnRespostaEsperada;
    // A failure of an interaction started by a conversation's own timer.
    std::function<void(const QString &text)> OnFalha;

private:
    void ProcessarChat(const TChatClass &chat);
    bool respostaEsperada(const TBotConversa *conversa, const QString &texto) const;
    bool adiado(const QString &chatId);
    void remover(TBotConversa *Conversa);
    void devolverAoInicioDaFila(TBotConversa *Conversa);
    void readmitir();
    void informarOcupacao();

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
    // Chats whose interaction failed, and when they are tried again.
    QHash<QString, QDeadlineTimer> m_retentarApos;
    QTimer *m_readmissao;
    ProgrammeEvents *m_observador = nullptr;
};
