// The range, the position and the breaks (player_panel_range.h).
#include "panel/player_panel_range.h"

#include "interfaces/vyk_panel.h"
#include "panel/player_panel_codes.h"
#include "panel/player_panel_host.h"
#include "panel/player_panel_keys.h"
#include "panel/player_panel_strings.h"
#include "panel/player_panel_template.h"
#include "panel/player_panel_transport.h"
#include "platform/com/activation.h"
#include "platform/com/persistence.h"
#include "platform/com/variant.h"
#include "shared/errors/error_box.h"
#include "shared/errors/module_resources.h"
#include "shared/time/date_time_format.h"
#include "shared/time/vyk_date_time.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr COLORREF kRangeMessageColor = 0x02000000 | 0xD6D66B; // palette colour of 107, 214, 214
constexpr COLORREF kBreakTextColor = 0x02000000 | 0x00FFFF;    // palette colour of 255, 255, 0
// A light blue: pure blue on the line's black is too dark to read (contrast about 2.4:1; this one about 9:1).
constexpr COLORREF kStatusErrorColor = 0x02000000 | 0xFFB080;   // palette colour of 128, 176, 255
constexpr COLORREF kStatusPassingColor = 0x02000000 | 0x00FFFF; // yellow
constexpr UINT kBreakTextMs = 3000;
constexpr UINT kStatusPassingMs = 1000;

// Converts through CVykFileTime and returns it as a FILETIME.
FILETIME fileTimeOf(DATE date)
{
    CVykFileTime time;
    time.FromDate(date);
    return time;
}

// "%d:%02d:%02d" of a span in milliseconds, in whole seconds (as the audio's own reports give its length),
// hours counted past a day.
QString durationText(LONGLONG ms)
{
    // A negative span counts as zero and the remainder is truncated. For example, 3,723,999 ms
    // gives 3723 s and "1:02:03", and 90,000,000 ms gives "25:00:00".
    const LONGLONG seconds = std::max<LONGLONG>(ms, 0) / 1000;
    return QString::asprintf("%lld:%02d:%02d", static_cast<long long>(seconds / 3600), int(seconds / 60 % 60),
                             int(seconds % 60));
}

// "%H:%M:%S" of a span in milliseconds, to the nearest second, hours within the day.
QString spanClockText(LONG ms)
{
    // The +500 rounds to the nearest second, so 1,499 gives 1 s and 1,500 gives 2 s. Hours wrap at
    // 24, so 90,000,000 ms gives "01:00:00".
    const LONG seconds = (std::max<LONG>(ms, 0) + 500) / 1000;
    return QString::asprintf("%02d:%02d:%02d", int(seconds / 3600 % 24), int(seconds / 60 % 60),
                             int(seconds % 60));
}

// The whole seconds of a date-time, as the time fields show it (through the file time, which runs on
// where a date before the zero date runs backwards within its day).
std::uint64_t wholeSecondOf(DATE time)
{
    // FILETIME counts 100-nanosecond units, so dividing by ten million gives whole seconds.
    return fileTimeOf(time).value() / 10000000u;
}

// Whether the audio is of the disk source's class, whose files never change once written.
bool isDiskSourceAudio(IUnknown* audio)
{
    // The caller must pass a non-null audio. An unknown ProgID, a missing IPersist or a failed
    // GetClassID all give false.
    CLSID diskClass{}, audioClass{};
    ComPtr<IPersist> persist;
    if (FAILED(CLSIDFromProgID(QStringLiteral("VYK.OpenFromDisk"), &diskClass))) return false;
    if (FAILED(audio->QueryInterface(IPersist::iid, persist.putVoid())) ||
        FAILED(persist->GetClassID(&audioClass)))
        return false;
    return audioClass == diskClass;
}

} // namespace

PanelRange::PanelRange(PanelHost& host, PanelTransport& transport) : m_host(host), m_transport(transport) {}

