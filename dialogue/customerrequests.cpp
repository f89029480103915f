/*
 * Answers the requests a customer makes in words and walks her through the follow-up questions on
 * offers, her data, a name correction, a deletion and a partner lead. The controller tries a text
 * with Atender first, except while staff are in a money operation, and calls Responder once the
 * conversation stands at a step of this class. Both work on the controller's conversaAtual and
 * reply through its EnviarMensagem, which also sets the next step and clears the answer. What goes
 * into m_escolhas is therefore recorded first, then logged, and the customer is told last.
 */
#include "dialogue/customerrequests.h"

#include "bot/botconversa.h"
#include "bot/programmeevents.h"
#include "browser/pagecommands.h"
#include "common/phoneline.h"
#include "dialogue/attendancelog.h"
#include "dialogue/dialoguecontroller.h"
#include "dialogue/mensagens.h"
#include "erp/botdao.h"

#include <algorithm>

namespace {

using CustomerKeywords::Pedido;

// The steps of the controller this unit returns a conversation to.
constexpr int kNada = 0;
// These numbers repeat the step enum private to dialoguecontroller.cpp, where 0 leads to the
// greeting and 1 to the menu. A change there has to be made here as well, or conversations come
// back to the wrong step.
constexpr int kMenu = 1;
constexpr int kLetrasDoNome = 3;

// Line breaks and other control characters become blanks, which simplified then collapses, so a
// name typed on two lines is kept as one, and a text of line breaks alone comes out empty.
QString umaLinha(const QString &texto)
{
    QString limpo = texto;
    for (QChar &c : limpo) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line ||
            c.category() == QChar::Separator_Paragraph)
            c = QLatin1Char(' ');
    }
    return limpo.simplified();
}

int letras(const QString &texto)
{
    return static_cast<int>(
        std::count_if(texto.cbegin(), texto.cend(), [](QChar c) { return c.isLetter(); }));
}

QString telefoneLegivel(const QString &digitos)
{
    return digitos.isEmpty() ? QString() : QStringLiteral("+") + digitos;
}

} // namespace

// m_escolhas reads Empresa from m_settings because the settings parameter has been moved from by
// then; m_settings must stay declared before m_escolhas in the class.
CustomerRequests::CustomerRequests(DialogueController &dialogue, TBotDAO &dao, AttendanceLog &log,
                                   InstallationSettings settings, Informar informar)
    : m_dialogue(dialogue)
    , m_dao(dao)
    , m_log(log)
    , m_settings(std::move(settings))
    , m_informar(std::move(informar))
    , m_escolhas(dao, m_settings.Empresa)
{}

bool CustomerRequests::ehEtapa(int etapa)
{
    return etapa == kOfertas || etapa == kMeusDados || etapa == kNomeCorreto || etapa == kApagar ||
           etapa == kParceiro;
}

// The key under which choices and requests are stored: the chat's identifier when no number is
// known, otherwise the full international number, or the number as it stands when PhoneLine gives
// none.
QString CustomerRequests::linha() const
{
    const TBotConversa &conversa = *m_dialogue.conversaAtual;
    if (conversa.Telefone().isEmpty())
        return conversa.ID();
    // One key per line, whichever of its chats she writes from.
    const QString full = PhoneLine::fromInternational(conversa.Telefone()).fullInternational();
    return full.isEmpty() ? conversa.Telefone() : full;
}

CustomerChoices::Proof CustomerRequests::prova(const QString &texto) const
{
    const TBotConversa &conversa = *m_dialogue.conversaAtual;
    return {conversa.ID(), conversa.ChaveMensagem(), texto};
}

// Staff lines carry another flag than "N" and can have a code too, so both tests are needed before
// a registration is shown.
bool CustomerRequests::ehCliente() const
{
    const TBotConversa &conversa = *m_dialogue.conversaAtual;
    return conversa.Cliente() > 0 && conversa.Loja() == QLatin1String("N");
}

