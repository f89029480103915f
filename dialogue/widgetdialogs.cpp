/*
 * Puts messages and questions to the user in modal windows, or answers at once when the platform
 * has no screen. Each entry point makes that check before it opens a window, because a modal
 * window there would wait for ever.
 */
#include "dialogue/widgetdialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QImageReader>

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
        // The text goes in as an argument, so percent signs in it are not read as format codes.
        qWarning("%s", qPrintable(text));
        return;
    }
    const QString caption = title.isEmpty() ? QApplication::applicationName() : title;
    const QMessageBox::Icon boxIcon = icon == Icon::Error     ? QMessageBox::Critical
                                      : icon == Icon::Warning ? QMessageBox::Warning
                                                              : QMessageBox::Information;
    // The temporary box lives until exec() returns and is then destroyed, so boxes do not pile up
    // under the parent.
    makeBox(boxIcon, caption, text, QMessageBox::Ok, m_parent)->exec();
}

bool WidgetDialogs::askYesNo(const QString &text)
{
    if (nobodyToAnswer()) {
        qWarning("%s (Não)", qPrintable(text));
        return false;
    }
    // Only the Yes button gives true; closing the window counts as No.
    return makeBox(QMessageBox::Question, QApplication::applicationName(), text,
                   QMessageBox::Yes | QMessageBox::No, m_parent)
               ->exec() == QMessageBox::Yes;
}

std::unique_ptr<QMessageBox> WidgetDialogs::makeBox(QMessageBox::Icon icon, const QString &caption,
                                                    const QString &text,
                                                    QMessageBox::StandardButtons buttons,
                                                    QWidget *parent)
{
    // The box starts with an empty text so that the plain format is in force before the real one
    // is set.
    auto box = std::make_unique<QMessageBox>(icon, caption, QString(), buttons, parent);
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    return box;
}

QString WidgetDialogs::choosePictureFile()
{
    if (nobodyToAnswer())
        return {};
    QStringList patterns;
    for (const QByteArray &format : QImageReader::supportedImageFormats())
        patterns.append(QStringLiteral("*.") + QString::fromLatin1(format));
    // With png and jpg supported the first filter reads "Imagens (*.png *.jpg)".
    const QString filter =
        QObject::tr("Imagens (%1);;Todos os arquivos (*)").arg(patterns.join(QLatin1Char(' ')));
    // A cancelled dialog gives an empty string, the same answer as without a screen.
    return QFileDialog::getOpenFileName(m_parent, QString(), QString(), filter);
}
