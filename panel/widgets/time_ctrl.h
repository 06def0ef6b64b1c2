// CVykTimeCtrl: a time of day in large bold digits in fixed cells (lead character, hours, minutes, seconds),
// with an optional caption above. The lead character is a blank, or an apostrophe for an afternoon time in a
// 12-hour locale. UI thread only.
#pragma once

#include "panel/widgets/vyk_control.h"
#include "platform/locale/system_time.h"

#include <QFont>

class CVykTimeCtrl : public CVYKControl {
public:
    explicit CVykTimeCtrl(QWidget* parent = nullptr);

    void SetTitle(const QString& title) { m_title = title; }
    // The caption's height, 0 without a caption.
    int captionHeight() const;
    // Digit size in tenths of a point; a new size also sets the caption to 8 points.
    void SetFontSize(int tenthPoints);
    int fontSize() const { return m_fontSize; }
    // SetFontSize(tenthPoints), reduced when GetTextAscent() exceeds `height`: to tenthPoints x height /
    // ascent, then a tenth of a point at a time while the font's rounding still leaves it too tall.
    void FitFontSize(int tenthPoints, int height);
    // The content's height below the caption: what the digits have.
    int digitAreaHeight() const { return contentRect().height() - captionHeight(); }
    // Written as " %H:%M:%S" when set, else in the user's locale with the zero time as " --:--:--".
    void Set24Hour(bool on) { m_24Hour = on; }
    void SetTime(const SYSTEMTIME& time);
    FILETIME GetFileTime() const;
    const SYSTEMTIME& shownTime() const { return m_time; }

    // The shown text: lead character at 0, hours at 1-2, minutes at 4-5, seconds at 7-8.
    QString TimeText() const { return TimeTextOf(m_time); }
    QString TimeTextOf(const SYSTEMTIME& time) const;
    // Width and height of a full time text in the bold digit font.
    QSize CalcTextSize() const;
    int GetTextAscent() const;

    const QFont& captionFont() const { return m_captionFont; }
    const QFont& boldDigitFont() const { return m_boldFont; }

    // Cells of the text: 0 the lead character, 1 hours, 2 minutes, 3 seconds.
    static constexpr int kHourCell = 1;
    static constexpr int kMinuteCell = 2;
    static constexpr int kSecondCell = 3;
    // Where cell 1-3 lies when the text starts at `origin` (top left).
    QRect cellRect(int cell, QPoint origin) const;

protected:
    void Draw(QPainter& painter) override;
    // Draws the caption centred at the top of the content; returns its height (0 without a caption).
    int drawCaption(QPainter& painter);
    // Draws the text's cells from `origin` (top left); cell `highlighted` (1-3, or 0 for none) on
    // `highlight`.
    void drawCells(QPainter& painter, QPoint origin, const QString& text, int highlighted, QRgb highlight);
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void makeFonts(int captionTenthPoints);

    bool m_24Hour = false;
    SYSTEMTIME m_time{};
    QString m_title;
    COLORREF m_digitColor;
    COLORREF m_captionColor;
    int m_fontSize = 120;
    QFont m_digitFont;
    QFont m_captionFont;
    QFont m_boldFont;
};
