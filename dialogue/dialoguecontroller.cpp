/*
 * Runs the conversation with each partner: the bot manager calls it with one conversation at a
 * time, and it identifies the line in the ERP, logs the interaction and answers by the
 * conversation's situation and step. GestorInteracao sets conversaAtual, and nearly everything
 * below works on that pointer, so those methods make sense only once it is set. EnviarMensagem
 * stores the next step, which ResponderEtapa reads when the next text arrives. Requests in words
 * go to m_pedidos, which replies through EnviarMensagem too, and staff operations go to
 * m_operacoes. Conectar must run before the manager can deliver anything.
 */
#include "dialogue/dialoguecontroller.h"

#include "bot/botconversa.h"
#include "bot/botmanager.h"
#include "bot/programmeevents.h"
#include "browser/pagecommands.h"
#include "chat/chatchannel.h"
#include "common/amount.h"
#include "common/failure.h"
#include "dialogue/attendancelog.h"
#include "erp/botdao.h"
#include "erp/funcoes.h"

#include <QUrl>

#include <algorithm>

namespace {

// Greetings and the way back to the menu: any text that is part of this is taken as one.
const QString kPalavrasChave = QStringLiteral("OI.OLA.OOI.OII.VOLTAR.");
const QString kSeparador = QStringLiteral("---------------");

// CustomerRequests keeps its own steps, from 4096 up, in the same field of the conversation and
// repeats kNada and kMenu as constants. The values here must stay distinct from its steps and
// equal to those two copies.
enum Etapa {
    kNada = 0,
    kMenu = 1,
    kTelefoneDoCliente = 8,
    kNomeCompleto = 16,
    // The partner's number could not be read and the partner has been told so.
    kSemTelefone = 32,
    // No registration can be made for the partner here (the number does not fit the ERP's
    // phone columns, or the ERP refuses the row for good) and the partner has been told: every
    // later text of the conversation gets a short reminder, never a question that leads nowhere.
    kCadastroImpossivel = 64,
};
// The fewest letters a name for registration has.
constexpr int kLetrasDoNome = 3;

// Upper case for the ASCII letters only, as the ERP stores names.
QString asciiUpper(QString text)
{
    for (QChar &c : text) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    }
    return text;
}

// The registration answer as one clean line: control characters and line or paragraph
// separators become blanks, blanks are collapsed and trimmed.
QString nomeLimpo(const QString &resposta)
{
    QString nome = resposta;
    for (QChar &c : nome) {
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Separator_Line ||
            category == QChar::Separator_Paragraph)
            c = QLatin1Char(' ');
    }
    return nome.simplified();
}

int letras(const QString &text)
{
    return static_cast<int>(
        std::count_if(text.cbegin(), text.cend(), [](QChar c) { return c.isLetter(); }));
}

} // namespace

// Members are initialised in the order the class declares them, not the order written here:
// m_clock must be declared before m_janela, which copies it, and m_ledger and m_janela before
// m_operacoes, which receives them.
DialogueController::DialogueController(ChatChannel &channel, TBotDAO &dao, AttendanceLog &log,
                                       Clock clock, InstallationSettings settings)
    : m_channel(channel)
    , m_dao(dao)
    , m_log(log)
    , m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); }))
    , m_ledger(dao, settings.Empresa, settings.lancamentosLigados() ? settings.PontosIndicacao : 0)
    , m_janela(m_clock)
    , m_operacoes(*this, channel, dao, log, m_ledger, m_janela, settings,
                  [this](const std::function<void(ProgrammeEvents &)> &event) {
                      for (ProgrammeEvents *observador : m_observadores)
                          event(*observador);
                  })
    , m_pedidos(*this, dao, log, settings,
                [this](const std::function<void(ProgrammeEvents &)> &event) {
                    for (ProgrammeEvents *observador : m_observadores)
                        event(*observador);
                })
    , m_indicacoes(dao)
    // Points are promised only where the chat's credits can pay them.
    , m_pontosIndicacao(settings.lancamentosLigados() ? settings.PontosIndicacao : 0)
{
    const QStringList areas = m_dao.chainAreas();
    if (m_dao.shopArea().isEmpty())
        m_log.Add(QStringLiteral(
            "AVISO: sem o DDD da loja (DDD em Pontuaro.ini [ERP] ou o telefone nos parâmetros), "
            "telefones do ERP sem código de área não identificam ninguém: quem escreve deles é "
            "atendido como cliente novo."));
    else if (areas.size() > 1)
        m_log.Add(QStringLiteral("AVISO: as lojas da rede ficam em mais de um DDD (%1): "
                                 "telefones de clientes gravados no ERP sem código de área não "
                                 "identificam ninguém; grave-os com o DDD, como \"(11) "
                                 "98765-4321\".")
                      .arg(areas.join(QStringLiteral(", "))));
}

