#include "dialogue/qttranslations.h"
#include "dialogue/widgetdialogs.h"

#include <QAbstractButton>

#include <gtest/gtest.h>

namespace {

// A download error carries the server's reason phrase: markup in it stays text.
TEST(WidgetDialogsTest, MessageBoxesShowTheirTextAsPlainText)
{
    const QString text =
        QStringLiteral("Erro HTTP GET (js.abr) <a href=\"http://x\">clique</a><img src=x>");
    const auto box = WidgetDialogs::makeBox(QMessageBox::Warning, QStringLiteral("Pontuaro"), text,
                                            QMessageBox::Ok, nullptr);
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->text(), text);
}

// The exit question's buttons are Qt's own: in Portuguese once Qt's translations are in.
TEST(WidgetDialogsTest, QuestionsAnswerInPortuguese)
{
    ASSERT_EQ(InstallQtPortugueseTranslations(), QString());
    const auto box = WidgetDialogs::makeBox(QMessageBox::Question, QStringLiteral("Pontuaro"),
                                            QStringLiteral("Deseja sair?"),
                                            QMessageBox::Yes | QMessageBox::No, nullptr);
    EXPECT_EQ(box->button(QMessageBox::Yes)->text().remove(QLatin1Char('&')),
              QStringLiteral("Sim"));
    EXPECT_EQ(box->button(QMessageBox::No)->text().remove(QLatin1Char('&')), QStringLiteral("Não"));
}

} // namespace
