#include "dialogue/frmprincipal.h"

#include "bot/botmanager.h"
#include "browser/parlojs.h"
#include "chat/parlo.h"
#include "chat/widgetparloenvironment.h"
#include "common/failure.h"
#include "common/ownerfile.h"
#include "common/userdialogs.h"
#include "dialogue/dialoguecontroller.h"
#include "dialogue/figurespanel.h"
#include "dialogue/openrequests.h"
#include "dialogue/programmefigures.h"
#include "dialogue/requestsdialog.h"
#include "dialogue/servicealarm.h"
#include "dialogue/servicetray.h"
#include "dialogue/sessionautostart.h"
#include "dialogue/settingsdialog.h"
#include "erp/addresspicture.h"
#include "erp/botdao.h"
#include "settings/settingsstore.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTimer>

namespace {

const QString kCaption = QStringLiteral("Chatbot VELTRONA ++ WHATSAPP - CASHBACK");
const QString kOnline = QStringLiteral("ONLINE");
const QString kOffline = QStringLiteral("OFFLINE");
const QString kScriptSilent = QStringLiteral("SEM MONITOR");
// The buttons, the log and the side picture; the figures panel is below them.
const QSize kClientSize(920, 454);
const QRect kSideArea(560, 40, 340, 380); // anchored to all four sides of the area above
constexpr int kFiguresHeight = 250;
// A burst of messages redraws the figures once; the change of day is seen within a minute.
constexpr int kFiguresRefreshMs = 200;
constexpr int kDayCheckMs = 60 * 1000;
constexpr int kAlarmCheckMs = 5 * 1000;
// Long enough for a page that is reloading itself to come back, short enough that customers
// do not wait for long.
constexpr int kReinicioMs = 15 * 1000;

QFont labelFont()
{
    QFont font(QStringLiteral("Segoe UI Light"));
    font.setPixelSize(16);
    return font;
}

QPushButton *flatButton(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral(
        "QPushButton { color: white; font-weight: bold; border: 1px solid rgba(255,255,255,90);"
        " padding: 6px; } QPushButton:hover { background: rgba(255,255,255,30); }"));
    return button;
}

} // namespace

TfrmPrincipal::TfrmPrincipal(UserDialogs &dialogs, InstallationSettings settings,
                             const QString &folder, QWidget *parent)
    : QMainWindow(parent)
    , m_dialogs(dialogs)
    , m_settings(std::move(settings))
    , m_folder(folder)
    , m_logFile(folder, {}, m_settings.DiasLogs)
    , m_environment(std::make_unique<WidgetParloEnvironment>(dialogs, this))
{
    BuildWidgets();
    BuildFigures(folder);
    m_parlo = new TParlo(*m_environment, folder, this);
    m_reinicio = new QTimer(this);
    m_reinicio->setSingleShot(true);
    m_reinicio->setInterval(kReinicioMs);
    connect(m_reinicio, &QTimer::timeout, this, &TfrmPrincipal::ReiniciarServico);
    ConfigureParlo();
}

int TfrmPrincipal::IntervaloReinicio() const
{
    return m_reinicio->interval();
}

void TfrmPrincipal::setIntervaloReinicio(int milliseconds)
{
    m_reinicio->setInterval(milliseconds);
}

TfrmPrincipal::~TfrmPrincipal()
{
    if (m_gestor)
        m_gestor->setObservador(nullptr);
    if (m_dao)
        m_dao->setOnAviso(nullptr);
}