// Only the address is kept, so the observer has to live as long as events can occur, and adding it
// twice would have it told twice.
void DialogueController::AdicionarObservador(ProgrammeEvents &observador)
{
    m_observadores.push_back(&observador);
}

template <typename Event>
void DialogueController::informar(Event event)
{
    for (ProgrammeEvents *observador : m_observadores)
        event(*observador);
}

void DialogueController::UsarFigurasDoDia(FigurasDoDia figuras)
{
    m_figurasDoDia = std::move(figuras);
}

// The pointer and the callbacks keep the addresses of the manager and of this controller, so both
// must outlive any call through them.
void DialogueController::Conectar(TBotManager &gestor)
{
    m_gestor = &gestor;
    gestor.OnInteracao = [this](TBotConversa *conversa) {
        GestorInteracao(conversa);
    };
    gestor.OnFalha = [this](const QString &text) {
        RegistrarFalha(text);
    };
    gestor.OnRespostaEsperada = [](const TBotConversa *conversa, const QString &texto) {
        return RespostaEsperada(*conversa, texto);
    };
    gestor.OnDesistencia = [this](TBotConversa *conversa, const QString &motivo) {
        Desistir(conversa, motivo);
    };
    gestor.OnFimDaPausa = [](const QString &texto) {
        return CustomerKeywords::ehVoltar(texto);
    };
    m_pedidos.setPausar([&gestor](TBotConversa *conversa, int milliseconds) {
        gestor.PausarAtendimento(conversa, milliseconds);
    });
    m_channel.OnPageReloaded = [&gestor] {
        gestor.PaginaRecarregada();
        EsquecerAvisosDados(gestor);
    };
}

// Runs after a page reload. Partners whose number could not be read go back to kNada, so
// AtenderSemTelefone tells them again if the number is still missing at their next text.
void DialogueController::EsquecerAvisosDados(const TBotManager &gestor)
{
    for (TBotConversa *conversa : gestor.Conversas()) {
        if (conversa->Etapa() == kSemTelefone)
            conversa->setEtapa(kNada);
    }
}

// A digit or EXTRATO counts only at the menu of a partner in service; at another step "1" may be
// plain text and gives false. A recognised request gives true whatever the situation.
bool DialogueController::RespostaEsperada(const TBotConversa &Conversa, const QString &texto)
{
    static const QStringList opcoes = {QStringLiteral("1"), QStringLiteral("2"),
                                       QStringLiteral("3"), QStringLiteral("4"),
                                       QStringLiteral("5")};
    // A choice about offers, or a request for a person or her data, is never taken for part of
    // what the greeting answered.
    if (CustomerKeywords::pedido(texto) != CustomerKeywords::Pedido::Nenhum)
        return true;
    return Conversa.Situacao() == saEmAtendimento && Conversa.Etapa() == kMenu &&
           (opcoes.contains(texto) || PedeExtrato(texto));
}

void DialogueController::ReceberChats(TBotManager &gestor, const TChatList &chats)
{
    // An exception that escapes the manager ends this round only: it is logged and reported to the
    // observers, and the caller can pass the next chat list as usual.
    try {
        gestor.AdministrarChatList(m_channel, chats);
    } catch (const std::exception &error) {
        RegistrarFalha(failureText(error));
    }
}

