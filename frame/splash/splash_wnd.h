// The splash window: bitmap IDB_SPLASH (or a BMP file) in a frameless, topmost window without a task-bar
// entry, centred on the screen, shown while the main window starts; it closes after 1500 ms (timer
// SplashTimerId on the UI scheduler) or at CloseSplash, whichever comes first, and repaints the main window
// at once. One per process.
//
// Thread rule: UI thread only, but for PrepareSplashPicture.
#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

inline constexpr int SplashTimerId = 1;
inline constexpr int SplashTimeoutMs = 1500;

// Stores the flag and the picture file (a file that cannot be opened for reading leaves the path empty, so
// the resource picture is used).
void EnableSplash(bool enable, const QString& pictureFile = QString());
// When enabled and no splash exists: makes one and paints it at once; a picture that cannot be loaded means
// no splash.
void ShowSplash(QWidget* mainWindow);
// Reads the resource picture and converts it to the window's pixel format, on the calling thread (any), for
// the next ShowSplash to take; nothing once a splash was shown. At most one prepared picture is held.
void PrepareSplashPicture();
// When a splash exists: destroys it, forgets it and repaints the main window at once.
void CloseSplash();

class CSplashWnd;
// The splash that exists, or null.
CSplashWnd* SplashWindow();
// How many splash windows this process has made (for tests).
int SplashWindowsMade();

class CSplashWnd final : public QWidget {
public:
    CSplashWnd(const QImage& picture, QWidget* mainWindow);
    QImage Picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_picture; // in the window's pixel format: each paint only copies it
};
