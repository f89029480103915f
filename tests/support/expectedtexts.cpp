/*
 * Holds the chat texts that tests expect, as constants for the fixed replies and functions for
 * those with a name, a balance or a menu in them. The constants are built at program start in the
 * order they stand here, so the emoji and key() come before the menus and replies that use them.
 * For the same reason, initializers of globals in another source file cannot rely on them. Line
 * breaks stay as a backslash and an n until delivered() turns them into real ones.
 */
#include "tests/support/expectedtexts.h"

namespace Expected {
namespace {

// Appends a variation selector and the enclosing keycap, which together draw the digit as a key
// button. The keycap encloses a single character, so n has to be one digit; the menus use 1 to 7.
QString key(int n)
{
    return QString::number(n) + QString::fromUcs4(U"\uFE0F\u20E3");
}

const QString kSmile = QString::fromUcs4(U"\U0001F604");
const QString kCry = QString::fromUcs4(U"\U0001F622");

} // namespace

// Four code points shown as one picture: woman, skin tone, zero-width joiner, briefcase. Without
// the joiner they would show as two pictures.
const QString kOffice = QString::fromUcs4(U"\U0001F469\U0001F3FC\u200D\U0001F4BC");

const QString kCustomerMenu = key(1) + QStringLiteral(" Consultar meus pontos \\n") + key(2) +
                              QStringLiteral(" Como funciona \\n") + key(3) +
                              QStringLiteral(" Indique para um amigo \\n") + key(4) +
                              QStringLiteral(" Não quero receber promoções \\n") + key(5) +
                              QStringLiteral(" Quero ser um parceiro \\n") +
                              QStringLiteral("\\n\\n Desenvolvido por VELTRONA");

const QString kStaffMenu = key(1) + QStringLiteral(" Consultar pontos do cliente \\n") + key(2) +
                           QStringLiteral(" Lançar pontos do cliente \\n") + key(3) +
                           QStringLiteral(" Utilizar pontos do cliente \\n") + key(4) +
                           QStringLiteral(" Conslutar saldo da loja \\n") + key(5) +
                           QStringLiteral(" (em breve) Publicidade de banners \\n") + key(6) +
                           QStringLiteral(" (em breve) Disparo de promoções \\n") + key(7) +
                           QStringLiteral(" (em breve) Importar cadastros \\n") +
                           QStringLiteral("\\n\\n Desenvolvido por VELTRONA");

const QString kNewcomerGreeting =
    kOffice + QStringLiteral(
                  "Olá ! \\nVocê está no *Programa de Fidelidade da Mercado Bom Preço *  \\n\\nMeu "
                  "nome é Iriana e vou te atender. \\nSeus dados servem só para o programa de "
                  "fidelidade; para vê-los ou apagá-los, digite *MEUS DADOS*. \\nIdentifiquei que "
                  "você é novo aqui. Seja bem vindo! Poderia dizer seu nome completo?");

const QString kOffersQuestion =
    kOffice + QStringLiteral(" Quer receber ofertas da loja por aqui? No máximo 1 por semana. "
                             "Responda *SIM* ou *NÃO*");

// The joiner binds the female sign to the frowning person; the last code point, U+2049, is a mark
// of its own after that picture. kCannotRegister and kRegistrationRefused open with the same
// picture but without the mark.
const QString kInvalid =
    QString::fromUcs4(U"\U0001F64D\U0001F3FC\u200D\u2640\u2049") +
    QStringLiteral(" Desculpe, sua resposta *não é válida*. Ainda estou aprendendo novos "
                   "vocabulários..rsrs\\n\\nTente novamente ou digite *voltar* para voltar ao "
                   "menu principal");

const QString kAskPhone =
    kOffice + QStringLiteral("Solicite o número do celular do cliente. \\n\\n\\n\\nPara "
                             "retornar ao menu inicial digite *VOLTAR*\\n\\n");

const QString kRegistered =
    kOffice + QStringLiteral("Seu cadastro foi realizado com sucesso! \\n\\n") +
    QString::fromUcs4(U"\u27A1") + QStringLiteral("Continue prestigiando nosso chatbot! \\n\\n");

const QString kUnidentified =
    kOffice +
    QStringLiteral("Olá! O *Programa de Fidelidade da Mercado Bom Preço * funciona pelo número do "
                   "seu telefone, mas não consegui ler o seu número por aqui. ") +
    QString::fromUcs4(U"\U0001F622") +
    QStringLiteral(" \\n\\nPor favor, fale com a gente no balcão da loja.");

const QString kCannotRegister =
    QString::fromUcs4(U"\U0001F64D\U0001F3FC\u200D\u2640") +
    QStringLiteral(" Desculpe, não consegui fazer o seu cadastro no *Programa de Fidelidade da "
                   "Mercado Bom Preço * por este número. ") +
    QString::fromUcs4(U"\U0001F622") +
    QStringLiteral(" \\n\\nPor favor, fale com a gente no balcão da loja.");

const QString kRegistrationRefused =
    QString::fromUcs4(U"\U0001F64D\U0001F3FC\u200D\u2640") +
    QStringLiteral(" Desculpe, o seu cadastro no *Programa de Fidelidade da Mercado Bom Preço * "
                   "não pode ser feito por aqui: o sistema da loja não aceitou. ") +
    QString::fromUcs4(U"\U0001F622") +
    QStringLiteral(" \\n\\nNada foi gravado. Por favor, fale com a gente no *balcão da loja*, "
                   "que a gente resolve para você.");

const QString kRegistrationReminder =
    QString::fromUcs4(U"\U0001F481\U0001F3FC\u200D\u2640") +
    QStringLiteral(" O seu cadastro no *Programa de Fidelidade da Mercado Bom Preço * não pode "
                   "ser feito por aqui. \\n\\nPor favor, fale com a gente no *balcão da loja*.");

// The menu is the caller's choice, and the text ends with it; points() and noPoints() fix the
// customer menu themselves and add two breaks after it.
QString greeting(const QString &name, const QString &menu)
{
    return kOffice + QStringLiteral("Olá *") + name +
           QStringLiteral(
               "*!\\nVocê está no *Programa de Fidelidade da Mercado Bom Preço *  \\nMeu nome é "
               "Iriana e vou te atender. \\n\\nPor favor *escolha* uma das opções abaixo:\\n\\n") +
           menu;
}

// The balance goes in as text, so its decimals and separators are up to the caller: "50" gives
// "você possui: 50!".
QString points(const QString &name, const QString &balance)
{
    return kOffice + QStringLiteral(" Olha ") + name + QStringLiteral(", você possui: ") + balance +
           QStringLiteral("! ") + kSmile + QStringLiteral(" \\n\\n") + kCustomerMenu +
           QStringLiteral("\\n\\n");
}

QString noPoints(const QString &name)
{
    return kOffice + QStringLiteral(" Pôxa ") + name +
           QStringLiteral(", infelizmente não encontrei nenhum ponto em seu cadastro.") + kCry +
           QStringLiteral(" \\n\\n") + kCustomerMenu + QStringLiteral("\\n\\n");
}

// The customer here is the person asked about, not the reader, which is why the text closes with
// the staff menu.
QString staffPoints(const QString &customer, const QString &balance)
{
    return kOffice + QStringLiteral(" Pontos do cliente: ") + customer + QStringLiteral(" : ") +
           balance + QStringLiteral("! ") + kSmile + QStringLiteral(" \\n\\n") + kStaffMenu +
           QStringLiteral("\\n\\n");
}

QString staffNoPoints(const QString &customer)
{
    return kOffice + QStringLiteral(" O cliente ") + customer +
           QStringLiteral(" infelizmente não possui pontos em seu cadastro.") + kCry +
           QStringLiteral(" \\n\\n") + kStaffMenu + QStringLiteral("\\n\\n");
}

// The figures are fixed in the text: one point for each real spent and 0,05 reais a point, so the
// minimum of 50 points is worth 2,50 reais. A change of one figure has to keep the others
// consistent.
QString howItWorks(const QString &menu)
{
    return kOffice +
           QStringLiteral(
               " Como funciona o *PROGRAMA DE FIDELIDADE* \\n\\nSempre que você comprar na "
               "Mercado Bom Preço você estará gerando créditos acumulativos.\\nCada Real gasto "
               "equivale a 1 ponto. O mínimo de pontos a serem acumulados para poder utilizar "
               "é de 50 pontos. \\nCada ponto equivale a 0,05 reais e você pode utilizar total "
               "ou parcial estes créditos na próxima compra. \\n\\n") +
           menu + QStringLiteral("\\n\\n");
}

QString referral(const QString &code, const QString &menu, const QString &ownNumber,
                 const QString &points)
{
    QString text = kOffice + QStringLiteral(" Como funciona a indicação no *PROGRAMA DE "
                                            "FIDELIDADE* \\n\\n");
    // An empty points leaves out the promised reward; "10" gives "*10 pontos*".
    text += points.isEmpty()
                ? QStringLiteral("Indique o nosso programa para os seus amigos! \\n")
                : QStringLiteral("Sempre que um amigo que você indicou fizer a primeira compra em "
                                 "nossa loja, você receberá *%1 pontos*. \\n")
                      .arg(points);
    // The link is put together with + and not with arg(), because arg() would take parts of the
    // percent-encoding for place markers: the lowest is the %3 of "%3A", which the code would
    // overwrite. Decoded, the query holds the same words as the branch without a number, so both
    // must change together. The code is appended as it is and has to consist of characters that a
    // link can carry unencoded.
    if (ownNumber.isEmpty())
        text += QStringLiteral("Para indicar, peça ao seu amigo para mandar para este mesmo "
                               "número a mensagem: \\n\\n*Quero participar do Programa de "
                               "Fidelidade. Código de indicação: %1*")
                    .arg(code);
    else
        text += QStringLiteral("Para indicar envie o link abaixo para um amigo de seus contatos do "
                               "WhatsApp. \\n\\nLink: https://wa.me/") +
                ownNumber +
                QStringLiteral("?text=Quero%20participar%20do%20Programa%20de%20Fidelidade.%20C%C3%"
                               "B3digo%20de%20indica%C3%A7%C3%A3o%3A%20") +
                code;
    return text + QStringLiteral("\\n\\n") + menu + QStringLiteral("\\n\\n");
}

// The typed number is repeated just as the caller gives it, and the text ends right after the
// staff menu, without the two breaks that staffPoints() adds.
QString notFound(const QString &typed)
{
    return kOffice + QStringLiteral(" Cliente com fone : ") + typed +
           QStringLiteral(" não encontrado no PROGRAMA DE FIDELIDADE. \\n\\n") + kStaffMenu;
}

QString timeOut(const QString &name)
{
    return QString::fromUcs4(U"\U0001F481\U0001F3FC\u200D\u2640") + QStringLiteral(" *") + name +
           QStringLiteral("* Seu tempo de atendimento acabou. Pedido *cancelado*.\\n\\n\\nPara "
                          "retornar ao menu "
                          "inicial digite *VOLTAR*\\n\\n");
}

QString delivered(const QString &text)
{
    // replace() works in place, so it runs on a copy. The pattern is two characters long: an a,
    // the sequence and a b are four characters before and three after, and a doubled sequence
    // leaves an empty line.
    QString shown = text;
    return shown.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
}

QStringList delivered(const QStringList &texts)
{
    QStringList shown;
    // Each text goes through the overload for one string, so order and count are kept and an empty
    // list stays empty.
    for (const QString &text : texts)
        shown.append(delivered(text));
    return shown;
}

} // namespace Expected
