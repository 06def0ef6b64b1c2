// Frame only: a picture drawn with one colour left out, and the static that shows one. UI thread only.
#pragma once

#include "panel/widgets/dib.h"

#include <QWidget>

#include <memory>

class CTransparentBitmap {
public:
    // Loads the module's bitmap `id`; false when it is missing.
    bool Load(UINT id);
    // Takes a picture directly (pictures not in the module's resources).
    void SetPicture(QImage picture) { m_picture = std::move(picture); }
    int GetWidth() const { return m_picture.width(); }
    int GetHeight() const { return m_picture.height(); }
    // Draws the picture at (x, y), leaving out every pixel of colour `transparent`.
    void DrawTransparent(QPainter& painter, int x, int y, COLORREF transparent) const;

private:
    QImage m_picture;
};

class CBitmapStatic : public QWidget {
public:
    explicit CBitmapStatic(QWidget* parent = nullptr) : QWidget(parent) {}
    // Loads the module's bitmap `id`; without it the static paints nothing. The colour is kept either way.
    bool LoadBitmap(UINT id, COLORREF transparent);
    void SetPosition(int x, int y);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<CTransparentBitmap> m_bitmap;
    int m_x = 0;
    int m_y = 0;
    COLORREF m_transparent = 0;
};