void PanelRange::SetWidgets(const RangeWidgets& widgets)
{
    m_widgets = widgets;
    if (CAudioRangeCtl* range = m_widgets.range) {
        // Every connection uses m_postTarget as its context, so the lambdas that capture this stop
        // with that member.
        QObject::connect(range, &CAudioRangeCtl::posChanging, &m_postTarget,
                         [this](int p) { OnPositionChanging(p); });
        QObject::connect(range, &CAudioRangeCtl::posSet, &m_postTarget, [this](int p) { OnPositionSet(p); });
        QObject::connect(range, &CAudioRangeCtl::selChanging, &m_postTarget,
                         [this](int start, int end) { OnSelectionChanging(start, end); });
        QObject::connect(range, &CAudioRangeCtl::selSet, &m_postTarget,
                         [this](int start, int end) { OnSelectionSet(start, end); });
        QObject::connect(range, &CAudioRangeCtl::breakHover, &m_postTarget,
                         [this](int p) { ShowBreakText(p); });
    }
    // Index order of timeFields: 0 is the play time, 1 the range start, 2 the range end.
    static constexpr int ids[] = {IDC_PANEL_PLAY_TIME, IDC_PANEL_RANGE_START, IDC_PANEL_RANGE_END};
    for (int i = 0; i < 3; ++i) {
        CVYKEditTimeCtl* field = m_widgets.timeFields[i];
        if (!field) continue;
        const int id = ids[i];
        field->SetChangedHandler(
            [this, id](DATE time, int code) { return OnEditTimeChanged(id, time, code); });
        // Keys claimed by the panel's own key table or its accelerator table are left for the
        // panel rather than taken by the field.
        field->SetReservedKeys([](const QKeyEvent& key) {
            return PanelOwnKeys().commandFor(key) || PanelAcceleratorTable().commandFor(key);
        });
        QObject::connect(field, &CVYKEditTimeCtl::doubleClicked, &m_postTarget,
                         [this, id] { OnEditTimeDoubleClick(id); });
    }
}

void PanelRange::Reset()
{
    m_gaps.clear();
    // With the handles at -1, SetRangeMessage adds fresh messages instead of updating removed
    // ones.
    m_durationMessage = m_sizeMessage = -1; // the line is emptied
    // The gap cache and the handles are reset even when there is no face; only the widgets need
    // one.
    if (!m_host.Face()) return;
    if (m_widgets.messageLine) m_widgets.messageLine->RemoveAllMessages();
    for (CVYKEditTimeCtl* field : m_widgets.timeFields) {
        if (!field) continue;
        field->Clear();
        field->setEnabled(false);
    }
    if (CAudioRangeCtl* range = m_widgets.range) {
        range->SetRange(0, 0);
        range->SetSelection(0, 0);
        range->SetPos(0);
        range->ClearTics();
        range->ClearAvailableRanges();
        range->update();
    }
}

void PanelRange::AttachTimeFields(IVYKAudioInfo* audio)
{
    for (CVYKEditTimeCtl* field : m_widgets.timeFields) {
        if (field) field->SetAudio(audio);
    }
}

void PanelRange::CancelTimeFieldEdits()
{
    for (CVYKEditTimeCtl* field : m_widgets.timeFields) {
        if (field) field->CancelEdit();
    }
}

LONG PanelRange::SelectedField()
{
    if (CMultiLineTextCtrl* line = m_widgets.messageLine) {
        const int selected = line->GetSelectedMessage();
        // The message the user selected on the line decides the field: the size message gives 1
        // and the duration message gives 0. With no match, the remembered value stays.
        if (selected >= 0 && selected == m_sizeMessage) m_selectedField = 1;
        if (selected >= 0 && selected == m_durationMessage) m_selectedField = 0;
    }
    return m_selectedField;
}

// ---- the audio's events

void PanelRange::OnAudioOpened(const QString& location, DATE date)
{
    m_span = Span();
    // All four dates start at the opening date until the length and range events replace them.
    m_span.dayStart = m_span.dayEnd = m_span.rangeStart = m_span.rangeEnd = date;
    if (!m_host.Face()) return;
    for (CVYKEditTimeCtl* field : m_widgets.timeFields) {
        if (!field) continue;
        field->setEnabled(true);
        field->Set24Hour(location.isEmpty());
    }
    if (m_widgets.timeFields[0]) m_widgets.timeFields[0]->SetTime(date);
    if (m_widgets.range) m_widgets.range->SetPos(0);
}

void PanelRange::OnAudioLengthChanged(DATE audioStart, DATE audioEnd, LONG length)
{
    m_span.dayStart = audioStart;
    m_span.dayEnd = audioEnd;
    m_span.length = length;
    // The overview works in positions from 0 to the length, while the range fields are limited to
    // the audio's first and last time.
    if (m_widgets.range) m_widgets.range->SetRange(0, length);
    for (int i : {1, 2}) {
        if (CVYKEditTimeCtl* field = m_widgets.timeFields[i])
            field->SetTimeLimits(fileTimeOf(audioStart), fileTimeOf(audioEnd));
    }
    m_host.Fire(DISPID_PANELEVENTS_AUDIOLENGTHCHANGED, Variant::fromDate(audioStart),
                Variant::fromDate(audioEnd));
}

