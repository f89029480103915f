#include "dialogue/widgetdialogs.h"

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

} // namespace