void DialogueController::RegistrarFalha(const QString &text)
{
    m_log.Add(QStringLiteral("ERRO: ") + text);
    informar([](ProgrammeEvents &observador) { observador.failure(); });
}

// Uses the conversation it is given and sends through the channel directly. EnviarMensagem would
// write to conversaAtual, which need not be this one, and would replace the step and question,
// which stay as they are here.
void DialogueController::Desistir(TBotConversa *Conversa, const QString &motivo)
{
    const QString parceiro = Conversa->Telefone().isEmpty() ? Conversa->ID() : Conversa->Telefone();
    RegistrarFalha(QStringLiteral("a mensagem de %1 ficou sem atendimento depois de %2 "
                                  "tentativas (%3)")
                       .arg(AttendanceLog::campo(parceiro),
                            QString::number(TBotManager::kTentativas), motivo));
    // What the partner writes after the apology answers it, not a question asked before.
    Conversa->EsquecerPerguntaDoNome();
    // A partner who waits for a place hears nothing until admitted, and then the greeting.
    if (Conversa->Situacao() != saEmEspera)
        m_channel.Send(Conversa->ID(), Mensagens::NaoFoiPossivelAtender(), QString());
}

void DialogueController::GestorInteracao(TBotConversa *Conversa)
{
    // Set before anything else, because identification, logging and the answers all read it.
    conversaAtual = Conversa;
    // The texts of a partner in service carry the shop's name and rules.
    if (Conversa->Situacao() == saNova || Conversa->Situacao() == saEmAtendimento)
        m_dao.ExigirParametrosDaLoja();
    if (Conversa->Telefone().isEmpty()) {
        AtenderSemTelefone();
        informar([](ProgrammeEvents &observador) { observador.interactionCompleted(); });
        return;
    }
    // Identificar runs before RegistrarInteracao writes, so the log entry of a first message
    // already carries the customer's name; what it returns is the extra note for staff lines.
    RegistrarInteracao(Identificar());
    // What the chat service's window for writing to her first goes by: a message of hers, not
    // the final handling of a conversation that timed out.
    const bool mensagemDela =
        Conversa->Situacao() == saNova || Conversa->Situacao() == saEmAtendimento;
    // Tested before the answer below, so the message that registers a newcomer is not noted: her
    // code is still 0 here, and her first entry comes with her next message.
    if (mensagemDela && !ehLojista() && Conversa->Cliente() > 0)
        m_janela.wrote(Conversa->Cliente(), Conversa->Telefone());
    switch (Conversa->Situacao()) {
    case saNova: {
        m_operacoes.Esquecer(Conversa->ID());
        // A referral code in the first message matters only for a line without registration; it
        // waits on the conversation until Gravacliente has made the customer.
        if (Conversa->Cliente() == 0)
            Conversa->setCodigoIndicacao(Referrals::codeIn(Conversa->Resposta()));
        if (m_pedidos.Atender())
            break;
        // Asked for in the first message, the statement follows the greeting.
        const bool extrato =
            !ehLojista() && Conversa->Cliente() > 0 && PedeExtrato(Conversa->Resposta());
        // The flag above had to be worked out first, since sending the greeting empties the answer
        // it is read from.
        EnviarMenu_Principal();
        if (extrato)
            EnviarExtrato();
        break;
    }
    case saEmAtendimento:
        ResponderEmAtendimento();
        break;
    case saInativa:
        EnviarAvisoInativo(Conversa->IDPedido());
        break;
    case saEmEspera:
        m_pedidos.AtenderEmEspera();
        break;
    case saFinalizada:
    case saIndefinido:
        break;
    }
    informar([](ProgrammeEvents &observador) { observador.interactionCompleted(); });
}

