#pragma once

#include <QList>
#include <QString>

// The texts the bot sends to chat partners, composed exactly as the shop's customers know
// them. Where a line break is meant they hold the two characters backslash and n, which the
// chat channel turns into a line break; asterisks mark bold text. Inserted values are never
// interpreted.
namespace Mensagens {

// The shop's values that the texts quote, from its parameter row.
struct Loja
{
    QString fantasia;
    QString fone;
    QString creditoMinimo;
    QString creditoCoeficiente;
};

// The customer menu (five entries) or, for shop staff, the staff menu (seven entries).
QString Menu(bool paraLojista);

QString SaudacaoConhecido(const QString &nome, const Loja &loja, const QString &menu);
QString SaudacaoNovo(const Loja &loja);

// The points answers; each ends with the menu and two line breaks.
QString PontosCliente(const QString &nome, const QString &saldo, const QString &menu);
QString PontosDoCliente(const QString &cliente, const QString &saldo, const QString &menu);
QString SemPontosCliente(const QString &nome, const QString &menu);
QString SemPontosDoCliente(const QString &cliente, const QString &menu);

QString ComoFunciona(const Loja &loja, const QString &menu);
// The referral: `link` opens a chat with the shop carrying the customer's code (empty when the
// shop's own number is not known yet: then the code to type); `pontos` the points promised, none
// when empty.
struct Indicacao
{
    QString link;
    QString codigo;
    QString pontos;
};
QString IndiqueUmAmigo(const Indicacao &indicacao, const QString &menu);
// The text a friend's first message carries, which names the referrer's code.
QString TextoDaIndicacao(const QString &codigo);
QString SolicitaTelefone();
QString ClienteNaoEncontrado(const QString &foneDigitado, const QString &menu);
QString OpcaoInvalida();
QString TempoEsgotado(const QString &nome);
QString CadastroRealizado();
// For a newcomer whose number the shop's system cannot store: nothing was registered.
QString CadastroImpossivel(const Loja &loja);
// For a newcomer whose registration the shop's system refuses: nothing was registered.
QString CadastroRecusado(const Loja &loja);
// What a partner told one of the two above hears at every later message of the conversation.
QString LembreteCadastroImpossivel(const Loja &loja);
// For a partner whose telephone number could not be read: the programme goes by it.
QString TelefoneNaoIdentificado(const Loja &loja);
// A message the bot could not handle and has given up on; it needs nothing of the ERP, which
// may be what failed.
QString NaoFoiPossivelAtender();

// An entry of the menu that is not there yet, then the menu.
QString EmBreve(const QString &menu);

// The staff's money operations. Figures are given in points and in reais.
struct Saldo
{
    QString pontos; // "1.200"
    QString reais;  // "R$ 60,00"
};
// Credits and redemptions are not switched on here: they are made at the till.
QString LancamentosPeloCaixa(const QString &menu);
QString SolicitaSenhaLancamentos();
QString SenhaIncorreta(int tentativasRestantes);
QString SenhaBloqueada();
QString SolicitaTelefoneLancamento();
QString ClienteRepetidoNaLinha(const QString &foneDigitado, const QString &menu);
QString LinhaDoProprioLojista(const QString &menu);
QString SolicitaValorCompra(const QString &cliente, const Saldo &saldo);
QString SolicitaValorResgate(const QString &cliente, const Saldo &saldo, const QString &minimo,
                             const QString &disponivelNaRede);
QString SemSaldoParaResgate(const QString &cliente, const Saldo &saldo, const QString &minimo,
                            const QString &menu);
QString ValorNaoEntendido();
QString AcimaDoLimite(const QString &limite);
QString AcimaDoLimiteSemAdministrador(const QString &menu);
QString ConfirmaCompra(const QString &cliente, const QString &valor, const Saldo &depois);
QString ConfirmaResgate(const QString &cliente, const QString &valor, const Saldo &depois);
QString RespondaSimOuNao();
// `aviso` says whether the customer got her receipt in her chat (ClienteAvisado,
// ClienteNaoAvisado); empty says nothing of it.
QString CompraLancada(const QString &cliente, const QString &recibo, const Saldo &saldo,
                      const QString &aviso, const QString &menu);
QString ResgateLancado(const QString &cliente, const QString &recibo, const Saldo &saldo,
                       const QString &aviso, const QString &menu);
QString ClienteAvisado();
// She did not write to the shop in the last 24 hours: the chat service does not let the shop
// write first.
QString ClienteNaoAvisado();
// The customer's receipt in her own chat, after staff credited or redeemed.
QString ReciboCompra(const QString &nome, const Loja &loja, const QString &valor,
                     const QString &pontos, const QString &recibo, const Saldo &saldo);
QString ReciboResgate(const QString &nome, const Loja &loja, const QString &valor,
                      const QString &pontos, const QString &recibo, const Saldo &saldo);
QString SaldoInsuficiente(const Saldo &saldo, const QString &menu);
QString AbaixoDoMinimo(const QString &minimo, const QString &menu);
QString NadaFoiLancado(const QString &menu);
QString LancamentoIncerto(const QString &menu);

// The shop's balance for staff: aggregates only, no customer's name or phone.
struct SaldoDaLoja
{
    QString lidoEm; // "04/01 14:05"
    QString clientes;
    QString clientesComPontos;
    Saldo pontos;
    // Today's figures of this program; empty when it keeps none.
    QString interacoesHoje;
    QString novosHoje;
    QString compras;
    QString valorCompras;
    QString resgates;
    QString valorResgates;
};
QString SaldoLoja(const SaldoDaLoja &saldo, const QString &menu);
// Before the first reading of the shop's figures came in, or when it failed.
QString SaldoLojaEmLeitura(const QString &menu);
QString SaldoLojaIndisponivel(const QString &menu);

// One operation of the customer's statement.
struct LinhaExtrato
{
    QString quando; // "02/01 14:05"
    bool compra = true;
    QString valor;  // "R$ 120,50"
    QString pontos; // "120,5"
};
// The customer's own statement: this shop's operations made through the chat in the last
// `dias` days, her balance here, and that purchases credited at the till may be missing.
QString Extrato(const QString &nome, int dias, const QList<LinhaExtrato> &linhas,
                const Saldo &saldo, const QString &menu);

// The customer's choice about offers. Opting out needs nothing else; opting in needs a typed
// "SIM" to the question, which is kept as the proof of what she was shown.
QString OfertasCanceladas();
QString PerguntaOfertas();
QString OfertasAceitas(const QString &menu);
QString OfertasRecusadas(const QString &menu);

// What the programme holds of the customer, at once and in short.
struct DadosDoCliente
{
    QString nome;
    QString telefone;
    // Empty when the ERP does not tell.
    QString clienteDesde;
    QString pontos;
    bool ofertas = false;
};
QString MeusDados(const Loja &loja, const DadosDoCliente &dados);
// For a partner the ERP holds nothing of on this number.
QString MeusDadosSemCadastro(const Loja &loja, bool ofertas);
QString SolicitaNomeCorreto();
QString CorrecaoDoNomeRegistrada(const QString &nome, const QString &protocolo,
                                 const QString &menu);
QString AvisoApagarDados();
QString DigiteApagar();
QString PedidoApagarRegistrado(const QString &protocolo, const QString &prazo);

// A person of the shop was asked for; `horario` the shop's hours, empty when unknown.
QString AtendimentoHumano(const QString &horario);

QString PerguntaParceiro();
QString ParceiroRegistrado(const QString &menu);

} // namespace Mensagens
