#pragma once

#include "common/logretention.h"
#include "erp/erpconnectionsecurity.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// A further server of the ERP's database, "host:port" in the settings.
struct ServerAddress
{
    QString host;
    int port = 3306;

    bool operator==(const ServerAddress &) const = default;
};

// The installation's own settings, in "Pontuaro.ini" beside the executable: the service's limits,
// how often the page reports unread chats, the administrator pass phrase, the database login
// used before the ERP's server configuration is applied, and the key that unscrambles that
// configuration. These are the shop's secrets: they are never logged or shown, and a file the
// program writes is owner-only.
struct InstallationSettings
{
    static constexpr const char *kFileName = "Pontuaro.ini";
    // The file's sections: the service's values, and those of the ERP's database.
    static inline const QString kServiceSection = QStringLiteral("Servico");
    static inline const QString kDatabaseSection = QStringLiteral("ERP");
    // The programme's money operations by staff.
    static inline const QString kProgrammeSection = QStringLiteral("Programa");

    int Simultaneos = 20;
    int TempoInatividade = 300000;
    // Seconds between two reports of unread chats: a customer waits half of it on average.
    int SegundosMonitor = 3;
    // Seconds the ERP's server may take to answer a statement before the connection counts as
    // lost: a server that stops answering must not hold the window for long.
    int TempoLimiteConsulta = 15;
    // Seconds between two readings of the customers' phones: a phone changed in the ERP is
    // recognised within this time (new customers are found at once).
    int SegundosAtualizacaoClientes = 60;
    // Days the attendance and console logs keep their files; 0 keeps them all.
    int DiasLogs = kDefaultLogDays;
    // Empty admits nobody as administrator.
    QString SenhaADM;
    QString defaultDatabaseUser;
    QString defaultDatabasePassword;
    // Unset when the installation has not configured it.
    std::optional<quint8> cfgScrambleKey;
    // The shop's area code (two digits), for the numbers the ERP stores without one; empty
    // takes the area code of the shop's phone in its parameters.
    QString DDD;
    // TLS on the connections to the ERP ("desligado", "preferir", "exigir"), and for "exigir"
    // the certificate file of the authority that signs the server's certificate.
    ErpConnectionSecurity::Mode TLS = ErpConnectionSecurity::Mode::Prefer;
    QString CA;
    // The shop's company in the ERP (a chain runs one ERP for many shops): its row of the
    // parameters and, with SaldoPorLoja, the only credit rows its customers are told.
    int Empresa = 1;
    bool SaldoPorLoja = false;
    // Further servers of the same database (a cluster's other nodes), tried in order after the
    // server configuration file's when a server is out of reach.
    std::vector<ServerAddress> Servidores;

    // Staff credit purchases and redeem points from the chat ("[Programa]"); off unless asked
    // for, and then only with a pass phrase of their own.
    bool LancamentosPeloWhatsApp = false;
    QString SenhaLancamentos;
    // Reais (cents) of one operation, and of one staff line's operations a day, above which
    // the administrator's pass phrase is asked.
    qint64 LimiteLancamento = 50000;
    qint64 LimiteDiaLojista = 200000;
    // The shop's hours for a person to answer, as customers who ask for one are told; empty
    // tells none.
    QString AtendimentoHumano;
    // Minutes the bot stays quiet in a chat whose partner asked for a person.
    int PausaAtendimentoMin = 30;
    // Points a customer earns when a friend she brought has her first purchase credited from the
    // chat; 0 promises none.
    int PontosIndicacao = 0;
    // Whether staff may credit and redeem: switched on, and with a pass phrase to ask.
    bool lancamentosLigados() const
    {
        return LancamentosPeloWhatsApp && !SenhaLancamentos.isEmpty();
    }

    // Reads the settings from the folder's "Pontuaro.ini". At the first start without a pass
    // phrase a random one is generated and stored. Problems (unreadable file, values that are
    // not numbers) keep the defaults and are described in `problems`; the program goes on.
    static InstallationSettings load(const QString &folder, QStringList *problems = nullptr);

    // Whether the text is an area code as the shop's numbers carry it: two digits 1 to 9.
    static bool isAreaCode(const QString &text);
    // The servers of "Servidores": "host:port" (the port 3306 when left out), separated by
    // commas, semicolons or blanks. Empty text gives none. On a malformed entry, nothing and
    // `problem` says why.
    static std::optional<std::vector<ServerAddress>> parseServers(const QString &text,
                                                                  QString *problem = nullptr);
    static QString serversText(const std::vector<ServerAddress> &servers);

    // A fresh six-character pass phrase of letters and digits that are not easily confused.
    static QString generatePassPhrase();
};
