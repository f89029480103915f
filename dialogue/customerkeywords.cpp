/*
 * Turns a chat message into one of a few requests by comparing a normalised copy of it with fixed
 * word lists. normalizado strips accents, case, spare blanks and final punctuation, and both
 * pedido and the one-word answer tests go through it, so the lists must hold their text in that
 * same form. Nothing is kept between calls.
 */
#include "dialogue/customerkeywords.h"

#include <QRegularExpression>
#include <QStringList>

namespace CustomerKeywords {
namespace {

const QStringList kSemOfertas = {
    QStringLiteral("SAIR"),
    QStringLiteral("PARAR"),
    QStringLiteral("STOP"),
    QStringLiteral("CANCELAR"),
    QStringLiteral("DESCADASTRAR"),
    QStringLiteral("NAO QUERO PROMOCOES"),
    QStringLiteral("NAO QUERO RECEBER PROMOCOES"),
};
const QStringList kQueroOfertas = {QStringLiteral("QUERO PROMOCOES"),
                                   QStringLiteral("QUERO RECEBER PROMOCOES")};
const QStringList kMeusDados = {QStringLiteral("MEUS DADOS")};
const QStringList kAtendente = {QStringLiteral("ATENDENTE"), QStringLiteral("HUMANO"),
                                QStringLiteral("FALAR COM ALGUEM")};

bool ehPontuacaoFinal(QChar c)
{
    return c.isSpace() || c.isPunct();
}

QStringList palavras(const QString &normal)
{
    static const QRegularExpression separador(QStringLiteral("[^A-Z0-9]+"));
    return normal.split(separador, Qt::SkipEmptyParts);
}

bool temPalavraComecadaPor(const QStringList &palavras, const QStringList &inicios)
{
    for (const QString &palavra : palavras) {
        for (const QString &inicio : inicios) {
            if (palavra.startsWith(inicio))
                return true;
        }
    }
    return false;
}

// "apague meus dados", "quero excluir os meus dados", "LGPD".
bool pedeOsDados(const QString &normal)
{
    const QStringList lista = palavras(normal);
    if (lista.contains(QStringLiteral("LGPD")))
        return true;
    // Stems rather than words, matched at the start of a word: EXCLU covers EXCLUIR and EXCLUA.
    // DADOS must be present too, so "remover meu nome" is no match.
    static const QStringList apagar = {QStringLiteral("APAG"), QStringLiteral("EXCLU"),
                                       QStringLiteral("REMOV")};
    return lista.contains(QStringLiteral("DADOS")) && temPalavraComecadaPor(lista, apagar);
}

} // namespace

QString normalizado(const QString &texto)
{
    QString semAcentos;
    // Compatibility decomposition splits a letter from its accent, so "ã" becomes "a" and a
    // separate mark, and the loop then drops the mark.
    const QString decomposto = texto.normalized(QString::NormalizationForm_KD);
    semAcentos.reserve(decomposto.size());
    for (const QChar c : decomposto) {
        if (c.category() != QChar::Mark_NonSpacing)
            semAcentos.append(c);
    }
    QString normal = semAcentos.toUpper().simplified();
    // Blanks count here too, because removing a mark can expose one: "SAIR !" loses the mark, then
    // the blank, and ends as "SAIR". A message of punctuation alone ends up empty and equals no
    // keyword.
    while (!normal.isEmpty() && ehPontuacaoFinal(normal.back()))
        normal.chop(1);
    return normal;
}

Pedido pedido(const QString &texto)
{
    const QString normal = normalizado(texto);
    if (kSemOfertas.contains(normal))
        return Pedido::SemOfertas;
    if (kQueroOfertas.contains(normal))
        return Pedido::QueroOfertas;
    if (kMeusDados.contains(normal) || pedeOsDados(normal))
        return Pedido::MeusDados;
    // ATENDENTE is searched for as a substring, so "ATENDENTES" matches as well, while HUMANO has
    // to be the whole message.
    if (kAtendente.contains(normal) || normal.contains(QStringLiteral("ATENDENTE")))
        return Pedido::Atendente;
    return Pedido::Nenhum;
}

bool ehSim(const QString &texto)
{
    return normalizado(texto) == QLatin1String("SIM");
}

bool ehNao(const QString &texto)
{
    return normalizado(texto) == QLatin1String("NAO");
}

bool ehApagar(const QString &texto)
{
    return normalizado(texto) == QLatin1String("APAGAR");
}

bool ehVoltar(const QString &texto)
{
    return normalizado(texto) == QLatin1String("VOLTAR");
}

QStringList palavrasInteiras()
{
    return kSemOfertas + kQueroOfertas + kMeusDados + kAtendente;
}

} // namespace CustomerKeywords
