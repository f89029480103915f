#include "bot/botmanager.h"

#include "bot/programmeevents.h"
#include "chat/chatchannel.h"
#include "common/failure.h"
#include "common/phoneline.h"
#include "report/chatrecords.h"
#include "report/consolelog.h"

#include <QTimer>

#include <algorithm>
#include <climits>
#include <exception>
#include <optional>

namespace {

// The longest pause between two attempts, in intervals.
constexpr int kPausaMaxima = 6;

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

bool ehPropria(const TMessagesClass &message)
{
    return message.sender && message.sender->isMe;
}

// The sender's telephone line; a hidden identifier has only the phone the page reports.
QString telefoneDe(const TSenderClass &sender)
{
    return PhoneLine::fromChat(sender.id, sender.phoneNumber).international();
}

// The newest time of the messages done with that is before a second: when a message of that
// second failed, none of that second can be marked read without it.
double feitasAntesDe(const std::vector<double> &feitas, double t)
{
    double ate = 0;
    for (const double feita : feitas) {
        if (feita < t)
            ate = std::max(ate, feita);
    }
    return ate;
}

} // namespace

TBotManager::TBotManager(QObject *owner)
    : QObject(owner)
    , m_readmissao(new QTimer(this))
{
    m_readmissao->setSingleShot(true);
    connect(m_readmissao, &QTimer::timeout, this, &TBotManager::readmitir);
}

// One interval after the first failure, then twice as long each time, up to the longest pause.
int TBotManager::pausa(int falhas) const
{
    const int vezes = std::min(1 << std::clamp(falhas - 1, 0, 3), kPausaMaxima);
    return static_cast<int>(
        std::min<qint64>(static_cast<qint64>(m_intervaloReadmissao) * vezes, INT_MAX));
}

void TBotManager::informarFalha(const std::exception &error)
{
    if (OnFalha)
        OnFalha(failureText(error));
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
    // Once the ERP is out of reach in this report, the other chats wait for the same pause
    // instead of each waiting for the server's time limit.
    std::optional<QDeadlineTimer> semErp;
    for (const auto &chat : AChats.result) {
        if (chat->isGroup || adiado(chat->id))
            continue;
        if (semErp) {
            m_retentativas[chat->id].apos = *semErp;
            aguardarErp(*chat);
            continue;
        }
        Progresso progresso;
        try {
            ProcessarChat(*chat, progresso);
            m_retentativas.remove(chat->id);
        } catch (const ConnectionFailure &error) {
            Retentativa &retentativa = m_retentativas[chat->id];
            retentativa.apos = QDeadlineTimer(pausa(++retentativa.falhasDeConexao));
            semErp = retentativa.apos;
            informarFalha(error);
        } catch (const std::exception &error) {
            m_retentativas[chat->id] = {QDeadlineTimer(m_intervaloReadmissao), 0};
            informarFalha(error);
        }
        marcarLidas(AParlo, *chat, progresso);
    }
}

// The partner of a chat left for later has written and waits for the bot: not silent.
void TBotManager::aguardarErp(const TChatClass &chat)
{
    for (const auto &message : chat.messages) {
        if (ehPropria(*message) || !temRemetente(*message))
            continue;
        TBotConversa *conversa = BuscarConversa(message->sender->id);
        if (conversa && !conversa->MensagemTratada(chaveDaMensagem(*message), message->t)) {
            conversa->PausarTimer();
            return;
        }
    }
}

void TBotManager::marcarLidas(ChatChannel &AParlo, const TChatClass &chat,
                              const Progresso &progresso)
{
    if (progresso.feitasAte > 0)
        AParlo.ReadMessagesUpTo(chat.id, progresso.feitasAte);
    else if (progresso.todas)
        AParlo.ReadMessages(chat.id); // nothing in it, or nothing with a time
}

void TBotManager::PaginaRecarregada()
{
    for (const auto &[sequence, conversa] : m_conversas) {
        conversa->EsquecerMensagensTratadas();
        conversa->EsquecerPerguntaDoNome();
    }
    m_lembrancas.clear();
    m_ordemDasLembrancas.clear();
}