void TfrmPrincipal::BuildWidgets()
{
    setWindowTitle(kCaption);
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    setFont(font);

    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setStyleSheet(QStringLiteral("#client { background: #5a5e66; }"));
    setCentralWidget(client);

    m_background = new QLabel(client);
    m_background->setPixmap(QPixmap(QStringLiteral(":/pontuaro/background.png")));
    m_background->setScaledContents(true);
    m_sidePicture = new QLabel(client);
    m_sidePicture->setPixmap(QPixmap(QStringLiteral(":/pontuaro/side.png")));
    m_sidePicture->setScaledContents(true);

    const QString lightGrey = QStringLiteral("color: #d8d8d8;");
    auto *logLabel = new QLabel(QStringLiteral("Log atendimentos"), client);
    logLabel->setFont(labelFont());
    logLabel->setStyleSheet(lightGrey);
    logLabel->setGeometry(24, 252, 402, 24);

    lblStatus = new QLabel(kOffline, client);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setFont(labelFont());
    lblStatus->setStyleSheet(lightGrey);
    lblStatus->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblStatus->setGeometry(24, 12, 402, 28);

    SpeedButton1 = flatButton(QStringLiteral("Iniciar serviço"), client);
    SpeedButton1->setGeometry(24, 60, 180, 40);
    connect(SpeedButton1, &QPushButton::clicked, this, &TfrmPrincipal::SpeedButton1Click);
    SpeedButton3 = flatButton(QStringLiteral("Carregar endereço"), client);
    SpeedButton3->setGeometry(24, 112, 180, 40);
    connect(SpeedButton3, &QPushButton::clicked, this, &TfrmPrincipal::SpeedButton3Click);

    m_requestsButton = flatButton(QStringLiteral("Pedidos de clientes"), client);
    m_requestsButton->setObjectName(QStringLiteral("btnPedidos"));
    m_requestsButton->setGeometry(24, 164, 180, 40);
    m_requestsButton->setEnabled(false);
    connect(m_requestsButton, &QPushButton::clicked, this, &TfrmPrincipal::PedidosClick);

    Memo1 = new QPlainTextEdit(client);
    Memo1->setReadOnly(true);
    Memo1->setMaximumBlockCount(kMaxLogLines);
    Memo1->setGeometry(24, 280, 402, 89);

    QMenu *menu = menuBar()->addMenu(QStringLiteral("Menu"));
    menu->addAction(QStringLiteral("Configurações…"), this, &TfrmPrincipal::ConfiguracoesClick);
    QAction *autostart = menu->addAction(QStringLiteral("Iniciar com a sessão"));
    autostart->setObjectName(QStringLiteral("iniciarComSessao"));
    autostart->setCheckable(true);
    autostart->setChecked(SessionAutostart::enabled());
    connect(autostart, &QAction::toggled, this, [this, autostart](bool on) {
        const QString problem =
            SessionAutostart::setEnabled(on, QCoreApplication::applicationFilePath());
        if (!problem.isEmpty()) {
            const QSignalBlocker blocker(autostart);
            autostart->setChecked(SessionAutostart::enabled());
            m_dialogs.showMessage(problem, UserDialogs::Icon::Warning);
        } else {
            Add(on ? QStringLiteral("O Pontuaro vai abrir e atender ao iniciar a sessão")
                   : QStringLiteral("O Pontuaro não abre mais ao iniciar a sessão"));
        }
    });
    menu->addAction(QStringLiteral("Sair"), this, &TfrmPrincipal::Sai1Click);

    resize(kClientSize.width(),
           kClientSize.height() + kFiguresHeight + menuBar()->sizeHint().height());
}

// The figures need the log (a figures file that cannot be used is written there), so they come
// after the widgets.
void TfrmPrincipal::BuildFigures(const QString &folder)
{
    m_figures = std::make_unique<ProgrammeFigures>(
        QDir(folder).filePath(ProgrammeFigures::fileName()), *this);
    // The limit is shown before the service starts; the manager reports from then on.
    m_figures->occupancy(0, m_settings.Simultaneos, 0);
    m_figuresPanel = new FiguresPanel(centralWidget());
    m_figuresPanel->refresh(*m_figures);
    connect(m_figuresPanel, &FiguresPanel::exportRequested, this, &TfrmPrincipal::ExportarClick);
    auto *refresh = new QTimer(this);
    refresh->setSingleShot(true);
    refresh->setInterval(kFiguresRefreshMs);
    connect(refresh, &QTimer::timeout, this, [this] { m_figuresPanel->refresh(*m_figures); });
    m_figures->setOnChanged([refresh] {
        if (!refresh->isActive())
            refresh->start();
    });
    auto *dayCheck = new QTimer(this);
    connect(dayCheck, &QTimer::timeout, refresh, qOverload<>(&QTimer::start));
    dayCheck->start(kDayCheckMs);

    m_alarm = std::make_unique<ServiceAlarm>([this](const QString &text) {
        if (m_tray)
            m_tray->notify(text);
    });
    auto *alarmCheck = new QTimer(this);
    connect(alarmCheck, &QTimer::timeout, this, [this] { m_alarm->check(); });
    alarmCheck->start(kAlarmCheckMs);

    // Without a tray (a server without a desktop, the tests) closing the window ends the
    // program as it always did.
    if (!ServiceTray::available())
        return;
    m_tray = new ServiceTray(this);
    connect(m_tray, &ServiceTray::openRequested, this, &TfrmPrincipal::OpenFromTray);
    connect(m_tray, &ServiceTray::exitRequested, this, [this] {
        OpenFromTray(); // the close question needs a window to stand on
        Sai1Click();
    });
    // With the window hidden, a message box closing must not end the program: it ends when
    // the window really closes.
    QApplication::setQuitOnLastWindowClosed(false);
}

