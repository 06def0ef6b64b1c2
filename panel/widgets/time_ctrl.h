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
    // Digit size in tenths of a point; a new size also sets the caption to 8 points.
    void SetFontSize(int tenthPoints);
    int fontSize() const { return m_fontSize; }
    // Written as " %H:%M:%S" when set, else in the user's locale with the zero time as " --:--:--".
    void Set24Hour(bool on) { m_24Hour = on; }
    void SetTime(const SYSTEMTIME& time);
    FILETIME GetFileTime() const;

    // The shown text: lead character at 0, hours at 1-2, minutes at 4-5, seconds at 7-8.
    QString TimeText() const;
    // Width and height of a full time text in the bold digit font.
    QSize CalcTextSize() const;
    int GetTextAscent() const;

    const QFont& captionFont() const { return m_captionFont; }
    const QFont& boldDigitFont() const { return m_boldFont; }

protected:
    void Draw(QPainter& painter) override;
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