void PanelRange::OnAudioRangeChanged(LONG startPosition, LONG endPosition, DATE rangeStart, DATE rangeEnd)
{
    m_span.startPosition = startPosition;
    m_span.endPosition = endPosition;
    m_span.rangeStart = rangeStart;
    m_span.rangeEnd = rangeEnd;
    if (CAudioRangeCtl* range = m_widgets.range) {
        // The range comes later than a position set just before it: the overview clamps the player's own
        // position, not the one its last event showed (that would seek the player back to the range).
        LONG position = 0;
        IVYKPlayer* player = m_host.Player();
        // The overview's position is set only when the player reports its play time.
        if (player && SUCCEEDED(player->get_PlayTime(&position))) range->SetPos(int(position));
        range->SetSelection(startPosition, endPosition);
    }
    if (m_host.Face()) {
        if (m_widgets.timeFields[0])
            m_widgets.timeFields[0]->SetTimeLimits(fileTimeOf(rangeStart), fileTimeOf(rangeEnd));
        if (m_widgets.timeFields[1]) m_widgets.timeFields[1]->SetTime(rangeStart);
        if (m_widgets.timeFields[2]) m_widgets.timeFields[2]->SetTime(rangeEnd);
    }
    // A range end short of the audio's length calls StopFollowing.
    if (endPosition < m_span.length) m_transport.StopFollowing();
    // Queued, so the size text is computed after this event has returned, through UpdateRangeSize.
    PostRangeSizeUpdate();
    m_host.Fire(DISPID_PANELEVENTS_AUDIORANGECHANGED, Variant::fromDate(rangeStart),
                Variant::fromDate(rangeEnd));
}

void PanelRange::OnAudioBreaksChanged(const Variant& breaks)
{
    AssertPanelThread("PanelRange");
    const platform::SafeArray* positions = breaks.parray();
    IVYKAudioInfo* audio = m_host.Audio();
    // Only an array of 32-bit integers is accepted, and only while audio is open.
    if (breaks.vt() != (VT_ARRAY | VT_I4) || !positions || !audio) return;
    const bool diskAudio = isDiskSourceAudio(audio);
    CAudioRangeCtl* range = m_widgets.range;
    if (range) range->ClearTics();
    // Sized for every break and cut down to the times actually filled by redim below.
    platform::SafeArray times(VT_DATE, positions->count());
    ULONG appended = 0;
    bool measured = false;
    for (LONG index = positions->lowerBound(); index <= positions->upperBound(); ++index) {
        const LONG at = positions->data<LONG>()[index - positions->lowerBound()];
        // Every break gets a tic, including those at 0 or at or beyond the length, which give no
        // time.
        if (range) range->SetTic(at);
        const auto known = m_gaps.find(at - 1);
        const bool inside = at > 0 && at < m_span.length;
        // For disk-source audio, a gap already measured is reused without asking the audio again.
        // Here known is valid because inside held.
        if (!inside || (diskAudio && known != m_gaps.end())) {
            if (inside) times.data<double>()[appended++] = known->second.after;
            continue;
        }
        Gap gap;
        // A break whose times cannot be read is left out of the times and out of the cache.
        if (FAILED(audio->PositionToTime(at - 1, &gap.before)) ||
            FAILED(audio->PositionToTime(at, &gap.after)))
            continue;
        // Keyed by the position before the break. For a break at 5000, the key is 4999, with the
        // times at 4999 and 5000, and BreakText looks it up the same way.
        m_gaps[at - 1] = gap;
        times.data<double>()[appended++] = gap.after;
        measured = true;
    }
    if (range) range->update();
    UpdateRangeDuration();
    times.redim(appended);
    // The event fires only when at least one gap was newly measured; a change that only reused
    // cached gaps fires nothing.
    if (measured) m_host.Fire(DISPID_PANELEVENTS_AUDIOBREAKSCHANGED, Variant(times));
}

void PanelRange::OnDataAvailable(LONG startPosition, LONG endPosition)
{
    // Empty or reversed spans are ignored.
    if (startPosition >= endPosition) return;
    if (m_widgets.range) m_widgets.range->AddAvailableRange(UINT(startPosition), UINT(endPosition));
    // Data arriving again means the failure the audio reported (a server that could not be reached, a full
    // disk) has passed: its notice goes.
    if (m_widgets.messageLine && m_waiting.isEmpty()) m_widgets.messageLine->RemoveNotices();
    m_transport.OnDataArrived();
}

