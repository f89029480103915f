/*
 * Turns separated text into rows of strings that can be asked for by column name. An import clears
 * the old table, splits the text into lines, makes the columns from the first line and then one
 * record from each further line. Columns have to come first, because a record takes its length
 * from them.
 */
#include "browser/csvimport.h"

#include "common/failure.h"

namespace {

const QChar kQuote = QLatin1Char('"');

bool isBlank(QChar c)
{
    return c.unicode() <= 32;
}

// Drops characters with codes 0 to 32 from both ends.
QString trimBlanks(const QString &text)
{
    qsizetype first = 0;
    qsizetype end = text.size();
    while (first < end && isBlank(text.at(first)))
        ++first;
    while (end > first && isBlank(text.at(end - 1)))
        --end;
    return text.mid(first, end - first);
}

// One name of the column line from `position` on: leading blanks skipped, a name in quotation
// marks may hold the separator ("" stands for one quotation mark). Leaves `position` on the
// separator that ends the name, or at the end of the line.
QString readColumnName(const QString &line, qsizetype &position, QChar separator)
{
    while (position < line.size() && isBlank(line.at(position)))
        ++position;
    QString name;
    if (position < line.size() && line.at(position) == kQuote) {
        ++position;
        while (position < line.size()) {
            // Trace for "a""b";c with its quotation marks: a is taken, the doubled mark gives one
            // mark, b is taken, and the next mark, followed by the separator, ends the quoted
            // part. The name is a"b.
            const QChar c = line.at(position++);
            if (c != kQuote) {
                name.append(c);
            } else if (position < line.size() && line.at(position) == kQuote) {
                name.append(kQuote);
                ++position;
            } else {
                break;
            }
        }
    }
    // Takes an unquoted name whole, trailing blanks included, and also whatever stands between a
    // closing quotation mark and the separator.
    while (position < line.size() && line.at(position) != separator)
        name.append(line.at(position++));
    return name;
}

QStringList splitColumnNames(const QString &line, QChar separator)
{
    QStringList names;
    qsizetype position = 0;
    names.append(readColumnName(line, position, separator));
    // Stopping on a separator means another name follows, even an empty one: "a;b;" gives a, b and
    // an empty name.
    while (position < line.size()) {
        ++position;
        names.append(readColumnName(line, position, separator));
    }
    return names;
}

bool hasRepeatedName(const QStringList &names)
{
    for (qsizetype i = 0; i < names.size(); ++i) {
        for (qsizetype j = i + 1; j < names.size(); ++j) {
            // Empty names may repeat, as FieldByName refuses an empty name anyway.
            if (!names.at(i).isEmpty() &&
                names.at(i).compare(names.at(j), Qt::CaseInsensitive) == 0)
                return true;
        }
    }
    return false;
}

} // namespace

QStringList SplitTextLines(const QString &text)
{
    QString normalized = text;
    // CR LF goes first; otherwise the next replacement would make two line ends of it.
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalized.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = normalized.split(QLatin1Char('\n'));
    // Splitting gives at least one element, so last() is valid. Empty text gives one empty line,
    // which goes here and leaves no lines.
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

bool TCSVImport::ImportarCSV_viaTexto(const QString &text)
{
    Reset();
    FLinhas = SplitTextLines(text);
    return ProcessarCriacaoCSV();
}

QString TCSVImport::FieldByName(qsizetype record, const QString &name) const
{
    qsizetype column = FCampos.size() - 1;
    while (column >= 0 && FCampos.at(column).compare(name, Qt::CaseInsensitive) != 0)
        --column;
    if (name.isEmpty() || column < 0)
        throw Failure(QStringLiteral("Coluna %1 não encontrada").arg(name));
    if (record < 0 || record >= FRegistros.size())
        throw Failure(QStringLiteral("Registro %1 não encontrado").arg(record));
    // In range for every record, since CriarValor makes each as long as FCampos.
    return FRegistros.at(record).at(column);
}

void TCSVImport::Reset()
{
    FLinhas.clear();
    FCampos.clear();
    FRegistros.clear();
}

bool TCSVImport::ProcessarCriacaoCSV()
{
    if (FLinhas.isEmpty() || !CriarCampos(FLinhas.first())) {
        Reset();
        return false;
    }
    for (qsizetype i = 1; i < FLinhas.size(); ++i)
        CriarValor(FLinhas.at(i));
    return true;
}

bool TCSVImport::CriarCampos(const QString &line)
{
    const QStringList names = splitColumnNames(line, FSeparador);
    if (hasRepeatedName(names))
        return false;
    FCampos = names;
    return true;
}

void TCSVImport::CriarValor(QString line)
{
    // An empty field between two separators still counts as a field.
    const QString pair = QString(2, FSeparador);
    const QString pairWithBlank = QString(FSeparador) + QLatin1Char(' ') + FSeparador;
    // One pass misses overlapping pairs: "a;;;b" becomes "a; ;;b", then "a; ; ;b". trimBlanks
    // takes the added blank out again.
    while (line.contains(pair))
        line.replace(pair, pairWithBlank);

    const QStringList values = line.split(FSeparador);
    // Starts with an empty string per column: missing values stay empty and surplus ones are
    // dropped.
    QStringList record(FCampos.size());
    for (qsizetype i = 0; i < record.size() && i < values.size(); ++i)
        record[i] = trimBlanks(values.at(i)).left(kColumnSize);
    FRegistros.append(record);
}
