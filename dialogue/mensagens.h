#pragma once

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
QString IndiqueUmAmigo(const Loja &loja, const QString &menu);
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

} // namespace Mensagens