void PanelRange::OnStatusMessage(SHORT kind, const QString& text, const QString& helpFile, LONG helpContext)
{
    CMultiLineTextCtrl* line = m_widgets.messageLine;
    if (!line) return;
    // Errors stay on the line, while other kinds pass after kStatusPassingMs.
    if (kind == VYK_STATUS_ERROR)
        line->ShowMessage(text, kStatusErrorColor, helpFile, UINT(helpContext));
    else
        line->ShowTimedMessage(text, kStatusPassingMs, kStatusPassingColor, helpFile, UINT(helpContext));
}

void PanelRange::ShowWaiting(const QString& text)
{
    // Stored even without a line, so that OnDataAvailable still sees it.
    m_waiting = text;
    CMultiLineTextCtrl* line = m_widgets.messageLine;
    if (!line) return;
    if (text.isEmpty())
        line->RemoveNotices();
    else
        line->ShowMessage(text, kStatusPassingColor);
}

// ---- the player's position

void PanelRange::OnPlayPosition(LONG ms)
{
    DATE time = 0;
    IVYKAudioInfo* audio = m_host.Audio();
    // A position the audio cannot convert updates nothing and fires no PlayTime event.
    if (!audio || FAILED(audio->PositionToTime(ms, &time))) return;
    if (m_host.Face()) {
        if (m_widgets.timeFields[0]) m_widgets.timeFields[0]->SetTime(time);
        if (CAudioRangeCtl* range = m_widgets.range) range->SetPos(ms);
    }
    m_host.Fire(DISPID_PANELEVENTS_PLAYTIME, Variant::fromDate(time));
}

// ---- the range overview

void PanelRange::OnPositionChanging(int pos)
{
    IVYKPlayer* player = m_host.Player();
    if (!player) {
        ShowErrorCodeMessage(VYK_E_PANEL_NO_PLAYER, m_host.Face());
        return;
    }
    m_transport.StopFollowing();
    m_transport.BeginDrag(true);
    // The player is read again after BeginDrag, and nothing is sought if it is gone by then.
    if (!(player = m_host.Player())) return;
    if (const HRESULT hr = player->Seek(pos); FAILED(hr)) m_transport.ShowPlayerError(hr);
}

void PanelRange::OnPositionSet(int pos)
{
    IVYKPlayer* player = m_host.Player();
    if (!player) {
        ShowErrorCodeMessage(VYK_E_PANEL_NO_PLAYER, m_host.Face());
        return;
    }
    m_transport.StopFollowing();
    if (const HRESULT hr = player->Seek(pos); FAILED(hr)) m_transport.ShowPlayerError(hr);
    // The drag ends even when the seek failed.
    m_transport.EndDrag();
}

void PanelRange::OnSelectionChanging(int start, int end)
{
    if (!m_host.Audio()) return;
    m_transport.StopFollowing();
    // BeginDrag(false) marks a selection drag; OnSelectionSet ends it.
    m_transport.BeginDrag(false);
    SetAudioRange(start, end);
}

void PanelRange::OnSelectionSet(int start, int end)
{
    if (!m_host.Audio()) return;
    m_transport.StopFollowing();
    SetAudioRange(start, end);
    m_transport.EndDrag();
}

void PanelRange::SetAudioRange(int start, int end)
{
    IVYKAudioInfo* audio = m_host.Audio();
    if (!audio) return;
    // A refusal leaves the audio's range, and the displays with it (no RangeChanged).
    if (start >= 0 && end >= 0)
        audio->SetRangePositions(start, end);
    else if (start >= 0)
        audio->put_RangeStartPosition(start);
    else if (end >= 0)
        audio->put_RangeEndPosition(end);
}

// ---- keys of the range