void DialogueController::AtenderSemTelefone()
{
    const bool atendida =
        conversaAtual->Situacao() == saNova || conversaAtual->Situacao() == saEmAtendimento;
    // Without a line an opt-out is still one: kept under the chat's identifier.
    if ((atendida || conversaAtual->Situacao() == saEmEspera) &&
        CustomerKeywords::pedido(conversaAtual->Resposta()) ==
            CustomerKeywords::Pedido::SemOfertas) {
        RegistrarInteracao();
        m_pedidos.SemOfertas();
        return;
    }
    // The notice goes out once: kSemTelefone marks that it was given, and later texts are only
    // logged. A waiting partner is logged as well, but not told yet.
    const bool avisar = atendida && conversaAtual->Etapa() != kSemTelefone;
    RegistrarInteracao(avisar ? QStringLiteral("Telefone não identificado em ") +
                                    AttendanceLog::campo(conversaAtual->ID()) +
                                    QStringLiteral(": avisado de que o programa funciona pelo "
                                                   "número; nada gravado")
                              : QString());
    if (!avisar)
        return;
    // Nothing is looked up or written: without a line the partner is nobody in the ERP.
    conversaAtual->SetSituacao(saEmAtendimento);
    EnviarMensagem(kSemTelefone, Mensagens::TelefoneNaoIdentificado(loja()));
}

QString DialogueController::Identificar()
{
    // A known line is looked up once per conversation, a newcomer's at every message until the
    // code is set. The staff note is returned only by the call that found the code, so it is
    // logged once.
    if (conversaAtual->Cliente() != 0)
        return {};
    QString nome;
    QString lojaFlag;
    conversaAtual->setCliente(m_dao.verificaCliente(conversaAtual->Telefone(), nome, lojaFlag));
    // Names the bot registered are stored after a blank; inside the greeting's *bold* markers
    // that blank would break the formatting.
    conversaAtual->setNome(nome.trimmed());
    conversaAtual->setLoja(lojaFlag);
    if (!ehLojista() || conversaAtual->Cliente() == 0)
        return {};
    // The staff menu reaches every customer's points: the shop can see who was given it.
    return QStringLiteral("Atendido como lojista: %1 pelo telefone da empresa %2 (%3)")
        .arg(AttendanceLog::campo(conversaAtual->Telefone()),
             QString::number(conversaAtual->Cliente()),
             AttendanceLog::campo(conversaAtual->Nome()));
}

void DialogueController::RegistrarInteracao(const QString &nota)
{
    // One entry of two lines: time, name and number or chat identifier, then the situation. What
    // comes from the chat goes through campo, so it cannot add line breaks of its own.
    m_log.Add(m_clock().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) + QStringLiteral(" - ") +
              AttendanceLog::campo(conversaAtual->Nome()) + QLatin1Char('(') +
              AttendanceLog::campo(conversaAtual->Telefone().isEmpty()
                                       ? conversaAtual->ID()
                                       : conversaAtual->Telefone()) +
              QStringLiteral(") \n") + SituacaoName(conversaAtual->Situacao()));
    if (!nota.isEmpty())
        m_log.Add(nota);
    m_log.Add(kSeparador);
    const QString parceiro = conversaAtual->ID();
    informar([&parceiro](ProgrammeEvents &observador) { observador.interaction(parceiro); });
}

// The order of the tests decides: a request in words comes first, then the block on impossible
// registrations, the statement, the greeting words, and only then the step. A customer can
// therefore write SAIR or EXTRATO in the middle of a question, and a partner who cannot be
// registered can still ask for a person.
void DialogueController::ResponderEmAtendimento()
{
    // Staff in the middle of a money operation answer its questions; everyone else may ask at
    // any step.
    const bool operacaoDeLojista = ehLojista() && StaffOperations::ehEtapa(conversaAtual->Etapa());
    if (!operacaoDeLojista && m_pedidos.Atender())
        return;
    if (conversaAtual->Etapa() == kCadastroImpossivel) {
        EnviarMensagem(kCadastroImpossivel, Mensagens::LembreteCadastroImpossivel(loja()));
        return;
    }
    if (!ehLojista() && PedeExtrato(conversaAtual->Resposta())) {
        EnviarExtrato();
        return;
    }
    const QString palavra = asciiUpper(Acentos(conversaAtual->Resposta()));
    // The search runs backwards: the text is looked for inside the list, so "oi" becomes OI and
    // matches, and so does a fragment such as "volta". An empty text is part of every string and
    // has to be excluded first.
    if (!palavra.isEmpty() && kPalavrasChave.contains(palavra))
        EnviarMenu_Principal();
    else
        ResponderEtapa(conversaAtual->Resposta());
}

