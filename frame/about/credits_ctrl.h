// CCreditsCtrl: the About box's credits roll. Entries (split at a separator) scroll up one pixel per tick of
// timer CreditsTimerId on the UI scheduler, each for as many ticks as its kind's font is high; the last
// character of an entry selects its kind: tab, line feed and carriage return are the three heading kinds, "^"
// a picture (the text before it names a bitmap), anything else normal text. The widest entry of the first
// pass sets the band the roll scrolls in. The roll repeats until the timer stops with the control.
//
// Thread rule: UI thread only.
#pragma once

#include <QColor>
#include <QImage>
#include <QStringList>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>

inline constexpr int CreditsTimerId = 150;

// Kinds of entries; the first four index the fonts and markers.
enum class CreditsKind { FirstHeading = 0, SecondHeading = 1, GroupHeading = 2, Normal = 3, Picture, Empty };

class CCreditsCtrl final : public QWidget {
public:
    // A picture by bitmap name; a null image when there is none.
    using PictureLoader = std::function<QImage(const QString& name)>;

    explicit CCreditsCtrl(QWidget* parent = nullptr);
    ~CCreditsCtrl() override;

    // Splits the text at every separator (empty pieces kept) into the entries, replacing any earlier ones.
    bool SetCredits(const QString& text, QChar separator);
    // A non-zero interval replaces the index's; the index becomes the speed index.
    void SetSpeed(int index, int intervalMs);
    // Colour 0 is the background, 1 to 4 the text of the kinds in order.
    void SetColor(int index, QColor colour);
    void SetUnderline(int kind, bool underline);
    void SetTransparentPictures(bool transparent) { m_transparentPictures = transparent; }
    void SetPictureLoader(PictureLoader loader) { m_loadPicture = std::move(loader); }
    // False without entries; otherwise starts timer CreditsTimerId from the first entry.
    bool Start();
    bool Running() const;

    // One tick of the roll (what timer CreditsTimerId runs).
    void OnTick();

    // ---- the state, for the owner and tests
    const QStringList& Entries() const { return m_entries; }
    QString CurrentEntry() const { return m_current; }
    int TickCounter() const { return m_tickCounter; }
    int TicksPerEntry() const { return m_ticksPerEntry; }
    int PixelsShown() const { return m_pixelsShown; }
    bool FirstPass() const { return m_firstPass; }
    int BandWidth() const { return m_bandWidth; }
    bool PictureInProgress() const { return !m_picture.isNull(); }
    int Interval(int index) const { return m_intervals.at(std::size_t(index)); }
    int SpeedIndex() const { return m_speedIndex; }
    const QImage& Image() const { return m_image; }

    static CreditsKind KindOf(const QString& entry);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect Band() const;
    void TakeNextEntry();
    QFont KindFont(CreditsKind kind) const;
    QColor KindColour(CreditsKind kind) const;
    void ScrollBand(const QRect& band);
    void DrawPicture(QPainter& painter, const QRect& band, bool measuring);
    void DrawText(QPainter& painter, const QRect& band, bool measuring);
    void BuildStillImage();

    QStringList m_entries;
    qsizetype m_position = 0;
    QString m_current;
    int m_tickCounter = 1;
    int m_ticksPerEntry = 15;
    int m_pixelsShown = 0;
    int m_step = -1;
    bool m_firstPass = true;
    int m_bandWidth = 0;
    std::array<int, 3> m_intervals{70, 40, 10};
    int m_speedIndex = 1;
    std::array<QColor, 5> m_colours{QColor(0, 0, 0), QColor(255, 0, 0), QColor(255, 255, 0),
                                    QColor(128, 255, 0), QColor(255, 255, 255)};
    std::array<int, 4> m_heights{21, 19, 17, 15};
    std::array<bool, 4> m_underline{};
    std::array<bool, 4> m_italic{};
    bool m_transparentPictures = false;
    QImage m_picture;
    int m_pictureLeft = 0;
    QImage m_image;
    PictureLoader m_loadPicture;
};
