#include "dialogue/frmprincipal.h"

#include "bot/botmanager.h"
#include "browser/parlojs.h"
#include "chat/parlo.h"
#include "chat/widgetparloenvironment.h"
#include "common/failure.h"
#include "common/userdialogs.h"
#include "dialogue/dialoguecontroller.h"
#include "dialogue/settingsdialog.h"
#include "erp/addresspicture.h"
#include "erp/botdao.h"
#include "settings/settingsstore.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

const QString kCaption = QStringLiteral("Chatbot VELTRONA ++ WHATSAPP - CASHBACK");
const QString kOnline = QStringLiteral("ONLINE");
const QString kOffline = QStringLiteral("OFFLINE");
const QString kScriptSilent = QStringLiteral("SEM MONITOR");
const QSize kClientSize(920, 454);
const QRect kSideArea(560, 40, 340, 380); // anchored to all four sides of the client area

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
    m_parlo = new TParlo(*m_environment, folder, this);
    ConfigureParlo();
}

TfrmPrincipal::~TfrmPrincipal() = default;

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

    Memo1 = new QPlainTextEdit(client);
    Memo1->setReadOnly(true);
    Memo1->setMaximumBlockCount(kMaxLogLines);
    Memo1->setGeometry(24, 280, 402, 89);

    QMenu *menu = menuBar()->addMenu(QStringLiteral("Menu"));
    menu->addAction(QStringLiteral("Configurações…"), this, &TfrmPrincipal::ConfiguracoesClick);
    menu->addAction(QStringLiteral("Sair"), this, &TfrmPrincipal::Sai1Click);

    resize(kClientSize.width(), kClientSize.height() + menuBar()->sizeHint().height());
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
    m_parlo->Loaded();
}

void TfrmPrincipal::AttachDataModule(TBotDAO &dao)
{
    m_dao = &dao;
    m_controller = std::make_unique<DialogueController>(*m_parlo, dao, *this);
}

void TfrmPrincipal::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    const QSize client = centralWidget()->size();
    m_background->setGeometry(QRect(QPoint(0, 0), client));
    m_sidePicture->setGeometry(kSideArea.left(), kSideArea.top(),
                               client.width() - kClientSize.width() + kSideArea.width(),
                               client.height() - kClientSize.height() + kSideArea.height());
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
    if (!m_controller)
        return;
    try {
        // One manager for the program's life: a press after a lost connection reconnects the
        // chat channel, and the partners keep their conversations and places.
        if (!m_gestor) {
            m_gestor = new TBotManager(this);
            m_controller->Conectar(*m_gestor);
            m_gestor->setSimultaneos(m_settings.Simultaneos);
            m_gestor->setSenhaADM(m_settings.SenhaADM);
            m_gestor->setTempoInatividade(m_settings.TempoInatividade);
        }
        if (!m_parlo->Auth(false)) {
            m_parlo->SetQrCodeStyle(Ft_Http);
            m_parlo->FormQrCodeStart(true);
        }
        if (!m_parlo->FormQrCodeShowing())
            m_parlo->SetFormQrCodeShowing(true);
    } catch (const std::exception &error) {
        m_controller->RegistrarFalha(failureText(error));
    }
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
    if (lblStatus->text() != kOffline && m_controller)
        m_controller->RegistrarFalha(QStringLiteral("a conexão com o serviço de chat foi perdida; "
                                                    "\"Iniciar serviço\" conecta de novo"));
    SetStatusLabel(kOffline);
}

// Connected but deaf: the window must not go on saying "ONLINE".
void TfrmPrincipal::Parlo1PageScriptSilent(const QString &reason)
{
    if (m_controller)
        m_controller->RegistrarFalha(reason);
    SetStatusLabel(kScriptSilent);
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
    close();
}

void TfrmPrincipal::CloseWithoutAsking()
{
    m_askOnClose = false;
    close();
}

void TfrmPrincipal::closeEvent(QCloseEvent *event)
{
    try {
        m_parlo->ShutDown(m_askOnClose);
        event->accept();
    } catch (const SilentAbort &) {
        event->ignore();
    } catch (const std::exception &error) {
        // A channel that cannot close properly must not keep the program open.
        qWarning("Falha ao fechar o serviço: %s", error.what());
        event->accept();
    }
    m_askOnClose = true;
}
