#include "dialogue/figuresstore.h"

#include "common/failure.h"
#include "common/ownerfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>

#include <array>

namespace {

const QString kDateFormat = QStringLiteral("yyyy-MM-dd");
constexpr qsizetype kSecretSize = 32;

QString hoursTable()
{
    QString columns;
    for (Measure measure : FigureCounts::kMeasures)
        columns +=
            FigureCounts::columnName(measure) + QStringLiteral(" INTEGER NOT NULL DEFAULT 0, ");
    return QStringLiteral("CREATE TABLE IF NOT EXISTS horas (dia TEXT NOT NULL, hora INTEGER NOT "
                          "NULL, %1PRIMARY KEY (dia, hora))")
        .arg(columns);
}

Failure secretFailure(const QString &path, const QString &reason)
{
    return Failure(QStringLiteral("arquivo da chave dos números %1: %2")
                       .arg(QDir::toNativeSeparators(path), reason));
}

// A file that does not hold a secret is refused and left as it is: the secret it held, if any,
// may still come back, and with it today's customers. Only a plain file is read: a pipe in its
// place would hold the program up for good.
QByteArray readSecret(const QString &path)
{
    if (!QFileInfo(path).isFile())
        throw secretFailure(path, QStringLiteral("não é um arquivo"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw secretFailure(path, file.errorString());
    const QByteArray secret = file.read(kSecretSize + 1);
    if (secret.size() != kSecretSize)
        throw secretFailure(path, QStringLiteral("arquivo danificado (não guarda uma chave)"));
    if (OwnerFile::readableByOthers(path) && !file.setPermissions(OwnerFile::kOwnerOnly))
        throw secretFailure(path, file.errorString());
    return secret;
}

// Beside the figures file, with its name.
QString secretPath(const QString &figuresPath)
{
    const QFileInfo figures(figuresPath);
    return figures.dir().filePath(figures.completeBaseName() + QStringLiteral(".chave"));
}

} // namespace

FiguresStore::FiguresStore(const QString &path)
    : m_path(path)
    , m_connection(QStringLiteral("pontuaro-figuras-%1").arg(reinterpret_cast<quintptr>(this)))
{
    prepareFile();
    m_database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    try {
        open();
        openSecret();
    } catch (const Failure &) {
        close();
        throw;
    }
}

FiguresStore::~FiguresStore()
{
    close();
}

void FiguresStore::open()
{
    if (!m_database.isValid())
        throw failure(QStringLiteral("o driver SQLite do Qt não está instalado"));
    m_database.setDatabaseName(m_path);
    if (!m_database.open())
        throw failure(m_database.lastError().text());
    // A file that is not a database fails here, on its first read.
    QSqlQuery check(m_database);
    if (!check.exec(QStringLiteral("PRAGMA quick_check")) || !check.next())
        throw failure(check.lastError().text());
    if (check.value(0).toString() != QLatin1String("ok"))
        throw failure(QStringLiteral("arquivo danificado (%1)").arg(check.value(0).toString()));
    check.finish();
    // A figure is written at every event: with the write-ahead log, synced at its checkpoints
    // only, a burst of messages does not wait for the disk at each one. A power cut may cost the
    // last few figures, never the file.
    execute(QStringLiteral("PRAGMA journal_mode = WAL"));
    execute(QStringLiteral("PRAGMA synchronous = NORMAL"));
    execute(hoursTable());
    addMissingMeasureColumns();
    execute(QStringLiteral("CREATE TABLE IF NOT EXISTS clientes (dia TEXT NOT NULL, chave TEXT NOT "
                           "NULL, PRIMARY KEY (dia, chave))"));
}

// A file of an older version lacks the columns of the measures added since: they are added
// with zeros, and its figures stay.
void FiguresStore::addMissingMeasureColumns() const
{
    QSqlQuery query(m_database);
    if (!query.exec(QStringLiteral("PRAGMA table_info(horas)")))
        throw failure(query.lastError().text());
    QSet<QString> present;
    while (query.next())
        present.insert(query.value(1).toString());
    query.finish();
    for (Measure measure : FigureCounts::kMeasures) {
        const QString column = FigureCounts::columnName(measure);
        if (!present.contains(column))
            execute(QStringLiteral("ALTER TABLE horas ADD COLUMN %1 INTEGER NOT NULL DEFAULT 0")
                        .arg(column));
    }
}

void FiguresStore::close()
{
    m_database.close();
    m_database = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connection);
}

QByteArray FiguresStore::newSecret()
{
    std::array<quint32, kSecretSize / sizeof(quint32)> words;
    QRandomGenerator::system()->generate(words.begin(), words.end());
    return QByteArray(reinterpret_cast<const char *>(words.data()), kSecretSize);
}

void FiguresStore::openSecret()
{
    const QString path = secretPath(m_path);
    if (QFileInfo::exists(path)) {
        m_secret = readSecret(path);
        return;
    }
    m_secret = newSecret();
    // Keys made without this secret never match again; made without any secret, as older
    // versions did, they give the numbers away.
    execute(QStringLiteral("DELETE FROM clientes"));
    OwnerFile::save(path, m_secret);
}

// SQLite gives its journal the database file's mode, so an owner-only file keeps everything
// owner-only from the first byte.
void FiguresStore::prepareFile() const
{
    QFile file(m_path);
    if (file.exists() && !QFileInfo(m_path).isFile())
        throw failure(QStringLiteral("não é um arquivo"));
    if (!file.exists()) {
        if (!OwnerFile::openForAppend(file))
            throw failure(file.errorString());
        return;
    }
    if (OwnerFile::readableByOthers(m_path) && !file.setPermissions(OwnerFile::kOwnerOnly))
        throw failure(file.errorString());
}

void FiguresStore::execute(const QString &statement) const
{
    QSqlQuery query(m_database);
    if (!query.exec(statement))
        throw failure(query.lastError().text());
}

Failure FiguresStore::failure(const QString &reason) const
{
    return Failure(
        QStringLiteral("arquivo de números %1: %2").arg(QDir::toNativeSeparators(m_path), reason));
}

void FiguresStore::add(QDate day, int hour, Measure measure)
{
    const QString column = FigureCounts::columnName(measure);
    QSqlQuery query(m_database);
    query.prepare(QStringLiteral("INSERT INTO horas (dia, hora, %1) VALUES (?, ?, 1) ON CONFLICT "
                                 "(dia, hora) DO UPDATE SET %1 = %1 + 1")
                      .arg(column));
    query.addBindValue(day.toString(kDateFormat));
    query.addBindValue(hour);
    if (!query.exec())
        throw failure(query.lastError().text());
}

void FiguresStore::addCustomer(QDate day, const QByteArray &key)
{
    QSqlQuery query(m_database);
    query.prepare(QStringLiteral("INSERT OR IGNORE INTO clientes (dia, chave) VALUES (?, ?)"));
    query.addBindValue(day.toString(kDateFormat));
    query.addBindValue(QString::fromLatin1(key));
    if (!query.exec())
        throw failure(query.lastError().text());
}

void FiguresStore::forgetCustomersBefore(QDate day)
{
    QSqlQuery query(m_database);
    query.prepare(QStringLiteral("DELETE FROM clientes WHERE dia < ?"));
    query.addBindValue(day.toString(kDateFormat));
    if (!query.exec())
        throw failure(query.lastError().text());
}

std::map<QDate, FiguresStore::Hours> FiguresStore::load() const
{
    QString columns;
    for (Measure measure : FigureCounts::kMeasures)
        columns += QStringLiteral(", ") + FigureCounts::columnName(measure);
    QSqlQuery query(m_database);
    if (!query.exec(QStringLiteral("SELECT dia, hora%1 FROM horas").arg(columns)))
        throw failure(query.lastError().text());
    std::map<QDate, Hours> days;
    while (query.next()) {
        const QDate day = QDate::fromString(query.value(0).toString(), kDateFormat);
        const int hour = query.value(1).toInt();
        // A row no programme wrote is left out rather than shown in the wrong place.
        if (!day.isValid() || hour < 0 || hour > 23)
            continue;
        FigureCounts &counts = days[day][static_cast<std::size_t>(hour)];
        int column = 2;
        for (Measure measure : FigureCounts::kMeasures)
            counts.add(measure, query.value(column++).toInt());
    }
    return days;
}

QSet<QByteArray> FiguresStore::customers(QDate day) const
{
    QSqlQuery query(m_database);
    query.prepare(QStringLiteral("SELECT chave FROM clientes WHERE dia = ?"));
    query.addBindValue(day.toString(kDateFormat));
    if (!query.exec())
        throw failure(query.lastError().text());
    QSet<QByteArray> keys;
    while (query.next())
        keys.insert(query.value(0).toString().toLatin1());
    return keys;
}