void TfrmPrincipal::ConfigureParlo()
{
    m_parlo->ParloJS().SetAutoUpdateTimeOut(10);
    m_parlo->Config().SetAutoDelay(0);
    m_parlo->Config().SetSecondsMonitor(m_settings.SegundosMonitor);
    m_parlo->AjustNumber().LengthPhone = 8;
    m_parlo->AjustNumber().DDIDefault = 55;
    m_parlo->SetQrCodeStyle(Ft_Http);
    m_parlo->OnGetUnReadMessages = [this](const TChatList &Chats) {
        Parlo1GetUnReadMessages(Chats);
    };
    m_parlo->OnConnected = [this] {
        Parlo1Connected();
    };
    m_parlo->OnDisconnected = [this] {
        Parlo1Disconnected();
    };
    m_parlo->OnDisconnectedBrute = [this] {
        Parlo1Disconnected();
    };
    m_parlo->OnGetStatus = [this] {
        Parlo1GetStatus();
    };
    m_parlo->OnPageScriptSilent = [this](const QString &reason) {
        Parlo1PageScriptSilent(reason);
    };
    m_parlo->OnPageScriptHeard = [this] {
        Parlo1PageScriptHeard();
    };
    m_parlo->Loaded();
}

void TfrmPrincipal::AttachDataModule(TBotDAO &dao)
{
    m_dao = &dao;
    // The ERP's login and the customers' phones travel on this connection: the shop sees how.
    if (const QString security = dao.connectionSecurity(); !security.isEmpty())
        Add(QStringLiteral("Conexão com o ERP: ") + security);
    // A server left for another, the program's tables added to the ERP.
    dao.setOnAviso([this](const QString &text) { Add(text); });
    m_controller = std::make_unique<DialogueController>(*m_parlo, dao, *this,
                                                        DialogueController::Clock(), m_settings);
    m_controller->AdicionarObservador(*m_figures);
    m_controller->AdicionarObservador(*m_alarm);
    m_choices = std::make_unique<CustomerChoices>(dao, m_settings.Empresa);
    m_openRequests = std::make_unique<OpenRequests>(*m_choices);
    m_openRequests->setOnChanged([this](int open) { ShowOpenRequests(open); });
    m_controller->AdicionarObservador(*m_openRequests);
    m_requestsButton->setEnabled(true);
    // Requests made before this start stay until the shop marks them done.
    if (const QString problem = m_openRequests->refresh(); !problem.isEmpty())
        Add(QStringLiteral("AVISO: os pedidos de clientes não foram lidos do ERP: ") + problem);
    // The shop's balance quotes today's interactions and newcomers as the panel counts them.
    m_controller->UsarFigurasDoDia([this] { return m_figures->today(); });
}

void TfrmPrincipal::ShowOpenRequests(int open)
{
    m_requestsButton->setText(open > 0 ? QStringLiteral("Pedidos de clientes (%1)").arg(open)
                                       : QStringLiteral("Pedidos de clientes"));
    m_requestsButton->setStyleSheet(open > 0 ? QStringLiteral("color: #ff6060;") : QString());
}

