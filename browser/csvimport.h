#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The lines of a text as a text list reads them: a line ends at CR LF, CR or LF, and a line
// break at the very end does not start another, empty line.
QStringList SplitTextLines(const QString &text);

// A small reader of ";"-separated text into an in-memory table of text columns: the first line
// names the columns, every further line is one record.
class TCSVImport
{
public:
    // Values longer than a column holds are cut to this many characters.
    static constexpr qsizetype kColumnSize = 100;

    // Reads the whole text into a new table. False, with an empty table, when the text has no
    // lines or its first line names a column twice. A column without a name cannot be asked
    // for.
    bool ImportarCSV_viaTexto(const QString &text);

    const QStringList &Campos() const { return FCampos; }
    qsizetype RecordCount() const { return FRegistros.size(); }
    // A record's value of a column named without regard to case; throws Failure when the
    // table has no such column or record.
    QString FieldByName(qsizetype record, const QString &name) const;

private:
    void Reset();
    bool ProcessarCriacaoCSV();
    bool CriarCampos(const QString &line);
    void CriarValor(QString line);

    QChar FSeparador = QLatin1Char(';');
    QStringList FLinhas;
    QStringList FCampos;
    QList<QStringList> FRegistros;
};
