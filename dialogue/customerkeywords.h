#pragma once

#include <QString>

// What a customer asks for in words, whatever step the conversation is at. A choice about offers
// is read only from a whole message (a keyword inside a sentence, "vou parar aí amanhã", is no
// choice); requests for her data or for a person also from a sentence that names them. Accents,
// case, blanks and final punctuation do not count.
namespace CustomerKeywords {

enum class Pedido {
    Nenhum,
    SemOfertas,
    QueroOfertas,
    MeusDados,
    Atendente,
};

// The message as the keywords are compared: no accents, upper case, inner blanks collapsed, no
// blanks or punctuation at the end.
QString normalizado(const QString &texto);

Pedido pedido(const QString &texto);

// The one-word answers the dialogue asks for.
bool ehSim(const QString &texto);
bool ehNao(const QString &texto);
bool ehApagar(const QString &texto);
bool ehVoltar(const QString &texto);

// Every keyword that is compared with a whole message, as normalizado gives them.
QStringList palavrasInteiras();

} // namespace CustomerKeywords