void TfrmPrincipal::PedidosClick()
{
    if (!m_openRequests)
        return;
    // Beside the window, not in front of it: the service goes on while the shop reads.
    auto *dialog = new RequestsDialog(*m_openRequests, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}

void TfrmPrincipal::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    const QSize client = centralWidget()->size();
    const int above = client.height() - kFiguresHeight;
    m_background->setGeometry(QRect(QPoint(0, 0), client));
    m_sidePicture->setGeometry(kSideArea.left(), kSideArea.top(),
                               client.width() - kClientSize.width() + kSideArea.width(),
                               above - kClientSize.height() + kSideArea.height());
    m_figuresPanel->setGeometry(0, above, client.width(), kFiguresHeight);
    m_background->lower();
}

QString TfrmPrincipal::StatusText() const
{
    return lblStatus->text();
}

QString TfrmPrincipal::LogText() const
{
    return Memo1->toPlainText();
}

void TfrmPrincipal::SetStatusLabel(const QString &text)
{
    if (lblStatus->text() == text)
        return;
    lblStatus->setText(text);
    qInfo("Status: %s", qPrintable(text));
    m_alarm->statusChanged(text == kOnline);
    if (m_tray)
        m_tray->setStatus(text, text == kOnline);
}

void TfrmPrincipal::Add(const QString &entry)
{
    Memo1->appendPlainText(entry);
    m_logFile.Add(entry);
}

void TfrmPrincipal::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    FormShow();
}

void TfrmPrincipal::FormShow()
{
    if (m_captionVersionAdded)
        return;
    m_captionVersionAdded = true;
    setWindowTitle(windowTitle() + QStringLiteral(" versão ") + QApplication::applicationVersion());
}

void TfrmPrincipal::SpeedButton1Click()
{
    IniciarServico();
}

bool TfrmPrincipal::IniciarServico()
{
    if (!m_controller)
        return false;
    m_reinicio->stop();
    try {
        // One manager for the program's life: a press after a lost connection reconnects the
        // chat channel, and the partners keep their conversations and places.
        if (!m_gestor) {
            m_gestor = new TBotManager(this);
            m_controller->Conectar(*m_gestor);
            m_gestor->setSimultaneos(m_settings.Simultaneos);
            m_gestor->setSenhaADM(m_settings.SenhaADM);
            m_gestor->setTempoInatividade(m_settings.TempoInatividade);
            m_gestor->setObservador(m_figures.get());
        }
        m_alarm->serviceStarted();
        if (!m_parlo->Auth(false)) {
            m_parlo->SetQrCodeStyle(Ft_Http);
            m_parlo->FormQrCodeStart(true);
        }
        if (!m_parlo->FormQrCodeShowing())
            m_parlo->SetFormQrCodeShowing(true);
        return true;
    } catch (const std::exception &error) {
        m_controller->RegistrarFalha(failureText(error));
        return false;
    }
}

// Unattended, nobody would press "Iniciar serviço": a start that fails is tried again.
void TfrmPrincipal::ReiniciarServico()
{
    if (m_encerrando || m_parlo->Auth(false))
        return;
    Add(QStringLiteral("Iniciando o serviço de chat de novo."));
    if (!IniciarServico())
        m_reinicio->start();
}

void TfrmPrincipal::Parlo1Connected()
{
    SetStatusLabel(kOnline);
}

// The shop must see that nobody is being answered: "ONLINE" would stay up after the browser
// or the pairing was lost. A forced disconnect is followed by the close sequence, so the loss
// is written to the log once, while the label still says "ONLINE".
void TfrmPrincipal::Parlo1Disconnected()
{
    const bool restarts = m_gestor && !m_encerrando;
    if (lblStatus->text() != kOffline && m_controller)
        m_controller->RegistrarFalha(
            restarts ? QStringLiteral("a conexão com o serviço de chat foi perdida; ela é "
                                      "iniciada de novo em %1 s")
                           .arg(m_reinicio->interval() / 1000)
                     : QStringLiteral("a conexão com o serviço de chat foi perdida; "
                                      "\"Iniciar serviço\" conecta de novo"));
    SetStatusLabel(kOffline);
    if (restarts)
        m_reinicio->start();
}

// Connected but deaf: the window must not go on saying "ONLINE".
void TfrmPrincipal::Parlo1PageScriptSilent(const QString &reason)
{
    if (m_controller)
        m_controller->RegistrarFalha(reason);
    SetStatusLabel(kScriptSilent);
}