bool CustomerRequests::Atender()
{
    switch (CustomerKeywords::pedido(m_dialogue.conversaAtual->Resposta())) {
    case Pedido::SemOfertas:
        SemOfertas();
        return true;
    case Pedido::QueroOfertas:
        PerguntarOfertas();
        return true;
    case Pedido::MeusDados:
        EnviarMeusDados();
        return true;
    case Pedido::Atendente:
        ChamarAtendente();
        return true;
    case Pedido::Nenhum:
        break;
    }
    return false;
}

// SemOfertas and ChamarAtendente themselves move only a saNova conversation into service, so
// answering a waiting partner here does not give her a place.
void CustomerRequests::AtenderEmEspera()
{
    switch (CustomerKeywords::pedido(m_dialogue.conversaAtual->Resposta())) {
    case Pedido::SemOfertas:
        SemOfertas();
        break;
    case Pedido::Atendente:
        ChamarAtendente();
        break;
    case Pedido::QueroOfertas:
    case Pedido::MeusDados:
    case Pedido::Nenhum:
        // Answered once she has her place, by the greeting.
        break;
    }
}

void CustomerRequests::responderSemMudarDeEtapa(const QString &texto)
{
    TBotConversa &conversa = *m_dialogue.conversaAtual;
    // No greeting has gone out yet at a first message; step kNada makes the controller send it at
    // the next ordinary text.
    if (conversa.Situacao() == saNova) {
        conversa.SetSituacao(saEmAtendimento);
        m_dialogue.EnviarMensagem(kNada, texto);
        return;
    }
    m_dialogue.EnviarMensagem(conversa.Etapa(), texto);
}

void CustomerRequests::SemOfertas()
{
    // The text is read before the reply goes out, because EnviarMensagem empties it. When she
    // chose from the menu, the proof recorded is just "4".
    registrarOfertas(false, m_dialogue.conversaAtual->Resposta());
    responderSemMudarDeEtapa(Mensagens::OfertasCanceladas());
}

void CustomerRequests::registrarOfertas(bool querOfertas, const QString &prova)
{
    m_escolhas.recordOffers(linha(), querOfertas, this->prova(prova));
    m_log.Add(QStringLiteral("Ofertas: %1 %2 receber ofertas")
                  .arg(AttendanceLog::campo(linha()),
                       querOfertas ? QStringLiteral("quer") : QStringLiteral("não quer")));
}

void CustomerRequests::PerguntarOfertas()
{
    TBotConversa &conversa = *m_dialogue.conversaAtual;
    if (conversa.Situacao() == saNova)
        conversa.SetSituacao(saEmAtendimento);
    m_dialogue.EnviarMensagem(kOfertas, Mensagens::PerguntaOfertas());
}

// An earlier refusal counts as a choice as much as an acceptance does: only a line with nothing
// recorded is asked.
void CustomerRequests::PerguntarOfertasAposCadastro()
{
    if (!m_escolhas.offers(linha()).has_value())
        PerguntarOfertas();
}

QString CustomerRequests::menuOuNada() const
{
    return m_dialogue.conversaAtual->Cliente() > 0 ? m_dialogue.GeraMenu() : QString();
}

// A newcomer, who has no menu yet, is asked her name again.
void CustomerRequests::depoisDoPedido(const QString &texto)
{
    if (m_dialogue.conversaAtual->Cliente() > 0) {
        m_dialogue.EnviarMensagem(kMenu, texto);
        return;
    }
    // kNada lasts only for this send; EnviarMenu_Principal then asks for the name and sets the
    // step for it.
    m_dialogue.EnviarMensagem(kNada, texto);
    m_dialogue.EnviarMenu_Principal();
}

