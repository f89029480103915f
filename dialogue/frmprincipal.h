#pragma once

#include "bot/botmanager.h"
#include "common/userdialogs.h"
#include "dialogue/attendancelog.h"
#include "dialogue/attendancelogfile.h"
#include "erp/installationsettings.h"

#include <QMainWindow>
#include <QPointer>

#include <memory>

class CustomerChoices;
class DialogueController;
class OpenRequests;
class FiguresPanel;
class ProgrammeFigures;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class ServiceAlarm;
class ServiceTray;
class TBotDAO;
class TChatList;
class TParlo;
class UserDialogs;
class WidgetParloEnvironment;

// The window through which the shop runs the bot: it starts the service, shows the connection
// status and the attendance log, stores the address picture and closes the program. The
// dialogue itself lives in the dialogue controller, which this window owns and feeds.
class TfrmPrincipal : public QMainWindow, public AttendanceLog
{
    Q_OBJECT

public:
    static constexpr int kMaxLogLines = 60000; // the last 20 000 interactions, three lines each

    // Throws Failure when the chat channel cannot be made (runtime configuration not started).
    TfrmPrincipal(UserDialogs &dialogs, InstallationSettings settings, const QString &folder,
                  QWidget *parent = nullptr);
    ~TfrmPrincipal() override;

    // The data module, created after the window; the dialogue needs it.
    void AttachDataModule(TBotDAO &dao);

    TParlo &Parlo1() const { return *m_parlo; }
    TBotManager *gestor() const { return m_gestor; }
    QString StatusText() const;
    QString LogText() const;
    const ProgrammeFigures &Figures() const { return *m_figures; }

    // AttendanceLog: the memo (bounded) and the daily file (complete).
    void Add(const QString &entry) override;

    // A problem found at start that needs no decision: a line in the attendance log (ERRO: or
    // AVISO:), the status line and the tray, and the program's output.
    void ReportStartProblem(const QString &text, UserDialogs::Icon icon);

    // Shows the window in front of the others and notes why in the attendance log.
    void BringToFront(const QString &reason);

    void FormShow();
    void SpeedButton1Click();
    void SpeedButton3Click();
    void Parlo1Connected();
    // The channel lost its connection (the pairing ended, the page or its browser is gone); a
    // service that was running starts again by itself after IntervaloReinicio.
    void Parlo1Disconnected();
    int IntervaloReinicio() const;
    void setIntervaloReinicio(int milliseconds);
    void Parlo1GetStatus();
    void Parlo1PageScriptSilent(const QString &reason);
    void Parlo1PageScriptHeard();
    void Parlo1GetUnReadMessages(const TChatList &Chats);
    // Opens the settings dialog; what it saves takes effect at the next start.
    void ConfiguracoesClick();
    void Sai1Click();
    // Closes without asking (the system asked the program to end).
    void CloseWithoutAsking();
    // Saves the daily figures as a CSV file in the program's folder and says where.
    void ExportarClick();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void BuildWidgets();
    void BuildFigures(const QString &folder);
    void ShowOpenRequests(int open);
    void PedidosClick();
    void ConfigureParlo();
    void OpenFromTray();
    bool HidesToTray() const;
    // Starts the chat channel; false when it failed (the failure is in the log).
    bool IniciarServico();
    void ReiniciarServico();
    void SetStatusLabel(const QString &text);
    QByteArray LoadPicture(const QString &fileName) const;

    UserDialogs &m_dialogs;
    InstallationSettings m_settings;
    QString m_folder;
    AttendanceLogFile m_logFile;
    std::unique_ptr<WidgetParloEnvironment> m_environment;
    TParlo *m_parlo = nullptr;
    TBotDAO *m_dao = nullptr;
    std::unique_ptr<DialogueController> m_controller;
    QPointer<TBotManager> m_gestor;
    bool m_askOnClose = true;
    // "Sair" was chosen: the close ends the program instead of hiding the window in the tray.
    bool m_exitRequested = false;
    bool m_captionVersionAdded = false;
    // Set once the program is closing: nothing is started again.
    bool m_encerrando = false;
    QTimer *m_reinicio = nullptr;

    QLabel *m_background = nullptr;
    QLabel *m_sidePicture = nullptr;
    QLabel *lblStatus = nullptr;
    QPushButton *SpeedButton1 = nullptr;
    QPushButton *SpeedButton3 = nullptr;
    // The customers' requests the shop has not marked done: red while there are any.
    QPushButton *m_requestsButton = nullptr;
    QPlainTextEdit *Memo1 = nullptr;

    std::unique_ptr<ProgrammeFigures> m_figures;
    std::unique_ptr<ServiceAlarm> m_alarm;
    std::unique_ptr<CustomerChoices> m_choices;
    std::unique_ptr<OpenRequests> m_openRequests;
    FiguresPanel *m_figuresPanel = nullptr;
    ServiceTray *m_tray = nullptr;
};