void PanelRange::OnRangeCommand(UINT id)
{
    CAudioRangeCtl* range = m_widgets.range;
    // Ignored without audio, in the compact layout, during a drag or without the overview.
    if (!m_host.Audio() || m_host.IsCompact() || m_transport.Dragging() || !range) return;
    const TrackbarModel& model = range->model();
    // A tenth of the whole length: with 600,000 positions, each step moves an end by 60,000.
    const int tenth = m_span.length / 10;
    const int lo = model.minimum(), hi = model.maximum();
    int s = model.selectionStart(), e = model.selectionEnd();
    const int span = e - s;
    // Moves the control, then runs OnSelectionSet, which stops following, sets the audio's range
    // and ends the drag.
    auto select = [&](int start, int end, int startSet, int endSet) {
        range->SetSelection(start, end);
        OnSelectionSet(startSet, endSet);
    };
    auto moveTo = [&](int pos) {
        range->SetPos(pos);
        OnPositionSet(pos);
    };
    switch (id) {
    case ID_PANEL_RANGE_START_EARLIER:
    case ID_PANEL_RANGE_START_LATER:
        // Clamped so the start stays between the minimum and the end.
        s = id == ID_PANEL_RANGE_START_EARLIER ? std::max(lo, s - tenth) : std::min(e, s + tenth);
        select(s, e, s, -1);
        break;
    case ID_PANEL_RANGE_END_EARLIER:
    case ID_PANEL_RANGE_END_LATER:
        e = id == ID_PANEL_RANGE_END_EARLIER ? std::max(s, e - tenth) : std::min(hi, e + tenth);
        select(s, e, -1, e);
        break;
    case ID_PANEL_RANGE_EARLIER:
        // Shifts the whole range back by its own size, keeping that size. For example, 100,000 to
        // 160,000 becomes 40,000 to 100,000, and from 20,000 it stops at the minimum, 0 to 60,000.
        s = std::max(lo, s - span);
        select(s, s + span, s, s + span);
        break;
    case ID_PANEL_RANGE_LATER:
        e = std::min(hi, e + span);
        select(e - span, e, e - span, e);
        break;
    case ID_PANEL_POSITION_BACK:
        // Steps by a tenth of the range and stays inside it.
        moveTo(std::max(s, model.pos() - span / 10));
        break;
    case ID_PANEL_POSITION_FORWARD:
        moveTo(std::min(e, model.pos() + span / 10));
        break;
    case ID_PANEL_EDIT_PLAY_TIME:
    case ID_PANEL_EDIT_RANGE_START:
    case ID_PANEL_EDIT_RANGE_END:
        // Relies on the three edit commands being consecutive ids in the same order as the fields.
        if (CVYKEditTimeCtl* field = m_widgets.timeFields[std::size_t(int(id) - ID_PANEL_EDIT_PLAY_TIME)])
            field->BeginEdit();
        break;
    default:
        break;
    }
}

// ---- the time fields

int PanelRange::OnEditTimeChanged(int fieldId, DATE time, int code)
{
    AssertPanelThread("PanelRange");
    IVYKPlayer* player = m_host.Player();
    IVYKAudioInfo* audio = m_host.Audio();
    if (!player) return 0;
    const bool playing = m_transport.IsPlaying();
    // A thumb-position change while playing is refused with 1, as is any change without audio
    // while playing; otherwise the result is 0.
    if (!audio || (code == SB_THUMBPOSITION && playing)) return playing ? 1 : 0;
    switch (fieldId) {
    case IDC_PANEL_RANGE_START: {
        const HRESULT hr = audio->put_RangeStart(time);
        if (FAILED(hr) && m_widgets.timeFields[1])
            m_widgets.timeFields[1]->SetTime(m_span.rangeStart); // the audio kept its range
        return hr;
    }
    case IDC_PANEL_RANGE_END: {
        m_transport.StopFollowing();
        const HRESULT hr = audio->put_RangeEnd(time);
        if (FAILED(hr) && m_widgets.timeFields[2]) m_widgets.timeFields[2]->SetTime(m_span.rangeEnd);
        return hr;
    }
    case IDC_PANEL_PLAY_TIME: {
        m_transport.StopFollowing();
        // The range end holds the whole second it names: a play time of that second is the range end (from
        // where Play plays the range again), not what is left of the second.
        if (m_span.endPosition > m_span.startPosition &&
            wholeSecondOf(time) == wholeSecondOf(m_span.rangeEnd))
            return player->Seek(m_span.endPosition);
        LONG position = 0;
        const HRESULT hr = audio->TimeToPosition(time, &position);
        return FAILED(hr) ? hr : player->Seek(position);
    }
    default:
        // Other fields return 1.
        return 1;
    }
}

void PanelRange::OnEditTimeDoubleClick(int fieldId)
{
    LONG ms = 0;
    IVYKPlayer* player = m_host.Player();
    IVYKAudioInfo* audio = m_host.Audio();
    // Sets the range start or end to the current play time; a double click on the play-time field
    // does nothing.
    if (!audio || !player || FAILED(player->get_PlayTime(&ms))) return;
    if (fieldId == IDC_PANEL_RANGE_START) {
        audio->put_RangeStartPosition(ms);
    } else if (fieldId == IDC_PANEL_RANGE_END) {
        m_transport.StopFollowing();
        audio->put_RangeEndPosition(ms);
    }
}

