/*
 * Runs three text helpers over small tables of input and expected output: one keeps digits, one
 * replaces characters by a table, one scrambles text with a one-byte key. The scrambler is its own
 * inverse, so it is checked mainly by calling it twice. A failing row is reported and the later
 * rows still run.
 */
#include "erp/funcoes.h"

#include <gtest/gtest.h>

namespace {

struct TextCase
{
    QString input;
    QString expected;
};

TEST(FuncoesTest, SoNumeroKeepsOnlyAsciiDigits)
{
    for (const TextCase &row :
         {TextCase{QStringLiteral("(11) 98765-4321"), QStringLiteral("11987654321")},
          TextCase{QStringLiteral("sem números"), QString()},
          TextCase{QStringLiteral("٣4x5"), QStringLiteral("45")}, TextCase{QString(), QString()}})
        EXPECT_EQ(SoNumero(row.input), row.expected) << row.input.toStdString();
}

TEST(FuncoesTest, AcentosReplacesByTheTableAndKeepsTheRest)
{
    for (const TextCase &row :
         {TextCase{QStringLiteral("JOÃO D'ÁVILA Nº 5"), QStringLiteral("JOAO D AVILA N. 5")},
          TextCase{QStringLiteral("Olá, ação! \"ok\" 1ª"), QStringLiteral("Ola, acao!  ok  1.")},
          TextCase{QStringLiteral("ÀÂÃÇÉÊÈÍÎÌÓÔÕÒÚÛÙÜ"), QStringLiteral("AAACEEEIIIOOOOUUUU")},
          TextCase{QStringLiteral("àâãçéêèíîìóôõòúûùü"), QStringLiteral("aaaceeeiiioooouuuu")},
          // In the Western code page but not in the table: kept.
          TextCase{QStringLiteral("ñß€"), QStringLiteral("ñß€")},
          // Outside the code page: each UTF-16 unit becomes a question mark.
          TextCase{QStringLiteral("oi 😄"), QStringLiteral("oi ??")},
          TextCase{QStringLiteral("Ωx"), QStringLiteral("?x")}, TextCase{QString(), QString()}}) {
        EXPECT_EQ(Acentos(row.input), row.expected) << row.input.toStdString();
        // Replacement is one unit for one: º gives one full stop and a quote one space, so
        // positions in the result match those in the input.
        EXPECT_EQ(Acentos(row.input).size(), row.input.size());
    }
}

TEST(FuncoesTest, DesencriptaUndoesItselfForWesternText)
{
    // The euro sign is in Windows-1252 but not in Latin-1, and 255 characters is the longest text
    // that comes back whole.
    const QString texts[] = {QStringLiteral("erp"), QStringLiteral("Senha com acentuação ÇÃO €"),
                             QString(255, QLatin1Char('x')), QString()};
    for (const quint8 key : {quint8(0x00), quint8(0x5A), quint8(0xA7), quint8(0xFF)}) {
        for (const QString &text : texts) {
            const QString scrambled = Desencripta(text, key);
            EXPECT_EQ(Desencripta(scrambled, key), text) << int(key);
            // Key 0 may leave the text as it is and an empty text has nothing to change.
            if (key != 0 && !text.isEmpty()) {
                EXPECT_NE(scrambled, text);
            }
        }
    }
}

TEST(FuncoesTest, DesencriptaKeepsAtMost255Characters)
{
    const QString longText = QString(300, QLatin1Char('a'));
    EXPECT_EQ(Desencripta(Desencripta(longText, 0x33), 0x33), QString(255, QLatin1Char('a')));
    // Pins the result itself, which a round trip cannot: 0x41 with bit 0x20 flipped is 0x61.
    EXPECT_EQ(Desencripta(QStringLiteral("A"), 0x20), QStringLiteral("a"));
}

} // namespace