void DialogueController::ResponderEtapa(const QString &resposta)
{
    switch (conversaAtual->Etapa()) {
    // The staff digits are tested before the customer's: for staff "2" starts a credit, and only a
    // customer gets as far as the explanation of how the programme works.
    case kMenu:
        if (resposta.isEmpty())
            return;
        if (resposta == QLatin1String("1")) {
            if (ehLojista())
                SolicitaTelefoneparaconsulta();
            else
                RetornoConsultaPontos(QString::number(conversaAtual->Cliente()), QString());
        } else if (ehLojista() && resposta == QLatin1String("2")) {
            m_operacoes.Iniciar(Ledger::Kind::Credit);
        } else if (ehLojista() && resposta == QLatin1String("3")) {
            m_operacoes.Iniciar(Ledger::Kind::Redeem);
        } else if (ehLojista() && resposta == QLatin1String("4")) {
            EnviarSaldoDaLoja();
        } else if (resposta == QLatin1String("2")) {
            Comofunciona();
        } else if (resposta == QLatin1String("3")) {
            IndiqueUmamigo();
        } else if (!ehLojista() && resposta == QLatin1String("4")) {
            m_pedidos.SemOfertas();
        } else if (!ehLojista() && resposta == QLatin1String("5")) {
            m_pedidos.PerguntarParceiro();
        } else if (EntradaEmBreve(resposta)) {
            EnviarMensagem(kMenu, Mensagens::EmBreve(GeraMenu()));
        } else {
            EnviarAvisoOpcaoInvalida();
        }
        break;
    case kTelefoneDoCliente:
        if (resposta.isEmpty())
            EnviarAvisoOpcaoInvalida();
        else
            VerificaCliente(resposta);
        break;
    // A name with fewer than three letters, "Jo" for instance, gets the invalid-option notice,
    // which keeps this step, so the next text is tried as a name again.
    case kNomeCompleto:
        // Only an answer is a name: a text written before the question reached the partner,
        // or after it may have been lost, gets the question again.
        if (!conversaAtual->RespondePerguntaDoNome(conversaAtual->IDMensagem()))
            EnviarMenu_Principal();
        // Letters the ERP's code page cannot hold would be stored as question marks.
        else if (letras(Acentos(nomeLimpo(resposta))) < kLetrasDoNome)
            EnviarAvisoOpcaoInvalida();
        else
            Gravacliente(resposta, conversaAtual->Telefone());
        break;
    case kNada:
        // After an answer that left no question open.
        EnviarMenu_Principal();
        break;
    default:
        // Responder returns false after setting the step to kMenu or kNada, and both have their
        // own case above, so the second call ends the matter and cannot come back here.
        if (ehLojista() && StaffOperations::ehEtapa(conversaAtual->Etapa()))
            m_operacoes.Responder(resposta);
        else if (CustomerRequests::ehEtapa(conversaAtual->Etapa()) &&
                 !m_pedidos.Responder(resposta))
            ResponderEtapa(resposta);
        break;
    }
}

bool DialogueController::EntradaEmBreve(const QString &resposta) const
{
    static const QStringList lojista = {QStringLiteral("5"), QStringLiteral("6"),
                                        QStringLiteral("7")};
    return ehLojista() && lojista.contains(resposta);
}

