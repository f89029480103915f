/*
 * Runs the staff's credit and redeem operations as a chat conversation, one answer per step.
 * Iniciar() opens it and Responder() hands each answer to the handler for the conversation's
 * current step. A handler checks the answer, keeps what it learned in the chat's EmAndamento and
 * moves on by sending the next question with the next step's number. The path is pass phrase,
 * phone, value, administrator's pass phrase when a limit is passed, confirmation, then the ledger.
 * The handlers take the chat from the controller's conversaAtual, which must be set before a call.
 */
#include "dialogue/staffoperations.h"

#include "bot/botconversa.h"
#include "bot/programmeevents.h"
#include "chat/chatchannel.h"
#include "common/amount.h"
#include "common/failure.h"
#include "common/phoneline.h"
#include "dialogue/attendancelog.h"
#include "dialogue/customerservicewindow.h"
#include "dialogue/dialoguecontroller.h"
#include "dialogue/mensagens.h"
#include "erp/botdao.h"
#include "erp/funcoes.h"

namespace {

Mensagens::Saldo saldoDe(const Ledger::Balance &balance)
{
    return {Amount::points(balance.points), Amount::reais(balance.cents())};
}

// The balance the confirmation shows: the points the operation adds or takes.
Ledger::Balance depois(const Ledger::Balance &antes, Ledger::Kind kind, qint64 centavos)
{
    // A credit adds one point per real; a redemption takes reais divided by the coefficient, the
    // worth of a point. With 300 points and a coefficient of 0.05, 1000 cents credit 10 points,
    // giving 310, or redeem 200, leaving 100. A redemption is shown as zero at the least.
    Ledger::Balance balance = antes;
    const double reais = static_cast<double>(centavos) / 100;
    if (kind == Ledger::Kind::Credit)
        balance.points += reais;
    else
        balance.points = std::max(balance.points - reais / balance.coefficient, 0.0);
    return balance;
}

// "SIM", "sim", "Não", "nao": the answer without accents, case or blanks around it.
QString palavra(const QString &resposta)
{
    return Acentos(resposta.trimmed()).toUpper();
}

} // namespace

StaffOperations::StaffOperations(DialogueController &dialogue, ChatChannel &channel, TBotDAO &dao,
                                 AttendanceLog &log, Ledger &ledger,
                                 const CustomerServiceWindow &janela, InstallationSettings settings,
                                 Informar informar)
    : m_dialogue(dialogue)
    , m_channel(channel)
    , m_dao(dao)
    , m_log(log)
    , m_ledger(ledger)
    , m_janela(janela)
    , m_settings(std::move(settings))
    , m_informar(std::move(informar))
{
    if (m_settings.LancamentosPeloWhatsApp && m_settings.SenhaLancamentos.isEmpty())
        m_log.Add(QStringLiteral("AVISO: LancamentosPeloWhatsApp está ligado em Pontuaro.ini, "
                                 "mas sem SenhaLancamentos: os lançamentos pelo WhatsApp ficam "
                                 "desligados até a senha ser configurada."));
}

bool StaffOperations::ehEtapa(int etapa)
{
    // The steps are powers of two but are compared as whole values, not as bits: 384, which is
    // kSenha plus kTelefone, is not a step.
    return etapa == kSenha || etapa == kTelefone || etapa == kValor ||
           etapa == kSenhaAdministrador || etapa == kConfirmacao;
}

void StaffOperations::Esquecer(const QString &chat)
{
    m_andamento.remove(chat);
}

StaffOperations::EmAndamento &StaffOperations::atual()
{
    // operator[] makes a default entry for a chat that has none, so a first call starts with no
    // pass phrase accepted and no tries. The reference must not be used once the entry is removed.
    return m_andamento[m_dialogue.conversaAtual->ID()];
}

QString StaffOperations::menu() const
{
    return m_dialogue.GeraMenu();
}

