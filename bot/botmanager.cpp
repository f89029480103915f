#include "bot/botmanager.h"

#include "bot/programmeevents.h"
#include "chat/chatchannel.h"
#include "common/failure.h"
#include "common/phoneline.h"
#include "report/chatrecords.h"
#include "report/consolelog.h"

#include <QTimer>

#include <exception>

namespace {

constexpr int kIntervaloReadmissaoMs = 10000;

// A message is known by the page's identifier; a time in seconds is shared by messages written
// within the same second.
QString chaveDaMensagem(const TMessagesClass &message)
{
    if (!message.id.isEmpty())
        return message.id;
    return QStringLiteral("t%1:").arg(message.t, 0, 'f', 0) + message.body;
}

bool temRemetente(const TMessagesClass &message)
{
    return message.sender && !message.sender->id.isEmpty();
}

// The sender's telephone line; a hidden identifier has only the phone the page reports.
QString telefoneDe(const TSenderClass &sender)
{
    return PhoneLine::fromChat(sender.id, sender.phoneNumber).international();
}

} // namespace

TBotManager::TBotManager(QObject *owner)
    : QObject(owner)
    , m_readmissao(new QTimer(this))
{
    m_readmissao->setSingleShot(true);
    m_readmissao->setInterval(kIntervaloReadmissaoMs);
    connect(m_readmissao, &QTimer::timeout, this, &TBotManager::readmitir);
}

int TBotManager::IntervaloReadmissao() const
{
    return m_readmissao->interval();
}

void TBotManager::setIntervaloReadmissao(int milliseconds)
{
    m_readmissao->setInterval(milliseconds);
}

void TBotManager::setObservador(ProgrammeEvents *observador)
{
    m_observador = observador;
    informarOcupacao();
}

// The queue may still hold partners that left it some other way until the next admission drops
// them; counting them keeps this constant in time with any length of queue.
void TBotManager::informarOcupacao()
{
    if (!m_observador)
        return;
    const int emEspera = static_cast<int>(m_emEspera.size());
    m_observador->occupancy(count() - emEspera, FSimultaneos, emEspera);
}

TBotManager::~TBotManager()
{
    // Stop them all before any goes, so that none reports back.
    for (const auto &[sequence, conversa] : m_conversas)
        conversa->Desligar();
    for (const QPointer<TBotConversa> &encerrada : m_encerradas)
        delete encerrada.data();
}

QList<TBotConversa *> TBotManager::Conversas() const
{
    QList<TBotConversa *> list;
    list.reserve(static_cast<qsizetype>(m_conversas.size()));
    for (const auto &[sequence, conversa] : m_conversas)
        list.append(conversa.get());
    return list;
}

void TBotManager::AdministrarChatList(ChatChannel &AParlo, const TChatList &AChats)
{
    for (const auto &chat : AChats.result) {
        if (chat->isGroup || adiado(chat->id))
            continue;
        try {
            ProcessarChat(*chat);
            m_retentarApos.remove(chat->id);
            AParlo.ReadMessages(chat->id);
        } catch (const std::exception &error) {
            m_retentarApos.insert(chat->id, QDeadlineTimer(IntervaloReadmissao()));
            if (OnFalha)
                OnFalha(failureText(error));
        }
    }
}

bool TBotManager::adiado(const QString &chatId)
{
    const auto retry = m_retentarApos.constFind(chatId);
    return retry != m_retentarApos.constEnd() && !retry->hasExpired();
}

void TBotManager::ProcessarChat(const TChatClass &chat)
{
    // Set once a new partner's greeting went out in this report: it answers what the partner
    // wrote before it ("oi", "oi?", "alguém?"), unless that is a valid answer to it.
    bool saudacaoRespondeOResto = false;
    for (const auto &message : chat.messages) {
        if (message->sender && message->sender->isMe)
            continue;
        if (!temRemetente(*message)) {
            LogAdd(chat.id, QStringLiteral("MENSAGEM SEM REMETENTE"));
            continue;
        }
        QPointer<TBotConversa> conversa = BuscarConversa(message->sender->id);
        if (saudacaoRespondeOResto && conversa && !respostaEsperada(conversa, message->body)) {
            conversa->RegistrarMensagemTratada(chaveDaMensagem(*message), message->t);
            continue;
        }
        const bool saudacaoPendente = !conversa || conversa->Situacao() == saNova;
        ProcessarResposta(*message);
        conversa = BuscarConversa(message->sender->id);
        if (saudacaoPendente && conversa && conversa->Situacao() == saEmAtendimento)
            saudacaoRespondeOResto = true;
    }
}

bool TBotManager::respostaEsperada(const TBotConversa *conversa, const QString &texto) const
{
    return !OnRespostaEsperada || OnRespostaEsperada(conversa, texto);
}

void TBotManager::ProcessarResposta(const TMessagesClass &AMessagem)
{
    if (!temRemetente(AMessagem))
        return;
    QPointer<TBotConversa> conversa = BuscarConversa(AMessagem.sender->id);
    if (!conversa)
        conversa = NovaConversa(AMessagem);
    const QString chave = chaveDaMensagem(AMessagem);
    if (conversa->MensagemTratada(chave, AMessagem.t))
        return;
    conversa->setIDMensagem(AMessagem.t);
    conversa->setResposta(AMessagem.body);
    conversa->ReiniciarTimer();
    try {
        ProcessarInteracao(conversa);
    } catch (...) {
        if (conversa)
            conversa->PausarTimer();
        throw;
    }
    // Only a message whose interaction went through is done with; a failure leaves it pending.
    if (conversa)
        conversa->RegistrarMensagemTratada(chave, AMessagem.t);
}