// Answers from whatever reading is at hand right after refresh(), and puts that reading's time in
// the text. With none at hand, an empty failure text means it is still being read, and any other
// that it could not be.
void DialogueController::EnviarSaldoDaLoja()
{
    if (!m_saldoDaLoja) {
        m_saldoDaLoja = std::make_unique<ShopBalanceRefresher>(m_dao.shopBalanceReader(),
                                                               kIdadeDoSaldoDaLoja, m_clock);
        // The refresher is this controller's: the connection goes with it.
        QObject::connect(m_saldoDaLoja.get(), &ShopBalanceRefresher::finished, [this] {
            if (!m_saldoDaLoja->failure().isEmpty())
                m_log.Add(QStringLiteral("AVISO: o saldo da loja não foi lido do ERP: ") +
                          m_saldoDaLoja->failure());
        });
    }
    m_saldoDaLoja->refresh();
    const std::optional<ShopBalanceRefresher::Reading> &lido = m_saldoDaLoja->latest();
    if (!lido) {
        EnviarMensagem(kMenu, m_saldoDaLoja->failure().isEmpty()
                                  ? Mensagens::SaldoLojaEmLeitura(GeraMenu())
                                  : Mensagens::SaldoLojaIndisponivel(GeraMenu()));
        return;
    }
    const ShopBalance &loja = lido->balance;
    const auto contagem = [](qint64 count) {
        return Amount::points(static_cast<double>(count));
    };
    Mensagens::SaldoDaLoja saldo{lido->at.toString(QStringLiteral("dd/MM HH:mm")),
                                 contagem(loja.customers),
                                 contagem(loja.customersWithPoints),
                                 {Amount::points(loja.points), Amount::reais(loja.pointsCents())},
                                 QString(),
                                 QString(),
                                 contagem(loja.credits),
                                 Amount::reais(loja.creditCents),
                                 contagem(loja.redemptions),
                                 Amount::reais(loja.redemptionCents)};
    if (m_figurasDoDia) {
        const FigureCounts hoje = m_figurasDoDia();
        saldo.interacoesHoje = contagem(hoje.value(Measure::Interactions));
        saldo.novosHoje = contagem(hoje.value(Measure::Newcomers));
    }
    EnviarMensagem(kMenu, Mensagens::SaldoLoja(saldo, GeraMenu()));
}

// The whole message has to be that word, in any case and with blanks around it; a sentence that
// contains it is not a request for the statement.
bool DialogueController::PedeExtrato(const QString &texto)
{
    return asciiUpper(Acentos(texto.trimmed())) == QLatin1String("EXTRATO");
}

void DialogueController::EnviarExtrato()
{
    // Only the customer the conversation's own line identified: a newcomer, who is nobody's
    // customer yet, is asked her name as before.
    if (conversaAtual->Cliente() <= 0) {
        EnviarMenu_Principal();
        return;
    }
    const int cliente = conversaAtual->Cliente();
    QList<Mensagens::LinhaExtrato> linhas;
    for (const Ledger::Entry &entry : m_ledger.statement(cliente, kDiasDoExtrato))
        linhas.append({entry.when.toString(QStringLiteral("dd/MM HH:mm")),
                       entry.kind == Ledger::Kind::Credit, Amount::reais(entry.cents),
                       Amount::points(entry.points)});
    const Ledger::Balance saldo = m_ledger.balance(cliente);
    EnviarMensagem(kMenu,
                   Mensagens::Extrato(conversaAtual->Nome(), kDiasDoExtrato, linhas,
                                      {Amount::points(saldo.points), Amount::reais(saldo.cents())},
                                      GeraMenu()));
}

// Step, question and the emptied answer are stored before the text is sent. An empty text changes
// the conversation in the same way but sends nothing. Since the answer is gone afterwards, callers
// must take what they need from it before they call.
void DialogueController::EnviarMensagem(int AEtapa, const QString &ATexto)
{
    conversaAtual->setEtapa(AEtapa);
    conversaAtual->setPergunta(ATexto);
    conversaAtual->setResposta(QString());
    if (!ATexto.isEmpty())
        m_channel.Send(conversaAtual->ID(), ATexto, QString());
}

// Also brings the conversation into service, so it serves a first message and a return to the menu
// alike. Without a customer code, the question for the name takes the menu's place.
void DialogueController::EnviarMenu_Principal()
{
    conversaAtual->SetSituacao(saEmAtendimento);
    if (conversaAtual->Cliente() > 0)
        EnviarMensagem(kMenu,
                       Mensagens::SaudacaoConhecido(conversaAtual->Nome(), loja(), GeraMenu()));
    else
        PerguntarNome(Mensagens::SaudacaoNovo(loja()));
}