void TBotManager::lembrar(const TBotConversa &encerrada)
{
    while (!m_ordemDasLembrancas.empty()) {
        const auto oldest = m_lembrancas.constFind(m_ordemDasLembrancas.front());
        if (oldest != m_lembrancas.constEnd() && !oldest->ate.hasExpired())
            break;
        if (oldest != m_lembrancas.constEnd())
            m_lembrancas.erase(oldest);
        m_ordemDasLembrancas.pop_front();
    }
    if (encerrada.Tratadas().Vazia() || m_lembranca <= 0)
        return;
    m_lembrancas.insert(encerrada.ID(), {encerrada.Tratadas(), QDeadlineTimer(m_lembranca)});
    m_ordemDasLembrancas.push_back(encerrada.ID());
}

bool TBotManager::lembrada(const QString &chatId, const QString &chave, double t) const
{
    const auto found = m_lembrancas.constFind(chatId);
    return found != m_lembrancas.constEnd() && !found->ate.hasExpired() &&
           found->tratadas.Contem(chave, t);
}

void TBotManager::retomarTratadas(TBotConversa &conversa)
{
    const auto found = m_lembrancas.constFind(conversa.ID());
    if (found == m_lembrancas.constEnd())
        return;
    if (!found->ate.hasExpired())
        conversa.setTratadas(found->tratadas);
    m_lembrancas.erase(found);
}

bool TBotManager::adiado(const QString &chatId)
{
    const auto retry = m_retentativas.constFind(chatId);
    return retry != m_retentativas.constEnd() && !retry->apos.hasExpired();
}

void TBotManager::notarEnviadas(const TChatClass &chat)
{
    TBotConversa *conversa = BuscarConversa(chat.id);
    if (!conversa)
        return;
    for (const auto &message : chat.messages) {
        if (ehPropria(*message))
            conversa->TextoEnviadoNoChat(message->body, message->t, message->ack);
    }
}

void TBotManager::ProcessarChat(const TChatClass &chat, Progresso &progresso)
{
    notarEnviadas(chat);
    // The partner's messages the page holds, unread: the report may bring only the oldest.
    const auto recebidas = std::count_if(chat.messages.cbegin(), chat.messages.cend(),
                                         [](const auto &message) { return !ehPropria(*message); });
    const int naoLidas = std::max(static_cast<int>(chat.unreadCount), static_cast<int>(recebidas));
    int recebidasAntes = 0;
    std::vector<double> feitas;
    for (std::size_t i = 0; i < chat.messages.size(); ++i) {
        const TMessagesClass &message = *chat.messages[i];
        const auto feita = [&] {
            feitas.push_back(message.t);
            progresso.feitasAte = std::max(progresso.feitasAte, message.t);
        };
        if (ehPropria(message)) {
            feita();
            continue;
        }
        ++recebidasAntes;
        const NaPausa pausa = naPausa(chat.id, message);
        if (pausa == NaPausa::Deixada) {
            progresso.todas = false;
            continue;
        }
        if (pausa == NaPausa::Feita) {
            feita();
            continue;
        }
        if (!temRemetente(message)) {
            LogAdd(chat.id, QStringLiteral("MENSAGEM SEM REMETENTE"));
            feita();
            continue;
        }
        QPointer<TBotConversa> conversa = BuscarConversa(message.sender->id);
        if (conversa && conversa->Situacao() != saEmEspera &&
            respondidaPelaSaudacao(conversa, message)) {
            feita();
            continue;
        }
        const bool saudacaoPendente = !conversa || conversa->Situacao() == saNova;
        const bool doAtraso = conversa && conversa->AtrasoDaSaudacao() > 0 &&
                              !conversa->MensagemTratada(chaveDaMensagem(message), message.t);
        try {
            ProcessarResposta(message);
        } catch (...) {
            progresso.todas = false;
            progresso.feitasAte = feitasAntesDe(feitas, message.t);
            throw;
        }
        // The message asked for a person: it stays unread for her.
        if (naPausa(chat.id, message) == NaPausa::Deixada) {
            progresso.todas = false;
            continue;
        }
        conversa = BuscarConversa(message.sender->id);
        // A waiting partner's messages stay unread until the greeting answers them: the queue
        // lives in this program only, and a program started again finds them there.
        if (conversa && conversa->Situacao() == saEmEspera) {
            progresso.todas = false;
            // What the page has not reported yet is answered by that greeting as well.
            conversa->setAtrasoDaSaudacao(naoLidas - static_cast<int>(recebidas));
            continue;
        }
        feita();
        if (!conversa)
            continue;
        if (doAtraso)
            conversa->setAtrasoDaSaudacao(conversa->AtrasoDaSaudacao() - 1);
        // The greeting answers what the partner wrote after this and before it ("oi", "oi?",
        // "alguém?"), in this report and the ones that bring the rest.
        if (saudacaoPendente && conversa->Situacao() == saEmAtendimento)
            conversa->setAtrasoDaSaudacao(naoLidas - recebidasAntes);
    }
}

