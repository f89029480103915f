#pragma once

#include "bot/mensagenstratadas.h"

#include <QObject>
#include <QString>

#include <functional>

class QTimer;
class TBotConversa;

// Where a conversation stands; the names appear verbatim in the attendance log.
enum TSituacaoConversa : quint8 {
    saIndefinido,
    saNova,
    saEmAtendimento,
    saEmEspera,
    saInativa,
    saFinalizada,
};

QString SituacaoName(TSituacaoConversa situacao);

enum TTipoUsuario { tpCliente, tpAdm };

using TNotifyConversa = std::function<void(TBotConversa *Conversa)>;

// The bot's memory of one chat partner while the partner is served or waits: who the partner
// is, where the dialogue stands, and the inactivity timer that ends the conversation after the
// partner has been silent too long. The timer runs only while the conversation is new or in
// service.
class TBotConversa : public QObject
{
    Q_OBJECT

public:
    explicit TBotConversa(QObject *owner);
    ~TBotConversa() override;

    TTipoUsuario TipoUsuario() const { return FTipoUsuario; }
    void setTipoUsuario(TTipoUsuario value) { FTipoUsuario = value; }

    TSituacaoConversa Situacao() const { return FSituacao; }
    // Every change raises OnSituacaoAlterada once; the timer runs only in saEmAtendimento
    // after this (a running countdown goes on without restart).
    void SetSituacao(TSituacaoConversa Value);

    // The partner's chat identifier, where the answers go.
    const QString &ID() const { return FID; }
    void setID(const QString &value) { FID = value; }

    // The partner's telephone line as international digits; empty when it cannot be known
    // (a hidden identifier whose phone the page did not report).
    const QString &Telefone() const { return FTelefone; }
    void setTelefone(const QString &value) { FTelefone = value; }

    double IDMensagem() const { return FIDMensagem; }
    void setIDMensagem(double value) { FIDMensagem = value; }
    // The key of the message being handled (its id in the chat): what a staff confirmation is
    // known by, also when the message is reported again.
    const QString &ChaveMensagem() const { return FChaveMensagem; }
    void setChaveMensagem(const QString &value) { FChaveMensagem = value; }

    // The referral code a newcomer's first message carried; empty for none.
    const QString &CodigoIndicacao() const { return FCodigoIndicacao; }
    void setCodigoIndicacao(const QString &value) { FCodigoIndicacao = value; }

    // Whether the message with this key and time (seconds) was handled already.
    bool MensagemTratada(const QString &key, double t) const;
    void RegistrarMensagemTratada(const QString &key, double t);
    // Every message up to and including the time `t` is handled: a greeting answered them.
    void RegistrarTratadasAte(double t);
    // Forgets every handled message: what was handled but not yet marked read may not have
    // reached the partner (the page was loaded anew), and is handled again when reported.
    void EsquecerMensagensTratadas();
    const MensagensTratadas &Tratadas() const { return m_tratadas; }
    // What an earlier conversation with the same partner was done with.
    void setTratadas(const MensagensTratadas &tratadas) { m_tratadas = tratadas; }

    // How many more of the partner's messages, still to be reported, the greeting has answered:
    // the page reports a long backlog a part at a time.
    int AtrasoDaSaudacao() const { return m_atrasoDaSaudacao; }
    void setAtrasoDaSaudacao(int value) { m_atrasoDaSaudacao = value; }

    // The question for the partner's name was sent now: a name is taken only from a message
    // written after it reached the chat, which a report shows (TextoEnviadoNoChat).
    void PerguntarNome(const QString &pergunta);
    // The question may not have reached the partner (the page was lost, a message given up):
    // nothing is taken as a name until it is asked again.
    void EsquecerPerguntaDoNome();
    // A text the shop sent, as a report shows it in the chat with the service's time and
    // acknowledgement: the name question, when it is its text and the service took it.
    void TextoEnviadoNoChat(const QString &texto, double t, double ack);
    // Whether the partner's message of time `t` was written after the name question reached
    // the chat.
    bool RespondePerguntaDoNome(double t) const;

    const QString &Nome() const { return FNome; }
    void setNome(const QString &value) { FNome = value; }

    int Etapa() const { return FEtapa; }
    void setEtapa(int value) { FEtapa = value; }

    const QString &Pergunta() const { return FPergunta; }
    void setPergunta(const QString &value) { FPergunta = value; }

    const QString &Resposta() const { return FResposta; }
    void setResposta(const QString &value) { FResposta = value; }

    int TempoInatividade() const { return FTempoInatividade; }
    void SetTempoInatividade(int Value);

    int IDPedido() const { return FIDPedido; }
    void setIDPedido(int value) { FIDPedido = value; }

    int Cliente() const { return FCliente; }
    void setCliente(int value) { FCliente = value; }

    const QString &Loja() const { return Floja; }
    void setLoja(const QString &value) { Floja = value; }

    // Starts the countdown over from the full period, while new or in service.
    void ReiniciarTimer();
    // Stops the countdown until the next ReiniciarTimer: a partner whose message could not be
    // answered yet is waiting for the bot, not silent.
    void PausarTimer();
    bool timerRunning() const;

    // Stops the timer and every callback, for a conversation on its way out.
    void Desligar();

    TNotifyConversa OnSituacaoAlterada;
    // A failure that the time-out handling raised; the timer's callback is the edge of the
    // event loop, so it is reported here instead of thrown.
    std::function<void(TBotConversa *Conversa, const QString &text)> OnFalha;

private:
    void TimerSleepExecute();
    void setTimerEnabled(bool enabled);

    TTipoUsuario FTipoUsuario = tpCliente;
    TSituacaoConversa FSituacao = saIndefinido;
    QString FID;
    QString FTelefone;
    double FIDMensagem = 0;
    QString FChaveMensagem;
    QString FCodigoIndicacao;
    QString FNome;
    int FEtapa = 0;
    QString FPergunta;
    QString FResposta;
    int FTempoInatividade = 0;
    QTimer *FTimerSleep;
    int FIDPedido = 0;
    int FCliente = 0;
    QString Floja;
    MensagensTratadas m_tratadas;
    int m_atrasoDaSaudacao = 0;
    QString m_perguntaDoNome;
    // The name question's time in the chat; 0 until a report shows it there.
    double m_perguntaDoNomeNoChat = 0;
};