void StaffOperations::Iniciar(Ledger::Kind kind)
{
    if (!m_settings.lancamentosLigados()) {
        m_dialogue.EnviarMensagem(m_dialogue.conversaAtual->Etapa(),
                                  Mensagens::LancamentosPeloCaixa(menu()));
        return;
    }
    EmAndamento &andamento = atual();
    andamento.kind = kind;
    // An accepted pass phrase outlasts the operation, so a second one in the same conversation
    // starts at the phone. The previous customer and value stay in the entry until later steps
    // overwrite them.
    if (andamento.senhaAceita)
        pedirTelefone();
    else
        m_dialogue.EnviarMensagem(kSenha, Mensagens::SolicitaSenhaLancamentos());
}

void StaffOperations::pedirTelefone()
{
    m_dialogue.EnviarMensagem(kTelefone, Mensagens::SolicitaTelefoneLancamento());
}

void StaffOperations::Responder(const QString &resposta)
{
    // No reply and no change of step. It also keeps an empty text from reaching the pass phrase
    // comparisons.
    if (resposta.isEmpty())
        return;
    switch (m_dialogue.conversaAtual->Etapa()) {
    case kSenha:
        receberSenha(resposta);
        break;
    case kTelefone:
        receberTelefone(resposta);
        break;
    case kValor:
        receberValor(resposta);
        break;
    case kSenhaAdministrador:
        receberSenhaAdministrador(resposta);
        break;
    case kConfirmacao:
        receberConfirmacao(resposta);
        break;
    default:
        break;
    }
}

void StaffOperations::receberSenha(const QString &resposta)
{
    if (resposta != m_settings.SenhaLancamentos) {
        senhaErrada(kSenha);
        return;
    }
    atual().senhaAceita = true;
    pedirTelefone();
}

void StaffOperations::senhaErrada(int etapa)
{
    EmAndamento &andamento = atual();
    // Both pass phrases share this count and a right answer does not reset it: one wrong try at
    // kSenha and two at kSenhaAdministrador reach the three. The first wrong try leaves 2, the
    // third 0.
    const int restantes = kTentativasDeSenha - ++andamento.tentativas;
    const QString lojista = m_dialogue.conversaAtual->Telefone();
    m_log.Add(QStringLiteral("AVISO: senha errada para lançamentos pelo telefone %1 (%2 de %3)")
                  .arg(AttendanceLog::campo(lojista))
                  .arg(andamento.tentativas)
                  .arg(kTentativasDeSenha));
    if (restantes > 0) {
        m_dialogue.EnviarMensagem(etapa, Mensagens::SenhaIncorreta(restantes));
        return;
    }
    // From here andamento refers to a removed entry, which is why the count was logged first. The
    // accepted pass phrase goes with it.
    m_andamento.remove(m_dialogue.conversaAtual->ID());
    m_informar(
        [&lojista](ProgrammeEvents &observador) { observador.staffPassPhraseRefused(lojista); });
    m_dialogue.EnviarMensagem(0, Mensagens::SenhaBloqueada());
    m_dialogue.conversaAtual->SetSituacao(saFinalizada);
}