void CustomerRequests::EnviarMeusDados()
{
    TBotConversa &conversa = *m_dialogue.conversaAtual;
    if (conversa.Situacao() == saNova)
        conversa.SetSituacao(saEmAtendimento);
    const bool ofertas = m_escolhas.offers(linha()).value_or(false);
    const Mensagens::Loja loja = m_dialogue.loja();
    if (!ehCliente()) {
        responderSemMudarDeEtapa(Mensagens::MeusDadosSemCadastro(loja, ofertas));
        return;
    }
    const QString pontos = m_dao.consultaPontos(QString::number(conversa.Cliente()));
    const std::optional<QDate> desde = m_escolhas.customerSince(conversa.Cliente());
    const Mensagens::DadosDoCliente dados{conversa.Nome(), telefoneLegivel(conversa.Telefone()),
                                          desde ? desde->toString(QStringLiteral("dd/MM/yyyy"))
                                                : QString(),
                                          pontos.isEmpty() ? QStringLiteral("0") : pontos, ofertas};
    m_log.Add(
        QStringLiteral("Dados: %1 consultou os seus dados").arg(AttendanceLog::campo(linha())));
    m_dialogue.EnviarMensagem(kMeusDados, Mensagens::MeusDados(loja, dados));
}

void CustomerRequests::avisarLoja(const QString &linhaDoLog)
{
    m_log.Add(linhaDoLog);
    // The lambda holds the line by reference, which works because the controller's function runs
    // it for each observer before returning.
    m_informar(
        [&linhaDoLog](ProgrammeEvents &observador) { observador.customerRequest(linhaDoLog); });
}

void CustomerRequests::ChamarAtendente()
{
    TBotConversa *conversa = m_dialogue.conversaAtual;
    if (conversa->Situacao() == saNova)
        conversa->SetSituacao(saEmAtendimento);
    // The step is passed back unchanged, so this request does not itself abandon the question she
    // was at. The answer goes out before the pause starts.
    m_dialogue.EnviarMensagem(conversa->Etapa(),
                              Mensagens::AtendimentoHumano(m_settings.AtendimentoHumano));
    avisarLoja(QStringLiteral("Atendimento: %1 (%2) pediu para falar com uma pessoa; o robô fica "
                              "em silêncio nesse chat por %3 minutos ou até o cliente "
                              "digitar VOLTAR")
                   .arg(AttendanceLog::campo(conversa->Nome()), AttendanceLog::campo(linha()))
                   .arg(m_settings.PausaAtendimentoMin));
    // Unset until the controller's Conectar provides it; without it the chat is not paused. The
    // setting is in minutes, so 30 becomes 1,800,000 milliseconds.
    if (m_pausar)
        m_pausar(conversa, m_settings.PausaAtendimentoMin * 60 * 1000);
}

void CustomerRequests::PerguntarParceiro()
{
    m_dialogue.EnviarMensagem(kParceiro, Mensagens::PerguntaParceiro());
}

// Returns false only after putting the step back to kMenu or kNada. The controller relies on that
// when it hands the same text to ResponderEtapa again: a step of this class left in place would
// bring it straight back here. At kMeusDados, for example, "3" is no choice of this step and is
// answered as the menu's 3.
bool CustomerRequests::Responder(const QString &resposta)
{
    TBotConversa &conversa = *m_dialogue.conversaAtual;
    switch (conversa.Etapa()) {
    case kOfertas:
        if (CustomerKeywords::ehSim(resposta) || CustomerKeywords::ehNao(resposta)) {
            const bool sim = CustomerKeywords::ehSim(resposta);
            // What she said yes or no to, as it reached her.
            registrarOfertas(sim, TextAsDelivered(Mensagens::PerguntaOfertas()));
            depoisDoPedido(sim ? Mensagens::OfertasAceitas(menuOuNada())
                               : Mensagens::OfertasRecusadas(menuOuNada()));
            return true;
        }
        break;
    case kMeusDados:
        if (resposta == QLatin1String("1")) {
            m_dialogue.EnviarMensagem(kNomeCorreto, Mensagens::SolicitaNomeCorreto());
            return true;
        }
        if (resposta == QLatin1String("2")) {
            m_dialogue.EnviarMensagem(kApagar, Mensagens::AvisoApagarDados());
            return true;
        }
        break;
    case kNomeCorreto:
        receberNomeCorreto(resposta);
        return true;
    case kApagar:
        receberApagar(resposta);
        return true;
    case kParceiro:
        receberParceiro(resposta);
        return true;
    default:
        break;
    }
    // No answer is no: nothing recorded, and the text is the menu's.
    conversa.setEtapa(conversa.Cliente() > 0 ? kMenu : kNada);
    return false;
}

