/*
 * Turns a template's face and point size into a pixel font, measures that font's base units, and
 * converts template units into pixels. TemplateMetrics chains these steps: font, then base units,
 * then the dialog's pixel size.
 */
#include "platform/ui/dialog_template.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QStringList>

#include <algorithm>

namespace platform::ui {

namespace {

const QString liberationSans = QStringLiteral("Liberation Sans");
const QString dejaVuSans = QStringLiteral("DejaVu Sans");
const QString dejaVuSansMono = QStringLiteral("DejaVu Sans Mono");

bool installed(const QString& family)
{
    return QFontDatabase::families().contains(family, Qt::CaseInsensitive);
}

} // namespace

const DialogItem* DialogTemplate::item(int id) const
{
    // The first item with the id wins, which matters for the shared ids.
    for (const DialogItem& entry : items)
        if (entry.id == id) return &entry;
    return nullptr;
}

QString substituteFontFamily(const QString& templateFace)
{
    const QString face = templateFace.trimmed();
    if (face.compare(QLatin1String("Fixedsys"), Qt::CaseInsensitive) == 0) return dejaVuSansMono;
    const bool sans = face.isEmpty() ||
                      face.compare(QLatin1String("MS Sans Serif"), Qt::CaseInsensitive) == 0 ||
                      face.compare(QLatin1String("MS Shell Dlg"), Qt::CaseInsensitive) == 0 ||
                      face.compare(QLatin1String("Arial"), Qt::CaseInsensitive) == 0;
    if (sans) return installed(liberationSans) ? liberationSans : dejaVuSans;
    // An uninstalled face falls back to dejaVuSans.
    return installed(face) ? face : dejaVuSans;
}

QFont templateFont(const QString& templateFace, int pointSize, int dpi)
{
    QFont font(substituteFontFamily(templateFace));
    // The old font mapper asked for a character height of -MulDiv(points, dpi, 72): rounded to the nearest.
    font.setPixelSize(std::max(1, (pointSize * dpi + 36) / 72));
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

BaseUnits measureBaseUnits(const QFont& font)
{
    const QFontMetrics metrics(font);
    const int letters =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The average width of the 52 letters, rounded: 312 pixels give 312 / 26 = 12, then (12 + 1) /
    // 2 = 6.
    return {(letters / 26 + 1) / 2, metrics.height()};
}

int unitsToPixelsX(int units, const BaseUnits& base)
{
    // Multiplied before dividing: 50 units at base.x 6 give 300 / 4 = 75 pixels.
    return units * base.x / 4;
}

int unitsToPixelsY(int units, const BaseUnits& base)
{
    // 14 units at base.y 13 give 182 / 8 = 22 pixels, truncated.
    return units * base.y / 8;
}

QSize unitsToPixels(const QSize& units, const BaseUnits& base)
{
    return {unitsToPixelsX(units.width(), base), unitsToPixelsY(units.height(), base)};
}

QRect unitsToPixels(const QRect& units, const BaseUnits& base)
{
    return {QPoint(unitsToPixelsX(units.x(), base), unitsToPixelsY(units.y(), base)),
            unitsToPixels(units.size(), base)};
}

TemplateMetrics::TemplateMetrics(const DialogTemplate& dialog, int dpi)
    : m_font(templateFont(dialog.fontFace, dialog.pointSize, dpi)), m_base(measureBaseUnits(m_font)),
      m_pixelSize(unitsToPixels(dialog.size, m_base))
{
}

} // namespace platform::ui