void DialogueController::PerguntarNome(const QString &pergunta)
{
    EnviarMensagem(kNomeCompleto, pergunta);
    // Hands the conversation the question in its delivered form; the kNomeCompleto step later asks
    // the conversation whether a message answers it, and takes no other text for a name.
    conversaAtual->PerguntarNome(TextAsDelivered(pergunta));
}

QString DialogueController::GeraMenu() const
{
    return Mensagens::Menu(ehLojista());
}

// Serves both sides. For staff, nomeCliente names the customer looked up; for a customer it is
// empty and unused, as her own name comes from the conversation.
void DialogueController::RetornoConsultaPontos(const QString &codigoCliente,
                                               const QString &nomeCliente)
{
    const QString saldo = m_dao.consultaPontos(codigoCliente);
    if (!ehLojista())
        informar([](ProgrammeEvents &observador) { observador.pointsConsulted(); });
    const QString menu = GeraMenu();
    QString texto;
    if (!ehLojista())
        texto = saldo.isEmpty() ? Mensagens::SemPontosCliente(conversaAtual->Nome(), menu)
                                : Mensagens::PontosCliente(conversaAtual->Nome(), saldo, menu);
    else
        texto = saldo.isEmpty() ? Mensagens::SemPontosDoCliente(nomeCliente, menu)
                                : Mensagens::PontosDoCliente(nomeCliente, saldo, menu);
    EnviarMensagem(kMenu, texto);
}

void DialogueController::VerificaCliente(const QString &foneDigitado)
{
    QString nome;
    const QString codigo = m_dao.validaCliente(foneDigitado, nome);
    informar([](ProgrammeEvents &observador) { observador.staffLookup(); });
    if (!codigo.isEmpty())
        RetornoConsultaPontos(codigo, nome.trimmed());
    else
        EnviarMensagem(kMenu, Mensagens::ClienteNaoEncontrado(foneDigitado, GeraMenu()));
}

// Registers the newcomer and sends up to three messages in a row: the confirmation, the greeting
// with the menu and, if her line never chose, the question about offers, whose step is then the
// one that stays. Both refusals caught here end at kCadastroImpossivel; another exception passes
// through to the caller.
void DialogueController::Gravacliente(const QString &nome, const QString &telefone)
{
    QString nomeCadastro = asciiUpper(Acentos(nomeLimpo(nome)));
    bool novo = false;
    try {
        conversaAtual->setCliente(m_dao.GravaCliente(telefone, nomeCadastro, &novo));
    } catch (const PhoneDoesNotFit &naoCabe) {
        m_log.Add(QStringLiteral("AVISO: ") + naoCabe.text());
        EnviarMensagem(kCadastroImpossivel, Mensagens::CadastroImpossivel(loja()));
        return;
    } catch (const RegistrationRefused &recusa) {
        // Trying again would get the same answer: the newcomer is told at once, and the shop
        // learns what to change.
        RegistrarFalha(QStringLiteral("o cadastro de %1 não foi feito, e nada foi gravado: %2")
                           .arg(AttendanceLog::campo(telefone), recusa.text()));
        informar([&recusa](ProgrammeEvents &observador) {
            observador.registrationRefused(recusa.text());
        });
        EnviarMensagem(kCadastroImpossivel, Mensagens::CadastroRecusado(loja()));
        return;
    }
    // Name and flag are set before the greeting, which uses the name and picks its menu by the
    // flag; with any flag but "N" she would get the staff menu.
    conversaAtual->setNome(nomeCadastro);
    conversaAtual->setLoja(QStringLiteral("N"));
    if (conversaAtual->Cliente() > 0) {
        informar([](ProgrammeEvents &observador) { observador.newcomerRegistered(); });
        // The referral is linked only when GravaCliente reports a new customer; newcomerRegistered
        // is reported in either case.
        if (novo)
            LigarIndicacao(conversaAtual->Cliente());
        EnviarMensagem(kMenu, Mensagens::CadastroRealizado());
    }
    EnviarMenu_Principal();
    if (conversaAtual->Cliente() > 0)
        m_pedidos.PerguntarOfertasAposCadastro();
}

