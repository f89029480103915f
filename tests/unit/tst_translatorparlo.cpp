/*
 * Tests the text table behind ParloText, the status texts and the filling of "%s" placeholders.
 * SetTranslator fills a table shared by the whole program, and ParloText, ParloFormat and
 * StatusText then read from it, so a temporary translator object is enough to switch the language.
 * The table keeps its last language from one test to the next, which is why tests that depend on a
 * language set it themselves. The one test that needs the unfilled table has to run before all of
 * those.
 */
#include "browser/translatorparlo.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>

namespace {

constexpr std::array<TLanguageParlo, 4> kLanguages = {TL_Portugues_BR, TL_English, TL_Espanol,
                                                      TL_Farsi};

// Takes a snapshot indexed by the numeric key. The strings are copies, so a later SetTranslator
// does not change them.
std::array<QString, kParloTextKeyCount> currentTexts()
{
    std::array<QString, kParloTextKeyCount> texts;
    for (int key = 0; key < kParloTextKeyCount; ++key)
        texts[key] = ParloText(static_cast<TParloTextKey>(key));
    return texts;
}

// Leaves the whole program in Portuguese as a side effect, so call it before selecting the
// language under test, not after.
std::array<QString, kParloTextKeyCount> portugueseTexts()
{
    TTranslatorParlo().SetTranslator(TL_Portugues_BR);
    return currentTexts();
}

// Declared first so that it runs before any other test of this program fills the table.
TEST(ParloTextTableTest, HoldsOnlyTheCaptionBeforeTheTranslatorRuns)
{
    // GoogleTest runs suites in the order they are registered, which keeps this one ahead; running
    // with --gtest_shuffle can put a filling test first and stop the test here.
    ASSERT_FALSE(ParloTextsLoaded()) << "another test filled the table first";
    for (int key = 0; key < kParloTextKeyCount; ++key) {
        const auto textKey = static_cast<TParloTextKey>(key);
        // A null and an empty QString compare equal, so keys other than the caption may hold
        // either.
        EXPECT_EQ(ParloText(textKey),
                  textKey == Text_ComponentCaption ? QStringLiteral("TParlo component") : QString())
            << key;
    }
}

// One expected text for a language and key. An empty optional asks for the fallback: Spanish with
// Text_AttachmentFolder must give "TParloAnexos", the Portuguese text.
struct TextCase
{
    TLanguageParlo language;
    TParloTextKey key;
    // Without a text the key must hold its Portuguese text.
    std::optional<const char *> text;
};

void PrintTo(const TextCase &row, std::ostream *out)
{
    *out << "language " << row.language << ", key " << row.key;
}

class TranslatorTextTest : public ::testing::TestWithParam<TextCase>
{
};

TEST_P(TranslatorTextTest, HoldsTheLanguagesTextOrFallsBackToPortuguese)
{
    const TextCase &row = GetParam();
    // Has to come before the next line, because reading the Portuguese texts switches the shared
    // table to Portuguese.
    const QString portuguese = portugueseTexts()[row.key];
    TTranslatorParlo().SetTranslator(row.language);
    const QString expected = row.text ? QString::fromUtf8(*row.text) : portuguese;
    EXPECT_EQ(ParloText(row.key), expected);
}

// The literals are decoded with fromUtf8, so this source must be saved and compiled as UTF-8. The
// rows without a text cover both a language that lacks only some texts and Farsi.
INSTANTIATE_TEST_SUITE_P(
    Rows, TranslatorTextTest,
    ::testing::Values(
        TextCase{TL_Portugues_BR, Text_NotConnected,
                 "Você não está conectado ao Servidor de serviço"},
        TextCase{TL_Portugues_BR, Text_ComponentCaption, "Componente TParlo Brasil"},
        TextCase{TL_Portugues_BR, Text_SslDllMissing,
                 "Seu computador não possui as DLLs \"libeay32.dll\" e \"ssleay32.dll\". Para "
                 "continuar coloque as DLL na pasta system ou dentro do diretório da aplicação."},
        TextCase{TL_Portugues_BR, Text_AttachmentFolder, "TParloAnexos"},
        TextCase{TL_Portugues_BR, Text_StatusServer_ConnectingReaderCode,
                 "Aguardando leitura QR Code"},
        TextCase{TL_English, Text_NotConnected, "You are not connected to the service server"},
        TextCase{TL_English, Text_BrowserCreateError, "Error creating browser in CEF"},
        TextCase{TL_English, Text_ComponentCaption, "Brazil TParlo Component"},
        TextCase{TL_English, Text_ShuttingDown, "Wait.. TParlo is Terminating.."},
        TextCase{TL_English, Text_StatusServer_ConnectingReaderCode, "Waiting QR code scan"},
        TextCase{TL_English, Text_StatusParlo_Destroying, "Destroying and closing the TParlo"},
        TextCase{TL_English, Text_AttachmentFolder, "TParloAttachment"},
        TextCase{TL_Espanol, Text_NotConnected, "No estás conectado al servidor de servicio"},
        TextCase{TL_Espanol, Text_BrowserCreateError, "Error al crear el navegador en CEF"},
        TextCase{TL_Espanol, Text_ComponentCaption, "Componente TParlo Brasil"},
        TextCase{TL_Espanol, Text_ShuttingDown, "Espere... Terminando TParlo.."},
        TextCase{TL_Espanol, Text_StatusServer_ConnectingReaderCode,
                 "En espera a leer el código QR"},
        TextCase{TL_Espanol, Text_StatusParlo_Destroying, "Destruyendo y cerrando la aplicación"},
        TextCase{TL_Espanol, Text_AttachmentFolder, std::nullopt},
        TextCase{TL_Espanol, Text_CreateDirError, std::nullopt},
        TextCase{TL_Espanol, Text_GlobalCefAppNotStarted, std::nullopt},
        TextCase{TL_Farsi, Text_NotConnected, std::nullopt},
        TextCase{TL_Farsi, Text_StatusServer_TimeOut, std::nullopt}));

// Holds also for languages that lack texts of their own, since the Portuguese fallback counts as
// filled.
TEST(TranslatorTest, EveryLanguageFillsEveryKey)
{
    for (const TLanguageParlo language : kLanguages) {
        TTranslatorParlo().SetTranslator(language);
        for (int key = 0; key < kParloTextKeyCount; ++key)
            EXPECT_FALSE(ParloText(static_cast<TParloTextKey>(key)).isEmpty())
                << "language " << language << ", key " << key;
    }
}

// A key without an English text would fall back to Portuguese and compare equal. An English text
// that happens to be spelled like the Portuguese one fails here too.
TEST(TranslatorTest, EnglishHasATextOfItsOwnForEveryKey)
{
    const auto portuguese = portugueseTexts();
    TTranslatorParlo().SetTranslator(TL_English);
    for (int key = 0; key < kParloTextKeyCount; ++key)
        EXPECT_NE(ParloText(static_cast<TParloTextKey>(key)), portuguese[key]) << key;
}

// Going through English first is what gives this test its force: English differs from Portuguese
// at every key, so a key that the switch to Farsi left untouched would still show English.
TEST(TranslatorTest, FarsiAfterEnglishRestoresPortugueseEverywhere)
{
    const auto portuguese = portugueseTexts();
    TTranslatorParlo().SetTranslator(TL_English);
    TTranslatorParlo().SetTranslator(TL_Farsi);
    EXPECT_EQ(currentTexts(), portuguese);
}

// Guards the blank at the end against being trimmed as a slip when the texts are edited.
TEST(TranslatorTest, DisconnectingStatusKeepsItsTrailingBlank)
{
    for (const TLanguageParlo language : kLanguages) {
        TTranslatorParlo().SetTranslator(language);
        EXPECT_TRUE(ParloText(Text_StatusServer_Disconnecting).endsWith(QLatin1Char(' ')))
            << language;
    }
}

TEST(TranslatorTest, VersionRefusalsPointToThisProjectAndFillBothVersions)
{
    for (const TLanguageParlo language : kLanguages) {
        TTranslatorParlo().SetTranslator(language);
        // The expected ending starts with a blank, so the address must stay apart from the word
        // before it.
        EXPECT_TRUE(ParloText(Text_ComponentVersionIncompatible)
                        .endsWith(QStringLiteral(" https://pontuaro.example/atualizacoes")))
            << language;
        // The values go in by position: "79.0.0" must end the second line and "78.3.0" the third,
        // so a translation that swaps the two lines fails.
        const QString runtime = ParloFormat(Text_RuntimeVersionIncompatible,
                                            {QStringLiteral("79.0.0"), QStringLiteral("78.3.0")});
        EXPECT_TRUE(runtime.contains(QStringLiteral("https://pontuaro.example/"))) << language;
        EXPECT_FALSE(runtime.contains(QStringLiteral("%s"))) << language;
        const QStringList lines = runtime.split(QStringLiteral("\r\n"));
        // Must be an ASSERT, since lines[1] and lines[2] below would be out of range in a shorter
        // list. A failure ends the test, so the remaining languages are not checked.
        ASSERT_EQ(lines.size(), 3) << language;
        EXPECT_TRUE(lines[1].endsWith(QStringLiteral(": 79.0.0"))) << language;
        EXPECT_TRUE(lines[2].endsWith(QStringLiteral(": 78.3.0"))) << language;
    }
}

TEST(StatusTextTest, EachStatusShowsItsOwnText)
{
    TTranslatorParlo().SetTranslator(TL_Portugues_BR);
    // The position in this list is the numeric TStatusType, so the order must follow the enum, and
    // a new status needs its text at the matching place.
    const std::array<const char *, kStatusTypeCount> expected = {
        "Conectado com sucesso ao Servidor de serviço",
        "Inicializando Servidor de serviço",
        "Destruindo e fechando Tparlo",
        "TParlo finalizado",
        "Não Conectado ao Servidor de serviço e TParlo",
        "Desconectado do Servidor de serviço e TParlo ",
        "Servidor de serviço Conectado",
        "Sessão finalizada via Celular",
        "Aguarde, Conectando ao Servidor de serviço",
        "Erro ao conectar, Telefone desligado",
        "Aguardando leitura QR Code",
        "Erro ao conectar (TimeOut)",
    };
    for (int status = 0; status < kStatusTypeCount; ++status)
        EXPECT_EQ(StatusText(static_cast<TStatusType>(status)), QString::fromUtf8(expected[status]))
            << status;

    // StatusText has to follow the language now in force, so a text kept from the Portuguese loop
    // above would fail.
    TTranslatorParlo().SetTranslator(TL_English);
    EXPECT_EQ(StatusText(Server_ConnectingReaderCode), QStringLiteral("Waiting QR code scan"));
}

// One format with its values. The list may be shorter or longer than the number of placeholders,
// and the rows cover both.
struct FillCase
{
    const char *format;
    QStringList values;
    const char *expected;
};

// Quotes the format so that blanks at its ends stay visible in a failure message.
void PrintTo(const FillCase &row, std::ostream *out)
{
    *out << '"' << row.format << '"';
}

class FillPlaceholdersTest : public ::testing::TestWithParam<FillCase>
{
};

TEST_P(FillPlaceholdersTest, FillsInOrder)
{
    const FillCase &row = GetParam();
    EXPECT_EQ(FillPlaceholders(QString::fromUtf8(row.format), row.values),
              QString::fromUtf8(row.expected));
}

// Filling must go on after the inserted text. With "(%s) %s" and the values "%s" and "b",
// replacing the first "%s" found each time would give "(b) %s" instead of "(%s) b". A placeholder
// without a value becomes empty, so "%s-%s" with only "a" gives "a-"; surplus values are dropped,
// and a lone "%" stays as it is.
INSTANTIATE_TEST_SUITE_P(Rows, FillPlaceholdersTest,
                         ::testing::Values(FillCase{"O caminho %s é inválido",
                                                    {"/tmp/x/"},
                                                    "O caminho /tmp/x/ é inválido"},
                                           FillCase{"%s e %s", {"a", "b"}, "a e b"},
                                           // A value is never taken for a placeholder of its own.
                                           FillCase{"(%s) %s", {"%s", "b"}, "(%s) b"},
                                           FillCase{"%s-%s", {"a"}, "a-"},
                                           FillCase{"%s", {"a", "b"}, "a"},
                                           FillCase{"sem marcador", {"a"}, "sem marcador"},
                                           FillCase{"100%", {"a"}, "100%"}));

} // namespace
