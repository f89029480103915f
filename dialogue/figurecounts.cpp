/*
 * Names the column of a measure and adds one set of figures to another, measure by measure, as
 * when the hours of a day are summed.
 */
#include "dialogue/figurecounts.h"

QString FigureCounts::columnName(Measure measure)
{
    switch (measure) {
    case Measure::Interactions:
        return QStringLiteral("interacoes");
    case Measure::Customers:
        return QStringLiteral("clientes");
    case Measure::Newcomers:
        return QStringLiteral("novos_cadastros");
    case Measure::PointsConsulted:
        return QStringLiteral("consultas_pontos");
    case Measure::StaffLookups:
        return QStringLiteral("consultas_lojista");
    case Measure::Errors:
        return QStringLiteral("erros");
    case Measure::StaffOperations:
        return QStringLiteral("lancamentos_lojista");
    case Measure::DataDeletions:
        return QStringLiteral("pedidos_apagar_dados");
    }
    // The switch has no default, so a compiler that warns about unhandled enumerators can point
    // out a measure without a name; a value outside the enumeration ends here with a null string.
    return QString();
}

FigureCounts &FigureCounts::operator+=(const FigureCounts &other)
{
    for (std::size_t i = 0; i < m_values.size(); ++i)
        m_values[i] += other.m_values[i];
    return *this;
}