void DialogueController::LigarIndicacao(int cliente)
{
    const int indicador = m_indicacoes.referrerOf(conversaAtual->CodigoIndicacao());
    // The code is spent at the first registration, whether or not it led to a referrer, so it
    // cannot be linked again.
    conversaAtual->setCodigoIndicacao(QString());
    if (indicador > 0 && m_indicacoes.link(cliente, indicador))
        m_log.Add(QStringLiteral("Indicação: %1 (cliente %2) chegou indicado pelo cliente %3")
                      .arg(AttendanceLog::campo(conversaAtual->Telefone()),
                           QString::number(cliente), QString::number(indicador)));
}

void DialogueController::Comofunciona()
{
    EnviarMensagem(conversaAtual->Etapa(), Mensagens::ComoFunciona(loja(), GeraMenu()));
}

void DialogueController::IndiqueUmamigo()
{
    EnviarMensagem(conversaAtual->Etapa(), Mensagens::IndiqueUmAmigo(indicacao(), GeraMenu()));
}

Mensagens::Indicacao DialogueController::indicacao()
{
    Mensagens::Indicacao indicacao;
    indicacao.codigo = m_indicacoes.codeOf(conversaAtual->Cliente());
    // The points stay empty when the amount is 0, which is also the case with the chat's credits
    // switched off.
    if (m_pontosIndicacao > 0)
        indicacao.pontos = QString::number(m_pontosIndicacao);
    QString numero = m_channel.OwnNumber();
    numero.removeIf([](QChar c) { return !c.isDigit(); });
    // A number the chat service gave, in international digits.
    constexpr int kMenorNumero = 10;
    constexpr int kMaiorNumero = 15;
    // Outside 10 to 15 digits, an empty number included, the invitation goes without a link. The
    // text is percent-encoded, a blank becoming %20, so that it stays one value of the query.
    if (numero.size() >= kMenorNumero && numero.size() <= kMaiorNumero)
        indicacao.link = QStringLiteral("https://wa.me/") + numero + QStringLiteral("?text=") +
                         QString::fromLatin1(QUrl::toPercentEncoding(
                             Mensagens::TextoDaIndicacao(indicacao.codigo)));
    return indicacao;
}

void DialogueController::SolicitaTelefoneparaconsulta()
{
    EnviarMensagem(kTelefoneDoCliente, Mensagens::SolicitaTelefone());
}

void DialogueController::EnviarAvisoOpcaoInvalida()
{
    // Keeps the step, so the next text is taken as another try at the same question.
    EnviarMensagem(conversaAtual->Etapa(), Mensagens::OpcaoInvalida());
}

void DialogueController::EnviarAvisoInativo(int idPedido)
{
    // Without an order there is nothing to cancel, and order 0 is nobody's.
    if (idPedido > 0 && m_dao.verificaStatusPedido(idPedido))
        EnviarMensagem(kNada, Mensagens::TempoEsgotado(conversaAtual->Nome()));
}

// The chat may be given as a full identifier or as bare digits, so both forms are tried. Before
// Conectar there is no manager and nothing counts as paused.
bool DialogueController::ChatEmPausa(const QString &chat) const
{
    return m_gestor &&
           (m_gestor->EmPausa(chat) || m_gestor->EmPausa(chat + QStringLiteral("@c.us")));
}

// Everything but "N" reads as staff, an empty flag as well, so a caller that needs a registered
// person has to check the customer code too.
bool DialogueController::ehLojista() const
{
    return conversaAtual->Loja() != QLatin1String("N");
}

Mensagens::Loja DialogueController::loja() const
{
    // The values go in by position, so their order must follow Mensagens::Loja. GestorInteracao
    // calls ExigirParametrosDaLoja beforehand for a first message and for a partner in service.
    return {m_dao.parametro(QStringLiteral("fantasia")), m_dao.parametro(QStringLiteral("fone")),
            m_dao.parametro(QStringLiteral("credito_minimo")),
            m_dao.parametro(QStringLiteral("credito_coeficiente"))};
}