void StaffOperations::receberTelefone(const QString &resposta)
{
    EmAndamento &andamento = atual();
    const std::vector<std::pair<int, QString>> clientes = m_dao.clientesDaLinha(resposta);
    const PhoneLine digitada = PhoneLine::fromWritten(resposta);
    const PhoneLine propria = PhoneLine::fromInternational(m_dialogue.conversaAtual->Telefone());
    // Staff may not credit or redeem for the line they are writing from. Tested before the search
    // result is looked at, so the answer is the same whether or not that line has a customer.
    if (digitada.isKnown() && PhoneLine::sameLine(digitada, propria, m_dao.shopArea())) {
        m_dialogue.EnviarMensagem(1, Mensagens::LinhaDoProprioLojista(menu()));
        return;
    }
    if (clientes.empty()) {
        m_dialogue.EnviarMensagem(1, Mensagens::ClienteNaoEncontrado(resposta, menu()));
        return;
    }
    // Customers sharing a line cannot be told apart by phone, so none is chosen.
    if (clientes.size() > 1) {
        m_dialogue.EnviarMensagem(1, Mensagens::ClienteRepetidoNaLinha(resposta, menu()));
        return;
    }
    andamento.cliente = clientes.front().first;
    andamento.nome = clientes.front().second;
    andamento.telefone = resposta;
    // Serves the questions, the preview and the early checks; the ledger returns its own balance
    // with the outcome and may still refuse.
    andamento.saldo = m_ledger.balance(andamento.cliente);
    if (andamento.kind == Ledger::Kind::Credit) {
        m_dialogue.EnviarMensagem(
            kValor, Mensagens::SolicitaValorCompra(andamento.nome, saldoDe(andamento.saldo)));
        return;
    }
    const QString minimo = Amount::points(andamento.saldo.minimum);
    // With nothing to spend, or fewer points than the minimum, no value is asked. With a minimum
    // of 100, a balance of 99.5 points is refused here.
    if (andamento.saldo.cents() <= 0 || andamento.saldo.points < andamento.saldo.minimum) {
        m_dialogue.EnviarMensagem(1, Mensagens::SemSaldoParaResgate(
                                         andamento.nome, saldoDe(andamento.saldo), minimo, menu()));
        return;
    }
    QString naRede;
    if (!m_settings.SaldoPorLoja) {
        // What the customer is told: the chain's sum, in whole reais.
        const qint64 rede = m_dao.consultaPontos(QString::number(andamento.cliente)).toLongLong();
        // Mentioned only when the chain's sum is more than this balance: 12 reais is 1200 cents,
        // shown beside a balance of 950 cents but not beside one of 1200.
        if (rede * 100 > andamento.saldo.cents())
            naRede = Amount::reais(rede * 100);
    }
    m_dialogue.EnviarMensagem(
        kValor,
        Mensagens::SolicitaValorResgate(andamento.nome, saldoDe(andamento.saldo), minimo, naRede));
}

void StaffOperations::receberValor(const QString &resposta)
{
    EmAndamento &andamento = atual();
    const std::optional<qint64> centavos = Amount::centsOf(resposta);
    // Stays at kValor, so staff can type the value again without losing the customer.
    if (!centavos) {
        m_dialogue.EnviarMensagem(kValor, Mensagens::ValorNaoEntendido());
        return;
    }
    andamento.centavos = *centavos;
    // Checked before the limits, so a redemption the balance cannot cover does not ask for the
    // administrator.
    if (andamento.kind == Ledger::Kind::Redeem && *centavos > andamento.saldo.cents()) {
        m_dialogue.EnviarMensagem(1,
                                  Mensagens::SaldoInsuficiente(saldoDe(andamento.saldo), menu()));
        return;
    }
    QString limite;
    if (!acimaDoLimite(*centavos, limite)) {
        pedirConfirmacao();
        return;
    }
    // With no administrator's pass phrase set, nothing could lift the limit, so the operation
    // stops here.
    if (m_settings.SenhaADM.isEmpty()) {
        m_dialogue.EnviarMensagem(1, Mensagens::AcimaDoLimiteSemAdministrador(menu()));
        return;
    }
    m_dialogue.EnviarMensagem(kSenhaAdministrador, Mensagens::AcimaDoLimite(limite));
}

