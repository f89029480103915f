#include "dialogue/customerkeywords.h"

#include <gtest/gtest.h>

using CustomerKeywords::Pedido;

namespace {

struct Case
{
    const char *text;
    Pedido pedido;
};

class KeywordTest : public ::testing::TestWithParam<Case>
{};

TEST_P(KeywordTest, IsReadWhateverTheAccentsCaseAndFinalPunctuation)
{
    EXPECT_EQ(CustomerKeywords::pedido(QString::fromUtf8(GetParam().text)), GetParam().pedido);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, KeywordTest,
    ::testing::Values(
        Case{"SAIR", Pedido::SemOfertas}, Case{"sair", Pedido::SemOfertas},
        Case{"  Sair!! ", Pedido::SemOfertas}, Case{"PARAR.", Pedido::SemOfertas},
        Case{"stop", Pedido::SemOfertas}, Case{"Cancelar", Pedido::SemOfertas},
        Case{"descadastrar?", Pedido::SemOfertas},
        Case{"Não quero promoções", Pedido::SemOfertas},
        Case{"NAO QUERO RECEBER   PROMOCOES!", Pedido::SemOfertas},
        Case{"não quero receber promoções.", Pedido::SemOfertas},
        // Inside a sentence a keyword is no choice.
        Case{"vou PARAR aí amanhã", Pedido::Nenhum}, Case{"sair de casa", Pedido::Nenhum},
        Case{"SAIRR", Pedido::Nenhum}, Case{"SAIR 2", Pedido::Nenhum},
        Case{"quero promoções", Pedido::QueroOfertas},
        Case{"Quero receber promoções!", Pedido::QueroOfertas},
        Case{"MEUS DADOS", Pedido::MeusDados}, Case{"meus dados?", Pedido::MeusDados},
        Case{"apague meus dados", Pedido::MeusDados},
        Case{"quero excluir os meus dados do sistema", Pedido::MeusDados},
        Case{"remover dados", Pedido::MeusDados}, Case{"LGPD", Pedido::MeusDados},
        Case{"o que a lgpd diz?", Pedido::MeusDados},
        Case{"dados", Pedido::Nenhum}, Case{"apagar", Pedido::Nenhum},
        Case{"atendente", Pedido::Atendente}, Case{"HUMANO", Pedido::Atendente},
        Case{"falar com alguém", Pedido::Atendente},
        Case{"quero falar com um atendente", Pedido::Atendente},
        Case{"humanos são legais", Pedido::Nenhum}, Case{"oi", Pedido::Nenhum},
        Case{"1", Pedido::Nenhum}, Case{"", Pedido::Nenhum}));

// A greeting is any text that is part of these; no keyword may be one.
TEST(Keywords, NoneIsPartOfTheGreetings)
{
    const QString greetings = QStringLiteral("OI.OLA.OOI.OII.VOLTAR.");
    for (const QString &keyword : CustomerKeywords::palavrasInteiras())
        EXPECT_FALSE(greetings.contains(keyword)) << keyword.toStdString();
}

TEST(Keywords, OneWordAnswers)
{
    EXPECT_TRUE(CustomerKeywords::ehSim(QStringLiteral("sim!")));
    EXPECT_TRUE(CustomerKeywords::ehSim(QStringLiteral(" SIM ")));
    EXPECT_FALSE(CustomerKeywords::ehSim(QStringLiteral("sim, mas não")));
    EXPECT_FALSE(CustomerKeywords::ehSim(QStringLiteral("simm")));
    EXPECT_TRUE(CustomerKeywords::ehNao(QStringLiteral("não")));
    EXPECT_TRUE(CustomerKeywords::ehNao(QStringLiteral("Nao.")));
    EXPECT_FALSE(CustomerKeywords::ehNao(QStringLiteral("sim")));
    EXPECT_TRUE(CustomerKeywords::ehApagar(QStringLiteral("apagar")));
    EXPECT_FALSE(CustomerKeywords::ehApagar(QStringLiteral("apagar tudo")));
    EXPECT_TRUE(CustomerKeywords::ehVoltar(QStringLiteral("Voltar!")));
    EXPECT_FALSE(CustomerKeywords::ehVoltar(QStringLiteral("vou voltar")));
}

} // namespace
