// PanelRange: the range, the position and the breaks of the player panel. How the range overview, the three
// time fields and the message line follow the current audio and the player; how drags, keys, typed times and
// double clicks change the range and the position; the measured gaps, the range texts (duration and size) and
// the break texts. Positions are milliseconds of the audio; times are DATEs.
//
// Threads: the UI thread only.
#pragma once

#include "interfaces/vyk_audio.h"
#include "panel/widgets/edit_time_ctrl.h"
#include "panel/widgets/message_line.h"
#include "panel/widgets/range_slider.h"

#include <QObject>
#include <QPointer>

#include <array>
#include <map>

class PanelHost;
class PanelTransport;

// The widgets the range drives; any may be missing.
struct RangeWidgets {
    QPointer<CAudioRangeCtl> range;
    std::array<QPointer<CVYKEditTimeCtl>, 3> timeFields; // play time, range start, range end
    QPointer<CMultiLineTextCtrl> messageLine;
};

class PanelRange {
public:
    PanelRange(PanelHost& host, PanelTransport& transport);

    // Takes the face's widgets and follows their drags, typed times and double clicks.
    void SetWidgets(const RangeWidgets& widgets);

    LONG RangeStartPosition() const { return m_span.startPosition; }
    LONG RangeEndPosition() const { return m_span.endPosition; }

    // ---- the current audio
    // New audio opened: every display starts over at its day.
    void OnAudioOpened(const QString& location, DATE date);
    void OnAudioLengthChanged(DATE audioStart, DATE audioEnd, LONG length);
    void OnAudioRangeChanged(LONG startPosition, LONG endPosition, DATE rangeStart, DATE rangeEnd);
    void OnAudioBreaksChanged(const Variant& breaks);
    void OnDataAvailable(LONG startPosition, LONG endPosition);
    void OnStatusMessage(SHORT kind, const QString& text, const QString& helpFile, LONG helpContext);
    // What an opening waits for, as a notice until it is over (an empty text takes the notice away); data
    // arriving meanwhile for the audio shown leaves it.
    void ShowWaiting(const QString& text);
    // No audio: the overview, the fields and the message line empty, the gaps forgotten.
    void Reset();
    // The time fields convert through the audio (null: they let go of it).
    void AttachTimeFields(IVYKAudioInfo* audio);

    // ---- the player
    void OnPlayPosition(LONG ms);

    // ---- commands and fields
    // The range and position keys (ID_PANEL_POSITION_FORWARD .. ID_PANEL_EDIT_RANGE_END).
    void OnRangeCommand(UINT id);
    // A time accepted by time field `fieldId` (IDC_PANEL_PLAY_TIME, IDC_PANEL_RANGE_END,
    // IDC_PANEL_RANGE_START) with its scroll code; the result is the field's answer: 0 or 1 when nothing was
    // applied, else the applying call's HRESULT.
    int OnEditTimeChanged(int fieldId, DATE time, int code);
    void OnEditTimeDoubleClick(int fieldId);
    // Abandons edits in the time fields.
    void CancelTimeFieldEdits();

    // "Selected Field": the range text selected when the message line has none (0 duration, 1 size), as the
    // line shows it now.
    LONG SelectedField();
    void SetSelectedField(LONG field) { m_selectedField = field; }

private:
    // Measured gaps, by the position just before a break (break - 1): the times either side, for the break
    // texts and the breaks the panel reports.
    struct Gap {
        DATE before = 0;
        DATE after = 0;
    };
    // The audio's day, its range and length as the audio's events told them.
    struct Span {
        DATE dayStart = 0, dayEnd = 0, rangeStart = 0, rangeEnd = 0;
        LONG length = 0, startPosition = 0, endPosition = 0;
    };

    void OnPositionChanging(int pos);
    void OnPositionSet(int pos);
    void OnSelectionChanging(int start, int end);
    void OnSelectionSet(int start, int end);
    // Puts the range to the audio: start or end -1 leaves that end.
    void SetAudioRange(int start, int end);
    void ShowBreakText(int pos);
    QString BreakText(int pos);
    void UpdateRangeDuration();
    void UpdateRangeSize();
    void PostRangeSizeUpdate();
    void SetRangeMessage(int& handle, const QString& text);

    PanelHost& m_host;
    PanelTransport& m_transport;
    RangeWidgets m_widgets;
    Span m_span;
    std::map<LONG, Gap> m_gaps;
    int m_durationMessage = -1; // the message line's handles of the range texts (-1: not added yet)
    int m_sizeMessage = -1;
    LONG m_selectedField = 1;
    QString m_waiting;    // what an opening waits for, shown meanwhile
    QObject m_postTarget; // connections and posted updates die with the range
};