bool StaffOperations::acimaDoLimite(qint64 centavos, QString &limite)
{
    // Both limits are in cents and may be reached exactly. With 50000 per operation, 50000 passes
    // and 50001 does not; with 120000 a day and 100000 already counted today, 20000 passes and
    // 20001 does not. limite is filled only when the answer is true.
    if (centavos > m_settings.LimiteLancamento) {
        limite = Amount::reais(m_settings.LimiteLancamento) + QStringLiteral(" por lançamento");
        return true;
    }
    const qint64 hoje = m_ledger.staffCentsToday(m_dialogue.conversaAtual->Telefone());
    if (hoje + centavos > m_settings.LimiteDiaLojista) {
        limite = Amount::reais(m_settings.LimiteDiaLojista) + QStringLiteral(" por dia");
        return true;
    }
    return false;
}

void StaffOperations::receberSenhaAdministrador(const QString &resposta)
{
    if (resposta != m_settings.SenhaADM) {
        senhaErrada(kSenhaAdministrador);
        return;
    }
    // Not remembered, unlike the staff's pass phrase: the next operation above a limit asks again.
    pedirConfirmacao();
}

void StaffOperations::pedirConfirmacao()
{
    const EmAndamento &andamento = atual();
    const QString valor = Amount::reais(andamento.centavos);
    const Mensagens::Saldo saldo =
        saldoDe(depois(andamento.saldo, andamento.kind, andamento.centavos));
    m_dialogue.EnviarMensagem(kConfirmacao,
                              andamento.kind == Ledger::Kind::Credit
                                  ? Mensagens::ConfirmaCompra(andamento.nome, valor, saldo)
                                  : Mensagens::ConfirmaResgate(andamento.nome, valor, saldo));
}

void StaffOperations::receberConfirmacao(const QString &resposta)
{
    const QString escolha = palavra(resposta);
    // Only the two exact words decide: " Não " becomes NAO and cancels, while "ok" asks again and
    // stays at kConfirmacao.
    if (escolha == QLatin1String("SIM")) {
        lancar();
    } else if (escolha == QLatin1String("NAO")) {
        registrar(QStringLiteral("cancelado pelo lojista; nada lançado"));
        m_dialogue.EnviarMensagem(1, Mensagens::NadaFoiLancado(menu()));
    } else {
        m_dialogue.EnviarMensagem(kConfirmacao, Mensagens::RespondaSimOuNao());
    }
}

void StaffOperations::lancar()
{
    const EmAndamento &andamento = atual();
    const TBotConversa &conversa = *m_dialogue.conversaAtual;
    // The key of the message being answered goes along, so that the ledger can tell a repeated
    // confirmation, reported as AlreadyRecorded, from a new operation.
    const Ledger::Operation operation{andamento.cliente,  andamento.kind,
                                      andamento.centavos, conversa.Telefone(),
                                      conversa.ID(),      conversa.ChaveMensagem()};
    try {
        responderResultado(m_ledger.record(operation));
    } catch (const CommitInDoubt &failure) {
        // A commit in doubt may or may not have taken effect, so neither the log nor the reply may
        // say that nothing was recorded.
        registrar(QStringLiteral("resultado incerto: confira o saldo"));
        m_dialogue.RegistrarFalha(failure.text());
        m_dialogue.EnviarMensagem(1, Mensagens::LancamentoIncerto(menu()));
    } catch (const Failure &failure) {
        registrar(QStringLiteral("nada lançado"));
        m_dialogue.RegistrarFalha(failure.text());
        m_dialogue.EnviarMensagem(1, Mensagens::NadaFoiLancado(menu()));
    }
}

