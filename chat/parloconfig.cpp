/*
 * Checks and normalises the chat settings before storing them. Construction switches automatic
 * attachment reception on, which creates the attachment folder and can therefore throw. Attachment
 * changes are also recorded through the global CEF configuration when it exists, while a zoom
 * change goes to the notification callback if one is set.
 */
#include "chat/parloconfig.h"

#include "browser/cefconfig.h"
#include "browser/translatorparlo.h"
#include "common/failure.h"

#include <QDir>

namespace {

constexpr int kLowBatteryMinimum = 5;
constexpr int kLowBatteryMaximum = 90;
constexpr int kDefaultSecondsMonitor = 3;
constexpr int kFarthestZoom = -5;

QString withTrailingSeparator(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

} // namespace

TParloConfig::TParloConfig(QString executableFolder)
    : FExecutableFolder(std::move(executableFolder))
{
    SetReceiveAttachmentAuto(true);
}

void TParloConfig::SetReceiveAttachmentAuto(bool value)
{
    if (value == FReceiveAttachmentAuto)
        return;
    // The folder is made before the flag is set, so a failed creation throws and leaves automatic
    // reception off.
    if (value && FReceiveAttachmentPath.trimmed().isEmpty())
        SetReceiveAttachmentPath(withTrailingSeparator(FExecutableFolder));
    FReceiveAttachmentAuto = value;
    RecordSetting(QStringLiteral("Auto Receiver attached"),
                  value ? QStringLiteral("-1") : QStringLiteral("0"));
}

void TParloConfig::SetReceiveAttachmentPath(const QString &value)
{
    if (value == FReceiveAttachmentPath)
        return;
    const QString folder = withTrailingSeparator(value) + ParloText(Text_AttachmentFolder);
    if (!QDir().mkpath(folder))
        throw Failure(ParloText(Text_CreateDirError) + folder);
    FReceiveAttachmentPath = withTrailingSeparator(folder);
    // The folder as passed in is recorded, without the attachment folder name, so setting it again
    // later does not append that name twice.
    RecordSetting(QStringLiteral("Auto Receiver attached Path"), value);
}

void TParloConfig::SetZoom(int value)
{
    if (value == FZoom)
        return;
    // Only positive values are negated, which cannot overflow: 3 becomes -3, while 8 becomes -8
    // and is then limited to -5.
    const int steps = value <= 0 ? value : -value;
    FZoom = qMax(steps, kFarthestZoom);
    if (OnNotificationCenter)
        OnNotificationCenter(Th_AlterConfig, QString(), nullptr);
}

void TParloConfig::SetLowBatteryIs(int value)
{
    if (value < kLowBatteryMinimum || value > kLowBatteryMaximum)
        throw Failure(ParloText(Text_BatteryRange));
    FLowBatteryIs = value;
}

void TParloConfig::SetSecondsMonitor(int value)
{
    FSecondsMonitor = value < 1 ? kDefaultSecondsMonitor : value;
}

void TParloConfig::RecordSetting(const QString &key, const QString &value)
{
    if (GlobalCEFApp)
        GlobalCEFApp->UpdateIniFile(QStringLiteral("Path Defines"), key, value);
}
