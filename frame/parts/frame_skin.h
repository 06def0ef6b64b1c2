// CFrameSkin: the main window's skin: its pictures (textures 131 and 130, logo IDB_FRAME_LOGO, palette
// IDB_PANEL_PALETTE), the chrome buttons with their faces and tool texts, the caption strip with its two
// labels ("PLAYBACK PANEL", "RECORDING PANEL"), the logo button and the painting of the background, the bands
// and the frame.
//
// Threads: the UI thread only, but for PreloadSkinPictures.
#pragma once

#include "panel/widgets/dib.h"

#include <QRect>

class CStaticCtrl;
class QPainter;

namespace platform::ui {
class DialogForm;
}

// Decodes the shared textures of LoadPictures into the process's picture store; any thread.
void PreloadSkinPictures();

class CFrameSkin {
public:
    explicit CFrameSkin(platform::ui::DialogForm& window) : m_window(window) {}

    // False when a picture is missing.
    bool LoadPictures();
    // Faces, icons and tool texts of the chrome, the logo, the caption strip's labels. Without the switch
    // button its icon stays off.
    void SetupChrome(bool switchRemoved);
    // The always-on-top button's state and tool text follow whether the window stays on top.
    void UpdateAlwaysOnTopButton(bool topmost);
    // Scrolls the caption strip's labels by `stripOffset`.
    void MoveLabels(int stripOffset);
    // How far the caption strip scrolls from one label to the other (the strip less its margins).
    int StripTravel() const;
    CStaticCtrl* Strip() const;
    // The window's background, bands and frame; the bands around `panelArea` unless it is empty (the compact
    // view).
    void Paint(QPainter& painter, const QRect& client, const QRect& panelArea);

private:
    void PaintBands(QPainter& painter, const QRect& rect);

    platform::ui::DialogForm& m_window;
    DibHandle m_background;
    DibHandle m_frameTexture;
    DibHandle m_logo;
    Palette m_palette;
    CStaticCtrl* m_playbackLabel = nullptr;
    CStaticCtrl* m_recordingLabel = nullptr;
};
