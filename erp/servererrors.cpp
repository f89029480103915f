#include "erp/servererrors.h"

#include <QStringList>

#include <vector>

namespace ServerErrors {
namespace {

struct Kind
{
    QStringList codes;
    Refusal refusal;
};

const std::vector<Kind> &kinds()
{
    static const std::vector<Kind> known = {
        {{QStringLiteral("1644")},
         {QStringLiteral("um gatilho (trigger) do ERP recusou a linha"),
          QStringLiteral("revise o gatilho da tabela cliente para que aceite o cadastro")}},
        {{QStringLiteral("4025"), QStringLiteral("3819"), QStringLiteral("1369"),
          QStringLiteral("1451"), QStringLiteral("1452")},
         {QStringLiteral("uma regra (CHECK ou chave estrangeira) da tabela cliente recusou a "
                         "linha"),
          QStringLiteral("revise as regras da tabela cliente para que aceitem o cadastro")}},
        {{QStringLiteral("1364"), QStringLiteral("1048")},
         {QStringLiteral("uma coluna da tabela cliente exige um valor que o programa não conhece"),
          QStringLiteral("dê um valor padrão (DEFAULT) a essa coluna ou permita NULL nela")}},
        {{QStringLiteral("1062"), QStringLiteral("1586")},
         {QStringLiteral("um índice único da tabela cliente já tem esse valor em outra linha"),
          QStringLiteral("o telefone já está em outro cadastro: corrija esse cadastro no ERP ou "
                         "tire o índice único")}},
        {{QStringLiteral("1665"), QStringLiteral("1662"), QStringLiteral("1663"),
          QStringLiteral("1664"), QStringLiteral("1666"), QStringLiteral("1667")},
         {QStringLiteral("o log binário do servidor recusou a gravação"),
          QStringLiteral("use binlog_format=MIXED ou ROW no servidor")}},
        {{QStringLiteral("1142"), QStringLiteral("1143"), QStringLiteral("1044"),
          QStringLiteral("1227"), QStringLiteral("1370")},
         {QStringLiteral("o usuário do ERP não tem o direito de gravar"),
          QStringLiteral("dê ao usuário do ERP os direitos listados em docs/reference.md")}},
        {{QStringLiteral("1054"), QStringLiteral("1146"), QStringLiteral("1406"),
          QStringLiteral("1264"), QStringLiteral("1366"), QStringLiteral("1292"),
          QStringLiteral("1265"), QStringLiteral("1442")},
         {QStringLiteral("a tabela cliente do ERP não tem a forma que o programa grava"),
          QStringLiteral("confira as colunas da tabela cliente (telefones e nomes como texto)")}},
        {{QStringLiteral("1290"), QStringLiteral("1036"), QStringLiteral("1792")},
         {QStringLiteral("o servidor do ERP só aceita leituras"),
          QStringLiteral("aponte o programa para o servidor que grava (não uma réplica)")}},
    };
    return known;
}

} // namespace

std::optional<Refusal> permanentRefusal(const QString &code)
{
    for (const Kind &kind : kinds()) {
        if (kind.codes.contains(code))
            return kind.refusal;
    }
    return std::nullopt;
}

} // namespace ServerErrors