void CustomerRequests::receberNomeCorreto(const QString &resposta)
{
    const QString nome = umaLinha(resposta);
    // Counts letters, not characters: "J. P." has two and gets the question again, "Ana" has three
    // and passes.
    if (letras(nome) < kLetrasDoNome) {
        m_dialogue.EnviarMensagem(kNomeCorreto, Mensagens::SolicitaNomeCorreto());
        return;
    }
    const TBotConversa &conversa = *m_dialogue.conversaAtual;
    const CustomerChoices::Request pedido =
        m_escolhas.recordRequest(CustomerChoices::RequestKind::NameCorrection, linha(),
                                 conversa.Cliente(), nome, prova(resposta));
    avisarLoja(QStringLiteral("Pedido %1: %2 (%3) pediu a correção do nome para %4; prazo %5")
                   .arg(QString::number(pedido.protocol), AttendanceLog::campo(conversa.Nome()),
                        AttendanceLog::campo(linha()), AttendanceLog::campo(pedido.text),
                        pedido.deadline.toString(QStringLiteral("dd/MM/yyyy"))));
    m_dialogue.EnviarMensagem(
        kMenu, Mensagens::CorrecaoDoNomeRegistrada(pedido.text, QString::number(pedido.protocol),
                                                   m_dialogue.GeraMenu()));
}

void CustomerRequests::receberApagar(const QString &resposta)
{
    // Atender sees each text first but lets the bare word APAGAR through, since a data request by
    // stem also needs DADOS. Anything else that arrives here repeats the instruction and keeps the
    // step. A plain VOLTAR does not arrive, as the controller answers it with the menu.
    if (!CustomerKeywords::ehApagar(resposta)) {
        m_dialogue.EnviarMensagem(kApagar, Mensagens::DigiteApagar());
        return;
    }
    const TBotConversa &conversa = *m_dialogue.conversaAtual;
    // Both records come before any message: if either throws, she has not been told that her
    // request was registered.
    const CustomerChoices::Request pedido = m_escolhas.recordRequest(
        CustomerChoices::RequestKind::Deletion, linha(), conversa.Cliente(),
        QStringLiteral("apagar os dados do cliente %1").arg(conversa.Cliente()), prova(resposta));
    // No offer may go to her while the shop answers the request.
    m_escolhas.recordOffers(linha(), false, prova(resposta));
    const QString prazo = pedido.deadline.toString(QStringLiteral("dd/MM/yyyy"));
    avisarLoja(QStringLiteral("Pedido %1: %2 (%3, cliente %4) pediu que os seus dados sejam "
                              "apagados; responder até %5 e marcar como atendido na janela")
                   .arg(QString::number(pedido.protocol), AttendanceLog::campo(conversa.Nome()),
                        AttendanceLog::campo(linha()), QString::number(conversa.Cliente()), prazo));
    m_informar([](ProgrammeEvents &observador) { observador.dataDeletionRequested(); });
    // Back to kNada, so that an ordinary next text brings the greeting rather than being read as a
    // second confirmation.
    m_dialogue.EnviarMensagem(
        kNada, Mensagens::PedidoApagarRegistrado(QString::number(pedido.protocol), prazo));
}

void CustomerRequests::receberParceiro(const QString &resposta)
{
    const QString texto = umaLinha(resposta);
    if (texto.isEmpty()) {
        PerguntarParceiro();
        return;
    }
    const TBotConversa &conversa = *m_dialogue.conversaAtual;
    const CustomerChoices::Request pedido =
        m_escolhas.recordRequest(CustomerChoices::RequestKind::PartnerLead, linha(),
                                 conversa.Cliente(), texto, prova(resposta));
    avisarLoja(QStringLiteral("Pedido %1: %2 (%3) quer ser parceiro: %4")
                   .arg(QString::number(pedido.protocol), AttendanceLog::campo(conversa.Nome()),
                        AttendanceLog::campo(linha()), AttendanceLog::campo(pedido.text)));
    depoisDoPedido(Mensagens::ParceiroRegistrado(menuOuNada()));
}