TBotConversa *TBotManager::BuscarConversa(const QString &AID) const
{
    const auto found = m_porID.constFind(AID);
    return found == m_porID.constEnd() ? nullptr : found->conversa;
}

TBotConversa *TBotManager::NovaConversa(const TMessagesClass &AMessage)
{
    const bool room = count() < FSimultaneos;
    auto owned = std::make_unique<TBotConversa>(nullptr);
    TBotConversa *conversa = owned.get();
    const bool isAdministrator = !FSenhaADM.isEmpty() && AMessage.body == FSenhaADM;
    conversa->setTipoUsuario(isAdministrator ? tpAdm : tpCliente);
    conversa->SetTempoInatividade(FTempoInatividade);
    if (AMessage.sender) {
        conversa->setID(AMessage.sender->id);
        conversa->setTelefone(telefoneDe(*AMessage.sender));
        conversa->setNome(AMessage.sender->pushname.isEmpty() ? AMessage.sender->formattedName
                                                              : AMessage.sender->pushname);
    }
    conversa->OnSituacaoAlterada = [this](TBotConversa *c) {
        ConversaSituacaoAlterada(c);
    };
    conversa->OnFalha = [this](TBotConversa *, const QString &text) {
        if (OnFalha)
            OnFalha(text);
    };

    const quint64 sequence = m_nextSequence++;
    m_conversas.emplace(sequence, std::move(owned));
    m_porID.insert(conversa->ID(), {sequence, conversa});

    if (room || isAdministrator) {
        conversa->SetSituacao(saNova);
    } else {
        m_emEspera.push_back(conversa);
        conversa->SetSituacao(saEmEspera);
    }
    informarOcupacao();
    return conversa;
}

TBotConversa *TBotManager::BuscarConversaEmEspera() const
{
    for (TBotConversa *conversa : m_emEspera) {
        if (conversa->Situacao() == saEmEspera)
            return conversa;
    }
    return nullptr;
}

TBotConversa *TBotManager::AtenderProximoEmEspera()
{
    TBotConversa *conversa = BuscarConversaEmEspera();
    if (!conversa)
        return nullptr;
    // Entries before it left the waiting state some other way; drop them with it.
    while (m_emEspera.front() != conversa)
        m_emEspera.pop_front();
    m_emEspera.pop_front();
    conversa->SetSituacao(saNova);
    informarOcupacao();
    conversa->ReiniciarTimer();
    try {
        ProcessarInteracao(conversa);
    } catch (...) {
        devolverAoInicioDaFila(conversa);
        throw;
    }
    return conversa;
}

void TBotManager::devolverAoInicioDaFila(TBotConversa *Conversa)
{
    // A conversation whose greeting went out, or that ended meanwhile, stays as it is.
    if (Conversa->Situacao() != saNova)
        return;
    Conversa->SetSituacao(saEmEspera);
    m_emEspera.push_front(Conversa);
    informarOcupacao();
    ++m_vagasPendentes;
    m_readmissao->start();
}

void TBotManager::readmitir()
{
    while (m_vagasPendentes > 0) {
        --m_vagasPendentes;
        try {
            if (!AtenderProximoEmEspera())
                m_vagasPendentes = 0;
        } catch (const std::exception &error) {
            // The place is pending again and the timer runs; the timer's callback is the edge
            // of the event loop, so the failure is reported, not thrown.
            if (OnFalha)
                OnFalha(failureText(error));
            return;
        }
    }
}

void TBotManager::ProcessarInteracao(TBotConversa *Conversa)
{
    if (OnInteracao)
        OnInteracao(Conversa);
}

void TBotManager::ConversaSituacaoAlterada(TBotConversa *Conversa)
{
    if (Conversa->Situacao() != saInativa && Conversa->Situacao() != saFinalizada)
        return;

    std::exception_ptr failure;
    try {
        ProcessarInteracao(Conversa);
    } catch (...) {
        failure = std::current_exception();
    }
    remover(Conversa);
    try {
        AtenderProximoEmEspera();
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    if (failure)
        std::rethrow_exception(failure);
}

void TBotManager::remover(TBotConversa *Conversa)
{
    const auto found = m_porID.find(Conversa->ID());
    if (found == m_porID.end() || found->conversa != Conversa)
        return;
    const auto owner = m_conversas.find(found->sequence);
    std::unique_ptr<TBotConversa> encerrada = std::move(owner->second);
    m_conversas.erase(owner);
    m_porID.erase(found);
    informarOcupacao();
    // Its timer's callback may still be on the stack: release it once the callback returns.
    encerrada->Desligar();
    std::erase_if(m_encerradas, [](const QPointer<TBotConversa> &gone) { return gone.isNull(); });
    m_encerradas.emplace_back(encerrada.get());
    encerrada.release()->deleteLater();
}
