// CLedCtrl: a channel's on/off button in the skinned frame (drawn pressed while on) showing the channel's
// level as an 18 x 18 picture: a two-state light or one of five level steps in four styles. CLabelCtrl: a
// small caption drawn centred over whatever lies beneath it. UI thread only.
#pragma once

#include "panel/widgets/button_frame.h"
#include "panel/widgets/tool_tip.h"

#include <QAbstractButton>
#include <QPixmap>

#include <vector>

class CLedCtrl : public QAbstractButton, public CVYKToolTipAddition {
    Q_OBJECT
    // Read by tests through the panel's face.
    Q_PROPERTY(bool check READ GetCheck)
    Q_PROPERTY(int levelStep READ LevelStep)
public:
    static constexpr int kCellSize = 18;
    static constexpr UINT kDisplayTypes = 5;

    explicit CLedCtrl(QWidget* parent = nullptr);

    void SetColor(int index, COLORREF color) { m_skin.setColor(index, color); }
    // As the push button's: borrowed, no repaint; the left edge widens the button by its border column.
    void SetBackground(DibHandle dib, const Palette* palette, bool leftEdge);
    void SetCheck(bool on);
    bool GetCheck() const { return m_check; }
    // Repaints only when the level step changes.
    void SetLevel(UINT level);
    // Types 0-4; others are refused and keep the pictures.
    bool SetDisplayType(UINT type);
    UINT displayType() const { return m_type; }
    // At least one entry, the first not 0, each above the one before; otherwise refused and kept.
    bool SetThresholds(const std::vector<UINT>& thresholds);
    const std::vector<UINT>& thresholds() const { return m_thresholds; }

    // Leading thresholds not above the level.
    int LevelStep() const;
    // The picture cell shown, or -1 when the step has no picture (more thresholds than pictures).
    int PictureCell() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    ButtonSkin m_skin;
    UINT m_level = 0;
    bool m_check = false;
    UINT m_type = 0;
    std::vector<UINT> m_thresholds = {8388096, 16776192, 33552384, 134209536};
    QPixmap m_strip;
};

class CLabelCtrl : public QWidget {
public:
    explicit CLabelCtrl(const QString& text = {}, QWidget* parent = nullptr);
    void SetText(const QString& text);
    QString text() const { return m_text; }
    // The small monospace face the labels are drawn in.
    static QFont labelFont();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};
