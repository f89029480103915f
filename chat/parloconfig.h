#pragma once

#include "report/constants.h"

#include <QString>

// The chat component's own settings. The attachment folder is prepared beside the executable
// when the object is made, and two of the settings are recorded in ConfTParlo.ini through the
// runtime configuration.
class TParloConfig
{
public:
    // Throws Failure (Text_CreateDirError) when the attachment folder cannot be created.
    explicit TParloConfig(QString executableFolder);

    // Start the pairing display as soon as the component is loaded.
    bool AutoStart() const { return FAutoStart; }
    void SetAutoStart(bool value) { FAutoStart = value; }
    // Each send first waits a random 0 … AutoDelay - 1 ms; 0 or less: no wait.
    int AutoDelay() const { return FAutoDelay; }
    void SetAutoDelay(int value) { FAutoDelay = value; }
    // Reading a chat's messages also deletes the chat from the web client.
    bool AutoDelete() const { return FAutoDelete; }
    void SetAutoDelete(bool value) { FAutoDelete = value; }

    bool ReceiveAttachmentAuto() const { return FReceiveAttachmentAuto; }
    void SetReceiveAttachmentAuto(bool value);
    // The attachment folder, with a trailing separator. Setting a folder F makes it
    // F + the attachment folder name, created; throws Failure when it cannot be created.
    const QString &ReceiveAttachmentPath() const { return FReceiveAttachmentPath; }
    void SetReceiveAttachmentPath(const QString &value);

    // Browser zoom steps of the logged-in console, 0 … -5; positive steps zoom out.
    int Zoom() const { return FZoom; }
    void SetZoom(int value);
    // Battery percentage at or below which the low-battery event is raised; 5 … 90, anything
    // else throws Failure (Text_BatteryRange) and keeps the setting.
    int LowBatteryIs() const { return FLowBatteryIs; }
    void SetLowBatteryIs(int value);
    // Interval of the page monitor in seconds; below 1 means the default 3.
    int SecondsMonitor() const { return FSecondsMonitor; }
    void SetSecondsMonitor(int value);

    // Told of a changed zoom (Th_AlterConfig), so that the console can follow.
    TNotificationCenter OnNotificationCenter;

private:
    static void RecordSetting(const QString &key, const QString &value);

    QString FExecutableFolder;
    bool FAutoStart = false;
    int FAutoDelay = 2500;
    bool FAutoDelete = false;
    bool FReceiveAttachmentAuto = false;
    QString FReceiveAttachmentPath;
    int FZoom = -1;
    int FLowBatteryIs = 30;
    int FSecondsMonitor = 3;
};