// One of the messages behind the greeting: answered by it, unless it is a valid answer to it.
bool TBotManager::respondidaPelaSaudacao(TBotConversa *conversa, const TMessagesClass &message)
{
    const QString chave = chaveDaMensagem(message);
    if (conversa->AtrasoDaSaudacao() <= 0 || conversa->MensagemTratada(chave, message.t) ||
        respostaEsperada(conversa, message.body))
        return false;
    conversa->setAtrasoDaSaudacao(conversa->AtrasoDaSaudacao() - 1);
    conversa->RegistrarMensagemTratada(chave, message.t);
    return true;
}

bool TBotManager::respostaEsperada(const TBotConversa *conversa, const QString &texto) const
{
    return !OnRespostaEsperada || OnRespostaEsperada(conversa, texto);
}

void TBotManager::ProcessarResposta(const TMessagesClass &AMessagem)
{
    if (!temRemetente(AMessagem))
        return;
    const QString chave = chaveDaMensagem(AMessagem);
    QPointer<TBotConversa> conversa = BuscarConversa(AMessagem.sender->id);
    if (!conversa) {
        if (lembrada(AMessagem.sender->id, chave, AMessagem.t))
            return;
        conversa = NovaConversa(AMessagem);
    }
    if (conversa->MensagemTratada(chave, AMessagem.t))
        return;
    conversa->setIDMensagem(AMessagem.t);
    conversa->setChaveMensagem(chave);
    conversa->setResposta(AMessagem.body);
    conversa->ReiniciarTimer();
    try {
        ProcessarInteracao(conversa);
    } catch (const ConnectionFailure &) {
        // The partner waits for the bot, not silent, until the ERP answers again.
        if (conversa)
            conversa->PausarTimer();
        throw;
    } catch (const std::exception &error) {
        if (!conversa)
            throw;
        if (!desistir(conversa, chave)) {
            conversa->PausarTimer();
            throw;
        }
        desistirDaMensagem(conversa, failureText(error));
    }
    // Only a message whose interaction went through, or was given up, is done with; a failure
    // leaves it pending.
    if (conversa) {
        conversa->RegistrarMensagemTratada(chave, AMessagem.t);
        m_tentativas.remove(conversa->ID());
    }
}

bool TBotManager::desistir(const TBotConversa *conversa, const QString &chave)
{
    Tentativas &tentativas = m_tentativas[conversa->ID()];
    if (tentativas.chave != chave)
        tentativas = {chave, 0};
    return ++tentativas.vezes >= kTentativas;
}

