// CStaticCtrl: the skinned one-line text display (the panel's location and date line, the frame's lines): a
// black field in a textured border, light text in a bold font as tall as the field. Text is drawn as written
// ("&" is no mnemonic). With an alternate text set, a click shows it, in yellow, for 3000 ms. Every press is
// reported (clicked, the parent's NM_CLICK). Timers are the platform scheduler's. UI thread only.
#pragma once

#include "panel/widgets/dib.h"
#include "panel/widgets/tool_tip.h"

#include <QFont>
#include <QWidget>

#include <optional>

class CStaticCtrl : public QWidget, public CVYKToolTipAddition {
    Q_OBJECT
public:
    static constexpr int kSwapTimerId = 1;
    static constexpr int kSwapMs = 3000;

    explicit CStaticCtrl(QWidget* parent = nullptr);

    // Stores the picture (borrowed), the palette (borrowed) and the flags, and makes the font to fill the
    // field within the margin: call it once the widget has its size and its margin. A click swaps only when
    // clickSwap is set and an alternate text exists.
    virtual void SetBackground(DibHandle dib, const Palette* palette, bool clickSwap, bool highlight);
    // The owner's text: ends a shown alternate for good (the text it replaced is forgotten) and repaints.
    void SetText(const QString& text);
    // The text on display, as written.
    const QString& text() const { return m_text; }
    void SetAlternateText(const QString& text) { m_alternate = text; }
    // Whether an alternate text is on display (its timer runs).
    bool showsAlternate() const { return m_saved.has_value(); }
    void SetCentered(bool centered) { m_centered = centered; }
    void SetEndEllipsis(bool ellipsis) { m_ellipsis = ellipsis; }
    // Sets the border width when it is 0 or more; returns the argument.
    int SetMargin(int margin);
    int GetMargin() const { return m_margin; }
    const QFont& textFont() const { return m_font; }
    // The colour the text is drawn in now.
    QRgb textColor() const;
    // What the text looks like in `width` pixels: the text, or with the end ellipsis as much as fits.
    QString shownText(int width) const;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void display(const QString& text);
    void restoreSaved();

    QString m_text;
    std::optional<QString> m_saved;
    QString m_alternate;
    bool m_centered = true;
    bool m_ellipsis = false;
    bool m_clickSwap = true;
    bool m_highlight = true;
    int m_margin = 3;
    DibHandle m_background;
    const Palette* m_palette = nullptr;
    QFont m_font;
};