void StaffOperations::responderResultado(const Ledger::Outcome &outcome)
{
    const EmAndamento &andamento = atual();
    using Result = Ledger::Outcome::Result;
    switch (outcome.result) {
    case Result::Recorded:
    case Result::AlreadyRecorded: {
        const QString recibo = QString::number(outcome.receipt);
        // A confirmation seen again told the customer, if at all, the first time.
        QString aviso;
        QString nota = QStringLiteral(" (confirmação repetida, nada mudou)");
        // Observers and the customer hear of a new record only; a repeated confirmation still
        // gives staff the receipt number and the balance.
        if (outcome.result == Result::Recorded) {
            m_informar([](ProgrammeEvents &observador) { observador.staffOperation(); });
            const bool avisado = avisarCliente(outcome);
            aviso = avisado ? Mensagens::ClienteAvisado() : Mensagens::ClienteNaoAvisado();
            nota = avisado ? QStringLiteral("; recibo enviado ao cliente")
                           : QStringLiteral("; cliente não avisado (sem mensagem dele nas últimas "
                                            "24 horas)");
        }
        registrar(QStringLiteral("recibo ") + recibo + nota);
        const Mensagens::Saldo saldo = saldoDe(outcome.balance);
        m_dialogue.EnviarMensagem(
            1, andamento.kind == Ledger::Kind::Credit
                   ? Mensagens::CompraLancada(andamento.nome, recibo, saldo, aviso, menu())
                   : Mensagens::ResgateLancado(andamento.nome, recibo, saldo, aviso, menu()));
        break;
    }
    case Result::Insufficient:
        registrar(QStringLiteral("saldo insuficiente; nada lançado"));
        // Shows the ledger's balance, not the one read at the phone step, which may have changed
        // in between.
        m_dialogue.EnviarMensagem(1,
                                  Mensagens::SaldoInsuficiente(saldoDe(outcome.balance), menu()));
        break;
    case Result::BelowMinimum:
        registrar(QStringLiteral("abaixo do mínimo; nada lançado"));
        m_dialogue.EnviarMensagem(
            1, Mensagens::AbaixoDoMinimo(Amount::points(outcome.balance.minimum), menu()));
        break;
    }
}

bool StaffOperations::avisarCliente(const Ledger::Outcome &outcome)
{
    const EmAndamento &andamento = atual();
    const std::optional<QString> chat = m_janela.chatFor(
        andamento.cliente, PhoneLine::fromWritten(andamento.telefone), m_dao.shopArea());
    // A customer talking to a person of the shop hears nothing from the bot meanwhile.
    if (!chat || m_dialogue.ChatEmPausa(*chat))
        return false;
    const QString nome = andamento.nome.trimmed();
    const QString valor = Amount::reais(andamento.centavos);
    const QString pontos = Amount::points(outcome.points);
    const QString recibo = QString::number(outcome.receipt);
    const Mensagens::Saldo saldo = saldoDe(outcome.balance);
    const Mensagens::Loja loja = m_dialogue.loja();
    try {
        m_channel.Send(*chat,
                       andamento.kind == Ledger::Kind::Credit
                           ? Mensagens::ReciboCompra(nome, loja, valor, pontos, recibo, saldo)
                           : Mensagens::ReciboResgate(nome, loja, valor, pontos, recibo, saldo),
                       QString());
    } catch (const Failure &failure) {
        // The operation is already recorded, so a failed send is logged and not passed on: thrown
        // further, it would reach lancar()'s handler, which tells staff that nothing was recorded.
        m_log.Add(QStringLiteral("AVISO: o recibo %1 não foi enviado ao cliente: %2")
                      .arg(recibo, failure.text()));
        return false;
    }
    return true;
}

void StaffOperations::registrar(const QString &texto)
{
    // Has to run while the chat's entry still holds the operation; after a removal it would log
    // default values.
    const EmAndamento &andamento = atual();
    // One arg() call takes all six values, so a % sequence in a customer's name is not replaced by
    // a later value.
    m_log.Add(QStringLiteral("Lançamento: %1 de %2 para %3 (cliente %4) pelo telefone %5: %6")
                  .arg(andamento.kind == Ledger::Kind::Credit ? QStringLiteral("compra")
                                                              : QStringLiteral("resgate"),
                       Amount::reais(andamento.centavos), AttendanceLog::campo(andamento.nome),
                       QString::number(andamento.cliente),
                       AttendanceLog::campo(m_dialogue.conversaAtual->Telefone()), texto));
}