// Reports came back without a new login: the service is answering again.
void TfrmPrincipal::Parlo1PageScriptHeard()
{
    if (lblStatus->text() != kScriptSilent)
        return;
    Add(QStringLiteral("O script da página voltou a responder; as mensagens são atendidas."));
    SetStatusLabel(kOnline);
}

void TfrmPrincipal::Parlo1GetStatus()
{
    if (m_parlo->Status() == Parlo_Destroy)
        SetStatusLabel(kOffline);
}

void TfrmPrincipal::Parlo1GetUnReadMessages(const TChatList &Chats)
{
    if (m_gestor && m_controller)
        m_controller->ReceberChats(*m_gestor, Chats);
}

QByteArray TfrmPrincipal::LoadPicture(const QString &fileName) const
{
    return AddressPicture::Read(fileName);
}

void TfrmPrincipal::SpeedButton3Click()
{
    const QString fileName = m_dialogs.choosePictureFile();
    if (fileName.isEmpty())
        return;
    try {
        if (!m_dao)
            throw Failure(QStringLiteral("Sem banco de dados"));
        m_dao->RegistrarEndereco(LoadPicture(fileName));
        m_dialogs.showMessage(QStringLiteral("Endereço cadastrado com sucesso!"));
    } catch (const std::exception &) {
        m_dialogs.showMessage(QStringLiteral("**** Falha ***** Tente outra imagem."));
    }
}

void TfrmPrincipal::ConfiguracoesClick()
{
    SettingsStore store(m_folder);
    SettingsDialog dialog(store, m_dialogs, true, this);
    dialog.exec();
}

void TfrmPrincipal::Sai1Click()
{
    m_exitRequested = true;
    close();
}

void TfrmPrincipal::OpenFromTray()
{
    showNormal();
    raise();
    activateWindow();
}

void TfrmPrincipal::ReportStartProblem(const QString &text, UserDialogs::Icon icon)
{
    qWarning("%s", qPrintable(text));
    const QString prefix = icon == UserDialogs::Icon::Error     ? QStringLiteral("ERRO: ")
                           : icon == UserDialogs::Icon::Warning ? QStringLiteral("AVISO: ")
                                                                : QString();
    Add(prefix + text);
    statusBar()->showMessage(text);
    if (m_tray)
        m_tray->notify(text);
}

void TfrmPrincipal::BringToFront(const QString &reason)
{
    OpenFromTray();
    Add(reason);
}

void TfrmPrincipal::ExportarClick()
{
    const QString path = QDir(m_folder).filePath(
        QStringLiteral("Pontuaro-figuras-%1.csv").arg(QDate::currentDate().toString(Qt::ISODate)));
    try {
        OwnerFile::save(path, m_figures->dailyCsv());
        m_dialogs.showMessage(QStringLiteral("Números de cada dia exportados para %1")
                                  .arg(QDir::toNativeSeparators(path)));
    } catch (const std::exception &error) {
        m_dialogs.showMessage(failureText(error), UserDialogs::Icon::Error);
    }
}

// Closing the window while the service runs keeps the shop served: the program goes on in the
// tray, and only "Sair" (or the system) ends it.
bool TfrmPrincipal::HidesToTray() const
{
    return m_tray && m_gestor && m_askOnClose && !m_exitRequested && isVisible();
}

void TfrmPrincipal::CloseWithoutAsking()
{
    m_askOnClose = false;
    close();
}

void TfrmPrincipal::closeEvent(QCloseEvent *event)
{
    if (HidesToTray()) {
        hide();
        event->ignore();
        return;
    }
    m_encerrando = true;
    try {
        m_parlo->ShutDown(m_askOnClose);
        event->accept();
    } catch (const SilentAbort &) {
        m_encerrando = false;
        event->ignore();
    } catch (const std::exception &error) {
        // A channel that cannot close properly must not keep the program open.
        qWarning("Falha ao fechar o serviço: %s", error.what());
        event->accept();
    }
    m_askOnClose = true;
    m_exitRequested = false;
    if (event->isAccepted() && m_tray)
        QCoreApplication::quit();
}
