/*
 * Builds the Portuguese texts the bot answers with, as plain functions that join fixed phrases,
 * emoji and values handed in by the caller. Nothing is sent, stored or checked here, so a message
 * that reports a fact, such as a booking or a cancellation, is true only if the caller picked it
 * correctly. Menu makes the numbered list that many other functions take as their last argument
 * and append, while messages that wait for typed input mostly end on a hint to type VOLTAR. Line
 * breaks are written as the two characters backslash and n, not as a newline character, and
 * asterisks mark WhatsApp bold. The shared constants are set during static initialisation, so
 * these functions must not be called from another file's static initialisers.
 */
#include "dialogue/mensagens.h"

namespace Mensagens {
namespace {

// Each emoji is one fixed sequence of code points; the two women carry no variation selector.
const QString kAtendente = QString::fromUcs4(U"\U0001F469\U0001F3FC\u200D\U0001F4BC");
// The order is base emoji, skin tone, zero width joiner, female sign. Changing the order or
// dropping the joiner makes the parts show as separate symbols.
const QString kDesculpe = QString::fromUcs4(U"\U0001F64D\U0001F3FC\u200D\u2640");
const QString kInformando = QString::fromUcs4(U"\U0001F481\U0001F3FC\u200D\u2640");
const QString kExclamacaoInterrogacao = QString::fromUcs4(U"\u2049");
const QString kSorriso = QString::fromUcs4(U"\U0001F604");
const QString kChorando = QString::fromUcs4(U"\U0001F622");
const QString kSeta = QString::fromUcs4(U"\u27A1");

// Puts the variation selector and the combining keycap after the digit. The keycap encloses just
// the character before it, so this works for 0 to 9: 12 would give a plain 1 followed by a boxed
// 2.
QString keycap(int digit)
{
    return QString::number(digit) + QString::fromUcs4(U"\uFE0F\u20E3");
}

// Numbers the entries by their position, so inserting or moving one changes the digit of those
// after it. An entry brings its own leading space and closing line break; without the break the
// next number would follow on the same line.
QString menuFrom(std::initializer_list<QString> entries)
{
    QString menu;
    int number = 0;
    // The counter is raised before use, so the first entry gets 1. Two entries " A \n" and " B \n"
    // become keycap 1, " A \n", keycap 2, " B \n".
    for (const QString &entry : entries)
        menu += keycap(++number) + entry;
    // The last entry already ends in a line break, so these two more leave two blank lines above
    // the footer.
    return menu + QStringLiteral("\\n\\n Desenvolvido por VELTRONA");
}

} // namespace

// The shopkeeper's list has seven entries and the customer's five, and the same digit means
// different things in each: 2 books points for the one and explains the programme to the other.
// Code that reads the reply must use the same list and order.
QString Menu(bool paraLojista)
{
    // The order matters beyond this function: SaldoLojaEmLeitura tells the shopkeeper to choose 4
    // again, which is the shop balance entry here.
    if (paraLojista)
        return menuFrom({QStringLiteral(" Consultar pontos do cliente \\n"),
                         QStringLiteral(" Lançar pontos do cliente \\n"),
                         QStringLiteral(" Utilizar pontos do cliente \\n"),
                         QStringLiteral(" Conslutar saldo da loja \\n"),
                         QStringLiteral(" (em breve) Publicidade de banners \\n"),
                         QStringLiteral(" (em breve) Disparo de promoções \\n"),
                         QStringLiteral(" (em breve) Importar cadastros \\n")});
    return menuFrom({QStringLiteral(" Consultar meus pontos \\n"),
                     QStringLiteral(" Como funciona \\n"),
                     QStringLiteral(" Indique para um amigo \\n"),
                     QStringLiteral(" Não quero receber promoções \\n"),
                     QStringLiteral(" Quero ser um parceiro \\n")});
}

// The name and the shop's name go in exactly as received, between asterisks that this function
// supplies. The caller should pass them without formatting of their own.
QString SaudacaoConhecido(const QString &nome, const Loja &loja, const QString &menu)
{
    return kAtendente + QStringLiteral("Olá *") + nome + QStringLiteral("*!\\n") +
           QStringLiteral("Você está no *Programa de Fidelidade da ") + loja.fantasia +
           QStringLiteral(" *  \\n") +
           QStringLiteral("Meu nome é Iriana e vou te atender. \\n\\n") +
           QStringLiteral("Por favor *escolha* uma das opções abaixo:\\n\\n") + menu;
}

// Takes no menu because it ends by asking for the full name, and the next message is expected to
// be that name. The note on data use comes before the question, so the newcomer reads it before
// giving any data.
QString SaudacaoNovo(const Loja &loja)
{
    return kAtendente + QStringLiteral("Olá ! \\n") +
           QStringLiteral("Você está no *Programa de Fidelidade da ") + loja.fantasia +
           QStringLiteral(" *  \\n\\n") +
           QStringLiteral("Meu nome é Iriana e vou te atender. \\n") +
           QStringLiteral("Seus dados servem só para o programa de fidelidade; para vê-los ou "
                          "apagá-los, digite *MEUS DADOS*. \\n") +
           QStringLiteral("Identifiquei que você é novo aqui. Seja bem vindo! Poderia dizer seu "
                          "nome completo?");
}

// Speaks to the customer about their own points; PontosDoCliente gives the shopkeeper the same
// facts about someone else. Here the balance is finished text that must already carry its unit,
// unlike the later messages that take a Saldo.
QString PontosCliente(const QString &nome, const QString &saldo, const QString &menu)
{
    return kAtendente + QStringLiteral(" Olha ") + nome + QStringLiteral(", você possui: ") +
           saldo + QStringLiteral("! ") + kSorriso + QStringLiteral(" \\n\\n") + menu +
           QStringLiteral("\\n\\n");
}

QString PontosDoCliente(const QString &cliente, const QString &saldo, const QString &menu)
{
    return kAtendente + QStringLiteral(" Pontos do cliente: ") + cliente + QStringLiteral(" : ") +
           saldo + QStringLiteral("! ") + kSorriso + QStringLiteral(" \\n\\n") + menu +
           QStringLiteral("\\n\\n");
}

// For a customer without points. The choice between this and PontosCliente is the caller's, as
// neither function looks at the amount.
QString SemPontosCliente(const QString &nome, const QString &menu)
{
    return kAtendente + QStringLiteral(" Pôxa ") + nome +
           QStringLiteral(", infelizmente não encontrei nenhum ponto em seu cadastro.") +
           kChorando + QStringLiteral(" \\n\\n") + menu + QStringLiteral("\\n\\n");
}

QString SemPontosDoCliente(const QString &cliente, const QString &menu)
{
    return kAtendente + QStringLiteral(" O cliente ") + cliente +
           QStringLiteral(" infelizmente não possui pontos em seu cadastro.") + kChorando +
           QStringLiteral(" \\n\\n") + menu + QStringLiteral("\\n\\n");
}

// The minimum and the value of a point come from the shop's settings as text, but the earning rate
// of 1 point per real is part of the wording. With a minimum of "100" and a coefficient of "0,05"
// it reads "é de 100 pontos" and "equivale a 0,05 reais". A different earning rate means editing
// the sentence.
QString ComoFunciona(const Loja &loja, const QString &menu)
{
    return kAtendente + QStringLiteral(" Como funciona o *PROGRAMA DE FIDELIDADE* \\n\\n") +
           QStringLiteral("Sempre que você comprar na ") + loja.fantasia +
           QStringLiteral(" você estará gerando créditos acumulativos.\\n") +
           QStringLiteral("Cada Real gasto equivale a 1 ponto. O mínimo de pontos a serem "
                          "acumulados para poder utilizar é de ") +
           loja.creditoMinimo + QStringLiteral(" pontos. \\n") +
           QStringLiteral("Cada ponto equivale a ") + loja.creditoCoeficiente +
           QStringLiteral(" reais e você pode utilizar total ou parcial estes créditos na próxima "
                          "compra. \\n\\n") +
           menu + QStringLiteral("\\n\\n");
}

// Two independent choices give four possible messages: whether a reward is promised depends on the
// points, and how to invite depends on the link.
QString IndiqueUmAmigo(const Indicacao &indicacao, const QString &menu)
{
    QString texto = kAtendente +
                    QStringLiteral(" Como funciona a indicação no *PROGRAMA DE FIDELIDADE* \\n\\n");
    // Empty points mean there is no reward to promise, so the text merely encourages the customer
    // to invite friends.
    if (!indicacao.pontos.isEmpty())
        texto += QStringLiteral("Sempre que um amigo que você indicou fizer a primeira compra em "
                                "nossa loja, você receberá *") +
                 indicacao.pontos + QStringLiteral(" pontos*. \\n");
    else
        texto += QStringLiteral("Indique o nosso programa para os seus amigos! \\n");
    // A link takes precedence: the code is then not mentioned in the text, so the link itself has
    // to carry whatever identifies the customer.
    if (!indicacao.link.isEmpty())
        return texto +
               QStringLiteral("Para indicar envie o link abaixo para um amigo de seus contatos "
                              "do WhatsApp. \\n\\n") +
               QStringLiteral("Link: ") + indicacao.link + QStringLiteral("\\n\\n") + menu +
               QStringLiteral("\\n\\n");
    // Without a link the friend has to write a set sentence to this number. It comes from
    // TextoDaIndicacao, so the wording shown here cannot drift from what other callers of that
    // function get; the asterisks stay outside it.
    return texto +
           QStringLiteral("Para indicar, peça ao seu amigo para mandar para este mesmo número a "
                          "mensagem: \\n\\n*") +
           TextoDaIndicacao(indicacao.codigo) + QStringLiteral("*\\n\\n") + menu +
           QStringLiteral("\\n\\n");
}

// With the code "K7" the result ends in "Código de indicação: K7"; with an empty code it is the
// first sentence alone. Code that recognises this message on arrival depends on this wording, so
// change both together.
QString TextoDaIndicacao(const QString &codigo)
{
    const QString texto = QStringLiteral("Quero participar do Programa de Fidelidade.");
    return codigo.isEmpty() ? texto : texto + QStringLiteral(" Código de indicação: ") + codigo;
}

// Spells out the VOLTAR hint because kVoltar is defined further down and also lacks the closing
// line breaks used here.
QString SolicitaTelefone()
{
    return kAtendente + QStringLiteral("Solicite o número do celular do cliente. \\n\\n") +
           QStringLiteral("\\n\\nPara retornar ao menu inicial digite *VOLTAR*\\n\\n");
}

// Repeats the number as it was typed, so the shopkeeper can spot a wrong digit.
QString ClienteNaoEncontrado(const QString &foneDigitado, const QString &menu)
{
    return kAtendente + QStringLiteral(" Cliente com fone : ") + foneDigitado +
           QStringLiteral(" não encontrado no PROGRAMA DE FIDELIDADE. \\n\\n") + menu;
}

// Carries no menu, so it names the word voltar as the way out for someone who does not know what
// to answer.
QString OpcaoInvalida()
{
    return kDesculpe + kExclamacaoInterrogacao +
           QStringLiteral(" Desculpe, sua resposta *não é válida*. Ainda estou aprendendo novos "
                          "vocabulários..rsrs\\n\\n") +
           QStringLiteral("Tente novamente ou digite *voltar* para voltar ao menu principal");
}

// Tells the customer that the request is cancelled, but cancels nothing itself: the caller must
// drop the pending request as well.
QString TempoEsgotado(const QString &nome)
{
    return kInformando + QStringLiteral(" *") + nome +
           QStringLiteral("* Seu tempo de atendimento acabou. Pedido *cancelado*.\\n") +
           QStringLiteral("\\n\\nPara retornar ao menu inicial digite *VOLTAR*\\n\\n");
}

QString CadastroRealizado()
{
    return kAtendente + QStringLiteral("Seu cadastro foi realizado com sucesso! \\n\\n") + kSeta +
           QStringLiteral("Continue prestigiando nosso chatbot! \\n\\n");
}

// Blames the phone number for the failed registration. CadastroRecusado is for a refusal by the
// shop's system, and LembreteCadastroImpossivel is the shorter text without the apology.
QString CadastroImpossivel(const Loja &loja)
{
    return kDesculpe +
           QStringLiteral(" Desculpe, não consegui fazer o seu cadastro no *Programa "
                          "de Fidelidade da ") +
           loja.fantasia + QStringLiteral(" * por este número. ") + kChorando +
           QStringLiteral(" \\n\\nPor favor, fale com a gente no balcão da loja.");
}

// Promises that nothing was stored, so it fits only a refusal that left no record behind.
QString CadastroRecusado(const Loja &loja)
{
    return kDesculpe + QStringLiteral(" Desculpe, o seu cadastro no *Programa de Fidelidade da ") +
           loja.fantasia +
           QStringLiteral(" * não pode ser feito por aqui: o sistema da loja não aceitou. ") +
           kChorando +
           QStringLiteral(" \\n\\nNada foi gravado. Por favor, fale com a gente no *balcão da "
                          "loja*, que a gente resolve para você.");
}

QString LembreteCadastroImpossivel(const Loja &loja)
{
    return kInformando + QStringLiteral(" O seu cadastro no *Programa de Fidelidade da ") +
           loja.fantasia +
           QStringLiteral(" * não pode ser feito por aqui. \\n\\nPor favor, fale com a gente no "
                          "*balcão da loja*.");
}

// The programme recognises people by phone number, so without one there is no option to offer and
// the text leads to the counter instead of a menu.
QString TelefoneNaoIdentificado(const Loja &loja)
{
    return kAtendente + QStringLiteral("Olá! O *Programa de Fidelidade da ") + loja.fantasia +
           QStringLiteral(" * funciona pelo número do seu telefone, mas não consegui ler o seu "
                          "número por aqui. ") +
           kChorando + QStringLiteral(" \\n\\nPor favor, fale com a gente no balcão da loja.");
}

// Needs neither shop data nor a menu, so it can still be built when reading those is what failed.
QString NaoFoiPossivelAtender()
{
    return kDesculpe + QStringLiteral(" Desculpe, não consegui atender a sua mensagem agora. ") +
           kChorando +
           QStringLiteral(" \\n\\nTente de novo mais tarde ou fale com a gente no balcão da loja.");
}

QString EmBreve(const QString &menu)
{
    return kInformando +
           QStringLiteral(" Esta opção ainda não está disponível, mas chega *em breve*! \\n\\n") +
           menu;
}

namespace {

// Shared form of a balance, bold included: points "120" and reais "R$ 6,00" give "*120 pontos (R$
// 6,00)*". Callers must not add asterisks around it. Inside the body the parameter hides the
// function of the same name.
QString saldo(const Saldo &saldo)
{
    return QStringLiteral("*") + saldo.pontos + QStringLiteral(" pontos (") + saldo.reais +
           QStringLiteral(")*");
}

// Starts with two line breaks and ends with none, so it is meant as the last piece of a message
// and needs no spacing before it.
const QString kVoltar = QStringLiteral("\\n\\nPara retornar ao menu inicial digite *VOLTAR*");

} // namespace

QString LancamentosPeloCaixa(const QString &menu)
{
    return kInformando +
           QStringLiteral(" Os lançamentos e resgates de pontos são feitos *pelo caixa* da loja; "
                          "por aqui eles não estão ligados. \\n\\n") +
           menu;
}

QString SolicitaSenhaLancamentos()
{
    return kAtendente +
           QStringLiteral(" Para lançar ou utilizar pontos, digite a *senha de lançamentos*.") +
           kVoltar;
}

// The number replaces %1 in the literal alone, before the pieces are joined. The "(s)" lets the
// same sentence serve for one attempt or several.
QString SenhaIncorreta(int tentativasRestantes)
{
    return kDesculpe +
           QStringLiteral(" Senha incorreta. Você tem mais *%1* tentativa(s).")
               .arg(tentativasRestantes) +
           kVoltar;
}

// The count of three is part of the wording and must match the limit the caller applies. The text
// also says that the shop was told and the conversation closed, both of which the caller has to
// do.
QString SenhaBloqueada()
{
    return kDesculpe + QStringLiteral(" Senha incorreta três vezes: o atendimento foi "
                                      "*encerrado* e a loja foi avisada.");
}

QString SolicitaTelefoneLancamento()
{
    return kAtendente + QStringLiteral(" Digite o número do celular do cliente.") + kVoltar;
}

// When a number belongs to several customers, the points could land on the wrong one, so the
// booking is sent to the till instead of asking which customer is meant.
QString ClienteRepetidoNaLinha(const QString &foneDigitado, const QString &menu)
{
    return kDesculpe + QStringLiteral(" O fone ") + foneDigitado +
           QStringLiteral(" é de mais de um cliente no cadastro. Por segurança, *lance pelo "
                          "caixa*. \\n\\n") +
           menu;
}

QString LinhaDoProprioLojista(const QString &menu)
{
    return kDesculpe +
           QStringLiteral(" Este é o número de quem está lançando: o lançamento para o próprio "
                          "número deve ser feito *pelo caixa*. \\n\\n") +
           menu;
}

// Asks for the purchase in reais, not points, and shows the balance first so the shopkeeper can
// check that this is the right customer.
QString SolicitaValorCompra(const QString &cliente, const Saldo &atual)
{
    return kAtendente + QStringLiteral(" Cliente: *") + cliente + QStringLiteral("*\\nSaldo: ") +
           saldo(atual) +
           QStringLiteral("\\n\\nDigite o *valor da compra* em reais, como 120,50.") + kVoltar;
}

// The minimum is passed as a bare number, since the word "pontos" is added here. The amount asked
// for is in reais, although the minimum is in points.
QString SolicitaValorResgate(const QString &cliente, const Saldo &atual, const QString &minimo,
                             const QString &disponivelNaRede)
{
    QString texto = kAtendente + QStringLiteral(" Cliente: *") + cliente +
                    QStringLiteral("*\\nSaldo nesta loja: ") + saldo(atual) +
                    QStringLiteral("\\nMínimo para utilizar: *") + minimo +
                    QStringLiteral(" pontos*");
    // The customer may see a larger total that includes other shops of the network. This line
    // explains the difference, and an empty value leaves it out. No unit is added, so the value
    // must arrive complete.
    if (!disponivelNaRede.isEmpty())
        texto += QStringLiteral("\\nO cliente vê *") + disponivelNaRede +
                 QStringLiteral("* somando as outras lojas da rede, mas aqui só pode utilizar "
                                "o saldo desta loja.");
    return texto +
           QStringLiteral("\\n\\nDigite quantos *reais* o cliente vai utilizar, como "
                          "10,00.") +
           kVoltar;
}

QString SemSaldoParaResgate(const QString &cliente, const Saldo &atual, const QString &minimo,
                            const QString &menu)
{
    return kDesculpe + QStringLiteral(" O cliente *") + cliente + QStringLiteral("* tem ") +
           saldo(atual) + QStringLiteral(" nesta loja e ainda não pode utilizar: o mínimo é de *") +
           minimo + QStringLiteral(" pontos*. \\n\\n") + menu;
}

// The two examples are a promise about input: whatever reads the amount must accept "120" as well
// as "1.200,50", with a point for thousands and a comma for cents.
QString ValorNaoEntendido()
{
    return kDesculpe +
           QStringLiteral(" Não entendi o valor. Digite em reais, como *120* ou *1.200,50*.") +
           kVoltar;
}

// The limit is shown without an added unit, so it must arrive as formatted money. This text waits
// for the administrator's password; AcimaDoLimiteSemAdministrador is for a shop that has none, and
// goes back to the menu.
QString AcimaDoLimite(const QString &limite)
{
    return kAtendente + QStringLiteral(" Este lançamento passa do limite de *") + limite +
           QStringLiteral("*. Digite a *senha do administrador* para continuar.") + kVoltar;
}

QString AcimaDoLimiteSemAdministrador(const QString &menu)
{
    return kDesculpe +
           QStringLiteral(" Este lançamento passa do limite e a loja não tem senha de "
                          "administrador: *lance pelo caixa*. Nada foi lançado. \\n\\n") +
           menu;
}

// The balance shown is the one that would result, worked out by the caller beforehand. Nothing may
// be booked until the answer SIM arrives.
QString ConfirmaCompra(const QString &cliente, const QString &valor, const Saldo &depois)
{
    return kAtendente + QStringLiteral(" Lançar a compra de *") + valor +
           QStringLiteral("* para *") + cliente + QStringLiteral("*?\\nSaldo depois: ") +
           saldo(depois) +
           QStringLiteral("\\n\\nDigite *SIM* para confirmar ou *NÃO* para "
                          "cancelar.");
}

QString ConfirmaResgate(const QString &cliente, const QString &valor, const Saldo &depois)
{
    return kAtendente + QStringLiteral(" Utilizar *") + valor + QStringLiteral("* de *") + cliente +
           QStringLiteral("*?\\nSaldo depois: ") + saldo(depois) +
           QStringLiteral("\\n\\nDigite *SIM* para confirmar ou *NÃO* para cancelar.");
}

QString RespondaSimOuNao()
{
    return kDesculpe + QStringLiteral(" Digite *SIM* para confirmar ou *NÃO* para cancelar.");
}

// The notice is appended straight after the receipt number, so it must bring its own leading line
// break, as ClienteAvisado and ClienteNaoAvisado do. An empty notice leaves no gap.
QString CompraLancada(const QString &cliente, const QString &recibo, const Saldo &atual,
                      const QString &aviso, const QString &menu)
{
    return kAtendente + QStringLiteral(" Compra lançada para *") + cliente + QStringLiteral("*! ") +
           kSorriso + QStringLiteral("\\nNovo saldo: ") + saldo(atual) +
           QStringLiteral("\\nRecibo: *") + recibo + QStringLiteral("*") + aviso +
           QStringLiteral("\\n\\n") + menu;
}

QString ResgateLancado(const QString &cliente, const QString &recibo, const Saldo &atual,
                       const QString &aviso, const QString &menu)
{
    return kAtendente + QStringLiteral(" Pontos utilizados por *") + cliente +
           QStringLiteral("*! ") + kSorriso + QStringLiteral("\\nNovo saldo: ") + saldo(atual) +
           QStringLiteral("\\nRecibo: *") + recibo + QStringLiteral("*") + aviso +
           QStringLiteral("\\n\\n") + menu;
}

QString ClienteAvisado()
{
    return QStringLiteral("\\nO cliente recebeu o recibo pelo WhatsApp.");
}

// Names one particular reason, the 24 hours without a message from the customer, so it does not
// suit a notice that failed for another cause.
QString ClienteNaoAvisado()
{
    return QStringLiteral("\\nO cliente *não foi avisado* pelo WhatsApp: ele não escreveu para "
                          "a loja nas últimas 24 horas.");
}

// Goes to the customer, not the shopkeeper, and so names the shop and has no menu. The amount must
// arrive formatted, while the points are a bare number: "R$ 120,00" and "120" read "Sua compra de
// *R$ 120,00* rendeu *120 pontos*".
QString ReciboCompra(const QString &nome, const Loja &loja, const QString &valor,
                     const QString &pontos, const QString &recibo, const Saldo &atual)
{
    return kAtendente + QStringLiteral(" Olá *") + nome + QStringLiteral("*! Sua compra de *") +
           valor + QStringLiteral("* rendeu *") + pontos +
           QStringLiteral(" pontos* no *Programa de Fidelidade da ") + loja.fantasia +
           QStringLiteral(" *. ") + kSorriso + QStringLiteral("\\nSaldo nesta loja: ") +
           saldo(atual) + QStringLiteral("\\nRecibo: *") + recibo + QStringLiteral("*");
}

QString ReciboResgate(const QString &nome, const Loja &loja, const QString &valor,
                      const QString &pontos, const QString &recibo, const Saldo &atual)
{
    return kAtendente + QStringLiteral(" Olá *") + nome + QStringLiteral("*! Você utilizou *") +
           valor + QStringLiteral("* (") + pontos +
           QStringLiteral(" pontos) no *Programa de Fidelidade da ") + loja.fantasia +
           QStringLiteral(" *. ") + kSorriso + QStringLiteral("\\nSaldo nesta loja: ") +
           saldo(atual) + QStringLiteral("\\nRecibo: *") + recibo + QStringLiteral("*");
}

// Covers a redemption larger than the balance, whereas AbaixoDoMinimo covers a balance that has
// not reached the minimum. Both state that nothing was booked.
QString SaldoInsuficiente(const Saldo &atual, const QString &menu)
{
    return kDesculpe + QStringLiteral(" *Saldo insuficiente*: o cliente tem ") + saldo(atual) +
           QStringLiteral(" nesta loja. Nada foi lançado. \\n\\n") + menu;
}

QString AbaixoDoMinimo(const QString &minimo, const QString &menu)
{
    return kDesculpe + QStringLiteral(" O cliente ainda não chegou ao mínimo de *") + minimo +
           QStringLiteral(" pontos* para utilizar. Nada foi lançado. \\n\\n") + menu;
}

// Use this only when it is certain that nothing was written, because it invites the shopkeeper to
// try again. If the outcome is unknown, LancamentoIncerto is the right text.
QString NadaFoiLancado(const QString &menu)
{
    return kDesculpe + QStringLiteral(" Não foi possível lançar agora: *nada foi lançado*. ") +
           kChorando + QStringLiteral(" \\n\\nTente de novo mais tarde ou lance pelo caixa.") +
           QStringLiteral("\\n\\n") + menu;
}

// For a connection lost during confirmation, when the booking may or may not exist. Saying that it
// failed could lead to the same purchase being booked twice, so the shopkeeper is told to look at
// the balance first.
QString LancamentoIncerto(const QString &menu)
{
    return kDesculpe +
           QStringLiteral(" A conexão com o sistema caiu na confirmação e não sei se o "
                          "lançamento foi gravado. *Consulte o saldo do cliente* antes de lançar "
                          "de novo. \\n\\n") +
           menu;
}

QString SaldoLoja(const SaldoDaLoja &loja, const QString &menu)
{
    QString texto = kAtendente + QStringLiteral(" *Saldo da loja* (lido em ") + loja.lidoEm +
                    QStringLiteral(")\\n\\nClientes no programa: *") + loja.clientes +
                    QStringLiteral("*\\nClientes com pontos: *") + loja.clientesComPontos +
                    QStringLiteral("*\\nPontos a utilizar: ") + saldo(loja.pontos) +
                    QStringLiteral("\\n\\n*Hoje*");
    // The count of conversations decides for both lines: when it is empty, new registrations are
    // left out too, even if that number is known. The purchases and redemptions below still
    // appear, so the "Hoje" heading is never left without content.
    if (!loja.interacoesHoje.isEmpty())
        texto += QStringLiteral("\\nAtendimentos: *") + loja.interacoesHoje +
                 QStringLiteral("*\\nNovos cadastros: *") + loja.novosHoje + QStringLiteral("*");
    return texto + QStringLiteral("\\nCompras lançadas pelo WhatsApp: *") + loja.compras +
           QStringLiteral("* (") + loja.valorCompras +
           QStringLiteral(")\\nResgates pelo WhatsApp: *") + loja.resgates + QStringLiteral("* (") +
           loja.valorResgates + QStringLiteral(")\\n\\n") + menu;
}

// A holding answer while the figures are being read. The 4 is written out and must follow the
// position of the shop balance in the shopkeeper's menu.
QString SaldoLojaEmLeitura(const QString &menu)
{
    return kInformando +
           QStringLiteral(" Estou lendo os números da loja no sistema; isso leva alguns "
                          "instantes. Escolha *4* de novo daqui a pouco. \\n\\n") +
           menu;
}

QString SaldoLojaIndisponivel(const QString &menu)
{
    return kDesculpe + QStringLiteral(" Não consegui ler os números da loja no sistema agora. ") +
           kChorando + QStringLiteral(" \\n\\nTente de novo mais tarde. \\n\\n") + menu;
}

// Lists the entries in the order given and does not filter them: the number of days appears in the
// heading alone, so the caller must pass entries of that same period.
QString Extrato(const QString &nome, int dias, const QList<LinhaExtrato> &linhas,
                const Saldo &atual, const QString &menu)
{
    QString texto = kAtendente + QStringLiteral(" *Extrato* de *") + nome +
                    QStringLiteral("* nos últimos %1 dias:\\n").arg(dias);
    // The sign comes from the kind of entry, so the points must arrive without one. A purchase of
    // "R$ 50,00" with "50" points ends in "Compra de R$ 50,00: *+50 pontos*", and a redemption of
    // the same size in "*-50 pontos*".
    for (const LinhaExtrato &linha : linhas)
        texto +=
            QStringLiteral("\\n") + linha.quando +
            (linha.compra ? QStringLiteral(" - Compra de ") : QStringLiteral(" - Resgate de ")) +
            linha.valor + QStringLiteral(": *") +
            (linha.compra ? QStringLiteral("+") : QStringLiteral("-")) + linha.pontos +
            QStringLiteral(" pontos*");
    if (linhas.isEmpty())
        texto += QStringLiteral("\\nNenhum lançamento pelo WhatsApp neste período.");
    // The balance need not equal the sum of the lines, because purchases booked at the till may be
    // missing from them; the note after it says so.
    return texto + QStringLiteral("\\n\\nSaldo nesta loja: ") + saldo(atual) +
           QStringLiteral("\\n\\nCompras lançadas no caixa podem não aparecer neste extrato. "
                          "\\n\\n") +
           menu + QStringLiteral("\\n\\n");
}

namespace {

const QString kCadeado = QString::fromUcs4(U"\U0001F512");

// A newcomer, who has no menu yet, gets the text alone.
QString menuAoFim(const QString &menu)
{
    // The spacing belongs to the menu, so an empty one adds nothing and the message does not end
    // in blank lines.
    return menu.isEmpty() ? QString() : QStringLiteral("\\n\\n") + menu + QStringLiteral("\\n\\n");
}

} // namespace

// Opting out of offers leaves the points alone, and the text says so. The phrase QUERO PROMOÇÕES
// is also given in OfertasRecusadas, so a change to this command has to reach both.
QString OfertasCanceladas()
{
    return kInformando +
           QStringLiteral(" Pronto! Você *não vai mais receber ofertas* da loja por aqui. \\n\\n") +
           QStringLiteral("Os seus pontos continuam guardados e você pode consultá-los quando "
                          "quiser. Se mudar de ideia, é só escrever *QUERO PROMOÇÕES*.") +
           kVoltar;
}

// The limit of one offer per week is promised here and again in OfertasAceitas. Keep the two alike
// and in line with how often offers are really sent.
QString PerguntaOfertas()
{
    return kAtendente + QStringLiteral(" Quer receber ofertas da loja por aqui? No máximo 1 por "
                                       "semana. Responda *SIM* ou *NÃO*");
}

QString OfertasAceitas(const QString &menu)
{
    return kAtendente +
           QStringLiteral(" Combinado! Você vai receber as *ofertas* da loja por aqui, no máximo 1 "
                          "por semana. Para parar, é só escrever *SAIR*.") +
           menuAoFim(menu);
}

QString OfertasRecusadas(const QString &menu)
{
    return kAtendente +
           QStringLiteral(" Tudo bem, você *não vai receber ofertas* por aqui. Se mudar de ideia, "
                          "é só escrever *QUERO PROMOÇÕES*.") +
           menuAoFim(menu);
}

namespace {

// States what the data is used for. A new use of customer data makes this sentence untrue until it
// is extended.
QString usoDosDados()
{
    return QStringLiteral("Estes dados servem só para o programa de fidelidade: reconhecer você "
                          "pelo número do telefone, guardar os seus pontos e, se você quiser, "
                          "mandar ofertas por aqui. \\n\\n");
}

QString simOuNao(bool sim)
{
    return sim ? QStringLiteral("sim") : QStringLiteral("não");
}

} // namespace

// Shows the stored data and then a short menu of its own, where 1 corrects the name and 2 deletes
// the data. These digits mean other things in the main menu, so the dialogue has to remember which
// message it sent last.
QString MeusDados(const Loja &loja, const DadosDoCliente &dados)
{
    QString texto = kCadeado + QStringLiteral(" *Seus dados no Programa de Fidelidade da ") +
                    loja.fantasia + QStringLiteral(" * \\n\\n") + QStringLiteral("Nome: *") +
                    dados.nome + QStringLiteral("*\\nTelefone: ") + dados.telefone;
    // Only this field is optional: the name, telephone and points are printed even when empty.
    if (!dados.clienteDesde.isEmpty())
        texto += QStringLiteral("\\nCliente desde: ") + dados.clienteDesde;
    return texto + QStringLiteral("\\nPontos: ") + dados.pontos +
           QStringLiteral("\\nOfertas por aqui: ") + simOuNao(dados.ofertas) +
           QStringLiteral("\\n\\n") + usoDosDados() + keycap(1) +
           QStringLiteral(" Corrigir meu nome \\n") + keycap(2) +
           QStringLiteral(" Apagar meus dados \\n") + kVoltar;
}

// Without a registration there is no name to correct or delete, so the two numbered options are
// left out and just the choice about offers is shown.
QString MeusDadosSemCadastro(const Loja &loja, bool ofertas)
{
    return kCadeado +
           QStringLiteral(" Não há cadastro deste número no *Programa de Fidelidade da ") +
           loja.fantasia +
           QStringLiteral(" *. \\n\\nDe você guardamos só a sua escolha sobre receber ofertas "
                          "por aqui: ") +
           simOuNao(ofertas) + QStringLiteral(".") + kVoltar;
}

QString SolicitaNomeCorreto()
{
    return kAtendente +
           QStringLiteral(" Digite o seu *nome completo* como deve ficar no cadastro.") + kVoltar;
}

// Confirms a request, not a finished change: the shop still has to correct the name. Repeating the
// new name lets the customer notice a typing mistake, and the protocol number identifies the
// request.
QString CorrecaoDoNomeRegistrada(const QString &nome, const QString &protocolo, const QString &menu)
{
    return kAtendente + QStringLiteral(" Anotado! A loja vai corrigir o seu nome para *") + nome +
           QStringLiteral("*. \\nProtocolo: *") + protocolo + QStringLiteral("*") + menuAoFim(menu);
}

// Asks for the word APAGAR instead of SIM, so a yes meant for another question cannot confirm the
// loss of the points. DigiteApagar repeats the request without the warning.
QString AvisoApagarDados()
{
    return kInformando +
           QStringLiteral(" Atenção: com os seus dados apagados, *os seus pontos serão perdidos* "
                          "e você deixa o programa de fidelidade. \\n\\n") +
           QStringLiteral("Para confirmar, digite *APAGAR*.") + kVoltar;
}

QString DigiteApagar()
{
    return kInformando +
           QStringLiteral(" Para confirmar o pedido para apagar os seus dados, digite *APAGAR*.") +
           kVoltar;
}

// Says that offers stop from now on, although the deletion itself may take until the deadline. The
// caller therefore has to switch offers off when it records the request.
QString PedidoApagarRegistrado(const QString &protocolo, const QString &prazo)
{
    return kInformando +
           QStringLiteral(
               " O seu pedido para apagar os seus dados foi registrado. \\nProtocolo: *") +
           protocolo + QStringLiteral("* \\nA loja vai atender o pedido até *") + prazo +
           QStringLiteral("*. \\n\\nA partir de agora você não recebe mais ofertas por aqui.");
}

// Announces that the bot goes quiet in this chat, so the word VOLTAR is the customer's way back to
// it and must still be recognised during the silence. Empty opening hours drop their sentence.
QString AtendimentoHumano(const QString &horario)
{
    QString texto = kAtendente + QStringLiteral(" Certo! Uma pessoa da nossa equipe vai falar com "
                                                "você por aqui. \\n\\n");
    if (!horario.isEmpty())
        texto += QStringLiteral("Nosso horário de atendimento: *") + horario +
                 QStringLiteral("*. \\n\\n");
    return texto + QStringLiteral("Enquanto isso eu fico em silêncio nesta conversa. Para voltar a "
                                  "falar comigo, digite *VOLTAR*.");
}

// Asks for the company's name and its business in a single message, so the next message is
// expected to hold the whole answer; ParceiroRegistrado then confirms it.
QString PerguntaParceiro()
{
    return kAtendente +
           QStringLiteral(" Que bom que você quer ser nosso parceiro! \\n\\nConte em uma "
                          "mensagem o *nome da sua empresa* e *o que ela faz*.") +
           kVoltar;
}

QString ParceiroRegistrado(const QString &menu)
{
    return kAtendente +
           QStringLiteral(" Obrigada! A loja recebeu a sua mensagem e vai responder por aqui "
                          "mesmo, pelo chat.") +
           menuAoFim(menu);
}

} // namespace Mensagens