// ---- the range texts

void PanelRange::SetRangeMessage(int& handle, const QString& text)
{
    CMultiLineTextCtrl* line = m_widgets.messageLine;
    if (!line) return;
    // A message that is missing or no longer on the line, such as after RemoveAllMessages, is
    // added again, and the handle is updated through the reference.
    if (handle < 0 || !line->SetMessageText(handle, text))
        handle = line->AddMessage(text, kRangeMessageColor);
}

// The range's audio: its length by positions, which leave out the gaps between files. Its times, less the
// gaps measured at the breaks, gave 0:00:00 for a plain wave file (times before the zero date, where the
// date arithmetic runs backwards) and missed the audio length of a day whose files hold a little more or less
// audio than the time to the next file.
void PanelRange::UpdateRangeDuration()
{
    if (!m_host.Audio()) return;
    // The difference is taken in 64 bits: start 0 and end 3,723,999 give "1:02:03".
    const LONGLONG ms = LONGLONG(m_span.endPosition) - m_span.startPosition;
    SetRangeMessage(m_durationMessage, WithArgs(PlayerPanelText(IDS_SELECTED_AUDIO), {durationText(ms)}));
}

void PanelRange::PostRangeSizeUpdate()
{
    QMetaObject::invokeMethod(
        &m_postTarget, [this] { UpdateRangeSize(); }, Qt::QueuedConnection);
}

void PanelRange::UpdateRangeSize()
{
    CMultiLineTextCtrl* line = m_widgets.messageLine;
    IVYKAudioInfo* audio = m_host.Audio();
    if (!audio || !line) return;
    UpdateRangeDuration();
    LONG bytes = 0;
    if (SUCCEEDED(audio->get_RangeBytes(&bytes))) {
        QString size = PlayerPanelText(IDS_MEGABYTES);
        // Replaces the literal "%0.1f" in the text with megabytes: 5,242,880 bytes gives "5.0".
        size.replace(QLatin1String("%0.1f"), QString::asprintf("%0.1f", bytes / 1048576.0));
        SetRangeMessage(m_sizeMessage, WithArgs(PlayerPanelText(IDS_SELECTED_AUDIO), {size}));
    }
    // When nothing is selected, the field SelectedField last recorded is selected.
    if (line->GetSelectedMessage() < 0)
        line->SelectMessage(m_selectedField == 1 ? m_sizeMessage : m_durationMessage);
}

// ---- break texts

QString PanelRange::BreakText(int pos)
{
    SHORT store = 0;
    IVYKAudioInfo* audio = m_host.Audio();
    if (!audio || FAILED(audio->get_IsStoreAudio(&store))) return {};
    const LONG length = m_span.length;
    // Audio that is not store audio names only its start and its stop, by span clock; any other
    // position gives an empty text.
    if (!store) {
        if (pos == 0) return WithArgs(PlayerPanelText(IDS_BREAK_START), {spanClockText(0)});
        if (pos == length) return WithArgs(PlayerPanelText(IDS_BREAK_STOP), {spanClockText(length)});
        return {};
    }
    if (pos == 0)
        return WithArgs(PlayerPanelText(IDS_DAY_START),
                        {FormatFileTime(fileTimeOf(m_span.dayStart), VYK_CLOCK)});
    if (pos == length)
        return WithArgs(PlayerPanelText(IDS_DAY_END), {FormatFileTime(fileTimeOf(m_span.dayEnd), VYK_CLOCK)});
    Gap gap;
    // A gap not cached is measured now; failed reads leave its times at zero.
    if (const auto known = m_gaps.find(pos - 1); known != m_gaps.end()) {
        gap = known->second;
    } else {
        audio->PositionToTime(pos - 1, &gap.before);
        audio->PositionToTime(pos, &gap.after);
    }
    return WithArgs(PlayerPanelText(IDS_BREAK_STOP_START),
                    {FormatDateTime(gap.before, VYK_CLOCK), FormatDateTime(gap.after, VYK_CLOCK)});
}

void PanelRange::ShowBreakText(int pos)
{
    const QString text = BreakText(pos);
    // An empty text shows nothing; otherwise the text passes after kBreakTextMs.
    if (!text.isEmpty() && m_widgets.messageLine)
        m_widgets.messageLine->ShowTimedMessage(text, kBreakTextMs, kBreakTextColor);
}