void TBotManager::desistirDaMensagem(TBotConversa *conversa, const QString &motivo)
{
    m_tentativas.remove(conversa->ID());
    const QPointer<TBotConversa> guarded(conversa);
    try {
        if (OnDesistencia)
            OnDesistencia(conversa, motivo);
    } catch (const std::exception &error) {
        informarFalha(error);
    }
    // From here it times out as usual.
    if (guarded)
        guarded->ReiniciarTimer();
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
        retomarTratadas(*conversa);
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
    QPointer<TBotConversa> conversa = BuscarConversaEmEspera();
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
    } catch (const ConnectionFailure &) {
        if (conversa)
            devolverAoInicioDaFila(conversa, true);
        throw;
    } catch (const std::exception &error) {
        if (!conversa)
            throw;
        if (!desistir(conversa, QString())) {
            devolverAoInicioDaFila(conversa, false);
            throw;
        }
        // The place is the partner's: kept until the conversation times out.
        desistirDaMensagem(conversa, failureText(error));
    }
    m_falhasDeConexaoNaReadmissao = 0;
    if (conversa) {
        m_tentativas.remove(conversa->ID());
        // The greeting answered whatever the partner wrote while waiting, also a message whose
        // own handling failed then.
        conversa->RegistrarTratadasAte(conversa->IDMensagem());
    }
    return conversa;
}

void TBotManager::devolverAoInicioDaFila(TBotConversa *Conversa, bool porConexao)
{
    // A conversation whose greeting went out, or that ended meanwhile, stays as it is.
    if (Conversa->Situacao() != saNova)
        return;
    Conversa->SetSituacao(saEmEspera);
    m_emEspera.push_front(Conversa);
    informarOcupacao();
    ++m_vagasPendentes;
    m_readmissao->start(porConexao ? pausa(++m_falhasDeConexaoNaReadmissao)
                                   : m_intervaloReadmissao);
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
            informarFalha(error);
            return;
        }
    }
}

TBotManager::NaPausa TBotManager::naPausa(const QString &chatId, const TMessagesClass &message)
{
    const auto found = m_pausas.find(chatId);
    if (found == m_pausas.end() || message.t < found->desde)
        return NaPausa::Fora;
    if (!found->ate.hasExpired()) {
        if (message.t > found->desde && OnFimDaPausa && OnFimDaPausa(message.body)) {
            m_pausas.erase(found);
            return NaPausa::Fora;
        }
        found->vistasAte = std::max(found->vistasAte, message.t);
        return NaPausa::Deixada;
    }
    if (message.t <= found->vistasAte)
        return NaPausa::Feita;
    m_pausas.erase(found);
    return NaPausa::Fora;
}

bool TBotManager::EmPausa(const QString &chatId) const
{
    const auto found = m_pausas.constFind(chatId);
    return found != m_pausas.constEnd() && !found->ate.hasExpired();
}

// A pause over for an hour is forgotten even when its chat never wrote again.
void TBotManager::esquecerPausasAntigas()
{
    constexpr qint64 kLembrancaDaPausaMs = 60 * 60 * 1000;
    for (auto it = m_pausas.begin(); it != m_pausas.end();) {
        if (it->ate.deadline() + kLembrancaDaPausaMs < QDeadlineTimer::current().deadline())
            it = m_pausas.erase(it);
        else
            ++it;
    }
}

void TBotManager::PausarAtendimento(TBotConversa *Conversa, int milliseconds)
{
    esquecerPausasAntigas();
    m_pausas.insert(Conversa->ID(),
                    {Conversa->IDMensagem(), QDeadlineTimer(milliseconds), Conversa->IDMensagem()});
    const bool esperava = Conversa->Situacao() == saEmEspera;
    if (esperava)
        std::erase(m_emEspera, Conversa);
    remover(Conversa);
    // The next partner is greeted after this interaction, which is still on the stack.
    if (!esperava) {
        ++m_vagasPendentes;
        if (!m_readmissao->isActive())
            m_readmissao->start(0);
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
    m_tentativas.remove(Conversa->ID());
    lembrar(*Conversa);
    informarOcupacao();
    // Its timer's callback may still be on the stack: release it once the callback returns.
    encerrada->Desligar();
    std::erase_if(m_encerradas, [](const QPointer<TBotConversa> &gone) { return gone.isNull(); });
    m_encerradas.emplace_back(encerrada.get());
    encerrada.release()->deleteLater();
}
