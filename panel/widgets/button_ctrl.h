// CButtonCtrl: the skinned push button over the textured background, with a centred icon; drawn pressed
// while held down or while "sunken" (disabled, or a frame toggle held down). UI thread only.
#pragma once

#include "panel/widgets/button_frame.h"
#include "panel/widgets/tool_tip.h"

#include <QAbstractButton>

class CButtonCtrl : public QAbstractButton, public CVYKToolTipAddition {
    Q_OBJECT
public:
    explicit CButtonCtrl(QWidget* parent = nullptr);

    // Sets frame colour slot 0-9; other indexes are ignored. No repaint.
    void SetColor(int index, COLORREF color) { m_skin.setColor(index, color); }
    // Background and palette are borrowed. With the left edge the button is laid out one pixel wider than
    // its face and draws the row's border in its first column. No repaint.
    void SetBackground(DibHandle dib, const Palette* palette, bool leftEdge);
    // Loads the module's icon `iconId` and repaints; the current id changes nothing.
    void SetIcon(UINT iconId);
    // An icon of the owner's own pictures (the frame's); repaints.
    void SetIconPixmap(const QPixmap& icon);
    // Disabling draws the button pressed. Returns whether it was disabled before.
    bool EnableButton(bool enable);
    bool IsDisabled() const { return m_sunken; }
    // Frame only: flips the held-down state and takes the focus; returns the widget that had it.
    QWidget* ToggleDown();

    const ButtonSkin& skin() const { return m_skin; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    ButtonSkin m_skin;
    bool m_sunken = false;
    UINT m_iconId = 0;
    QPixmap m_icon;
};
