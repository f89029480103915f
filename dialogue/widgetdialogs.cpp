#include "dialogue/widgetdialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QImageReader>
#include <QMessageBox>

namespace {

bool nobodyToAnswer()
{
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

} // namespace

void WidgetDialogs::showMessage(const QString &text, Icon icon, const QString &title)
{
    if (nobodyToAnswer()) {
        qWarning("%s", qPrintable(text));
        return;
    }
    const QString caption = title.isEmpty() ? QApplication::applicationName() : title;
    switch (icon) {
    case Icon::Information:
        QMessageBox::information(m_parent, caption, text);
        break;
    case Icon::Warning:
        QMessageBox::warning(m_parent, caption, text);
        break;
    case Icon::Error:
        QMessageBox::critical(m_parent, caption, text);
        break;
    }
}

bool WidgetDialogs::askYesNo(const QString &text)
{
    if (nobodyToAnswer()) {
        qWarning("%s (Não)", qPrintable(text));
        return false;
    }
    return QMessageBox::question(m_parent, QApplication::applicationName(), text,
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

QString WidgetDialogs::choosePictureFile()
{
    if (nobodyToAnswer())
        return {};
    QStringList patterns;
    for (const QByteArray &format : QImageReader::supportedImageFormats())
        patterns.append(QStringLiteral("*.") + QString::fromLatin1(format));
    const QString filter =
        QObject::tr("Imagens (%1);;Todos os arquivos (*)").arg(patterns.join(QLatin1Char(' ')));
    return QFileDialog::getOpenFileName(m_parent, QString(), QString(), filter);
}
