// The range, the position and the breaks: how the range slider, the three time fields and the message
// line follow the current audio and the player, and how drags, keys, typed times and double clicks change
// the range and the position. Positions are milliseconds of the audio; times are DATEs.
#include "panel/player_panel_ctrl.h"

#include "panel/player_panel_codes.h"
#include "panel/player_panel_keys.h"
#include "panel/player_panel_strings.h"
#include "panel/player_panel_template.h"
#include "panel/widgets/edit_time_ctrl.h"
#include "panel/widgets/message_line.h"
#include "panel/widgets/range_slider.h"
#include "platform/com/activation.h"
#include "platform/com/persistence.h"
#include "platform/com/safe_array.h"
#include "shared/errors/error_box.h"
#include "shared/time/date_time_format.h"
#include "shared/time/vyk_date_time.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kMsPerDay = 86400000.0;
constexpr COLORREF kRangeMessageColor = 0x02000000 | 0xD6D66B; // palette colour of 107, 214, 214
constexpr COLORREF kBreakTextColor = 0x02000000 | 0x00FFFF;    // palette colour of 255, 255, 0
constexpr UINT kBreakTextMs = 3000;

FILETIME fileTimeOf(DATE date)
{
    CVykFileTime time;
    time.FromDate(date);
    return time;
}

// "%d:%02d:%02d" of a span in milliseconds, to the nearest second, hours counted past a day.
QString durationText(LONGLONG ms)
{
    const LONGLONG seconds = (std::max<LONGLONG>(ms, 0) + 500) / 1000;
    return QString::asprintf("%lld:%02d:%02d", static_cast<long long>(seconds / 3600), int(seconds / 60 % 60),
                             int(seconds % 60));
}

// "%H:%M:%S" of a span in milliseconds, to the nearest second, hours within the day.
QString spanClockText(LONG ms)
{
    const LONG seconds = (std::max<LONG>(ms, 0) + 500) / 1000;
    return QString::asprintf("%02d:%02d:%02d", int(seconds / 3600 % 24), int(seconds / 60 % 60),
                             int(seconds % 60));
}

QString withArgs(QString text, std::initializer_list<QString> values)
{
    qsizetype from = 0;
    for (const QString& value : values) {
        const qsizetype at = text.indexOf(QLatin1String("%s"), from);
        if (at < 0) break;
        text.replace(at, 2, value);
        from = at + value.size();
    }
    return text;
}

// Whether the audio is of the disk source's class, whose files never change once written.
bool isDiskSourceAudio(IUnknown* audio)
{
    CLSID diskClass{}, audioClass{};
    ComPtr<IPersist> persist;
    if (FAILED(CLSIDFromProgID(QStringLiteral("VYK.OpenFromDisk"), &diskClass))) return false;
    if (FAILED(audio->QueryInterface(IPersist::iid, persist.putVoid())) ||
        FAILED(persist->GetClassID(&audioClass)))
        return false;
    return audioClass == diskClass;
}

} // namespace

void CVykPlayerPanelCtrl::SetUpRangeEditing()
{
    auto* range = item<CAudioRangeCtl>(IDC_PANEL_RANGE);
    QObject::connect(range, &CAudioRangeCtl::posChanging, &m_postTarget,
                     [this](int p) { OnPositionChanging(p); });
    QObject::connect(range, &CAudioRangeCtl::posSet, &m_postTarget, [this](int p) { OnPositionSet(p); });
    QObject::connect(range, &CAudioRangeCtl::selChanging, &m_postTarget,
                     [this](int start, int end) { OnSelectionChanging(start, end); });
    QObject::connect(range, &CAudioRangeCtl::selSet, &m_postTarget,
                     [this](int start, int end) { OnSelectionSet(start, end); });
    QObject::connect(range, &CAudioRangeCtl::breakHover, &m_postTarget, [this](int p) { ShowBreakText(p); });
    for (int id : {IDC_PANEL_PLAY_TIME, IDC_PANEL_RANGE_START, IDC_PANEL_RANGE_END}) {
        auto* field = item<CVYKEditTimeCtl>(id);
        field->SetChangedHandler(
            [this, id](DATE time, int code) { return OnEditTimeChanged(id, time, code); });
        field->SetReservedKeys([](const QKeyEvent& key) {
            return PanelOwnKeys().commandFor(key) || PanelAcceleratorTable().commandFor(key);
        });
        QObject::connect(field, &CVYKEditTimeCtl::doubleClicked, &m_postTarget,
                         [this, id] { OnEditTimeDoubleClick(id); });
    }
}

void CVykPlayerPanelCtrl::ResetRangeEditing()
{
    m_gaps.clear();
    m_durationMessage = m_sizeMessage = -1; // the line was emptied
}

// ---- the audio's events

void CVykPlayerPanelCtrl::OnAudioLengthChanged(DATE audioStart, DATE audioEnd, LONG length)
{
    m_dayStart = audioStart;
    m_dayEnd = audioEnd;
    m_length = length;
    if (auto* range = item<CAudioRangeCtl>(IDC_PANEL_RANGE)) range->SetRange(0, length);
    for (int i : {1, 2}) {
        if (CVYKEditTimeCtl* field = timeField(i))
            field->SetTimeLimits(fileTimeOf(audioStart), fileTimeOf(audioEnd));
    }
    m_panelEvents.FireEvent(DISPID_PANELEVENTS_AUDIOLENGTHCHANGED, true, Variant::fromDate(audioStart),
                            Variant::fromDate(audioEnd));
}

void CVykPlayerPanelCtrl::OnAudioRangeChanged(LONG startPosition, LONG endPosition, DATE rangeStart,
                                              DATE rangeEnd)
{
    m_rangeStartPosition = startPosition;
    m_rangeEndPosition = endPosition;
    m_rangeStart = rangeStart;
    m_rangeEnd = rangeEnd;
    if (auto* range = item<CAudioRangeCtl>(IDC_PANEL_RANGE)) {
        // The range comes later than a position set just before it: the overview clamps the player's own
        // position, not the one its last event showed (that would seek the player back to the range).
        LONG position = 0;
        if (m_player && SUCCEEDED(m_player->get_PlayTime(&position))) range->SetPos(int(position));
        range->SetSelection(startPosition, endPosition);
    }
    if (Window()) {
        timeField(0)->SetTimeLimits(fileTimeOf(rangeStart), fileTimeOf(rangeEnd));
        timeField(1)->SetTime(rangeStart);
        timeField(2)->SetTime(rangeEnd);
    }
    if (endPosition < m_length) m_follow = false;
    PostRangeSizeUpdate();
    m_panelEvents.FireEvent(DISPID_PANELEVENTS_AUDIORANGECHANGED, true, Variant::fromDate(rangeStart),
                            Variant::fromDate(rangeEnd));
}

void CVykPlayerPanelCtrl::OnAudioBreaksChanged(const Variant& breaks)
{
    AssertUiThread();
    const platform::SafeArray* positions = breaks.parray();
    if (breaks.vt() != (VT_ARRAY | VT_I4) || !positions || !m_audio) return;
    const bool diskAudio = isDiskSourceAudio(m_audio.get());
    auto* range = item<CAudioRangeCtl>(IDC_PANEL_RANGE);
    if (range) range->ClearTics();
    platform::SafeArray times(VT_DATE, positions->count());
    ULONG appended = 0;
    bool measured = false;
    for (LONG index = positions->lowerBound(); index <= positions->upperBound(); ++index) {
        const LONG at = positions->data<LONG>()[index - positions->lowerBound()];
        if (range) range->SetTic(at);
        const auto known = m_gaps.find(at - 1);
        const bool inside = at > 0 && at < m_length;
        if (!inside || (diskAudio && known != m_gaps.end())) {
            if (inside) times.data<double>()[appended++] = known->second.after;
            continue;
        }
        Gap gap;
        if (FAILED(m_audio->PositionToTime(at - 1, &gap.before)) ||
            FAILED(m_audio->PositionToTime(at, &gap.after)))
            continue;
        gap.ms = std::llround((gap.after - gap.before) * kMsPerDay); // to the millisecond, not below it
        m_gaps[at - 1] = gap;
        times.data<double>()[appended++] = gap.after;
        measured = true;
    }
    if (range) range->update();
    UpdateRangeDuration();
    times.redim(appended);
    if (measured) m_panelEvents.FireEvent(DISPID_PANELEVENTS_AUDIOBREAKSCHANGED, true, Variant(times));
}

// ---- the player's position

void CVykPlayerPanelCtrl::OnPlayPosition(LONG ms)
{
    DATE time = 0;
    if (!m_audio || FAILED(m_audio->PositionToTime(ms, &time))) return;
    if (Window()) {
        timeField(0)->SetTime(time);
        auto* range = item<CAudioRangeCtl>(IDC_PANEL_RANGE);
        range->SetPos(ms);
        range->update();
    }
    m_panelEvents.FireEvent(DISPID_PANELEVENTS_PLAYTIME, true, Variant::fromDate(time));
}

// ---- the range slider

void CVykPlayerPanelCtrl::OnPositionChanging(int pos)
{
    if (!m_player) {
        ShowErrorCodeMessage(VYK_E_PANEL_NO_PLAYER, Window());
        return;
    }
    m_follow = false;
    BeginDrag(true);
    if (const HRESULT hr = m_player->Seek(pos); FAILED(hr)) ShowPlayerError(hr);
}

void CVykPlayerPanelCtrl::OnPositionSet(int pos)
{
    if (!m_player) {
        ShowErrorCodeMessage(VYK_E_PANEL_NO_PLAYER, Window());
        return;
    }
    m_follow = false;
    if (const HRESULT hr = m_player->Seek(pos); FAILED(hr)) ShowPlayerError(hr);
    EndDrag();
}

void CVykPlayerPanelCtrl::OnSelectionChanging(int start, int end)
{
    if (!m_audio) return;
    m_follow = false;
    BeginDrag(false);
    SetAudioRange(start, end);
}

void CVykPlayerPanelCtrl::OnSelectionSet(int start, int end)
{
    if (!m_audio) return;
    m_follow = false;
    SetAudioRange(start, end);
    EndDrag();
}

void CVykPlayerPanelCtrl::SetAudioRange(int start, int end)
{
    if (!m_audio) return;
    // A refusal leaves the audio's range, and the displays with it (no RangeChanged).
    if (start >= 0 && end >= 0)
        m_audio->SetRangePositions(start, end);
    else if (start >= 0)
        m_audio->put_RangeStartPosition(start);
    else if (end >= 0)
        m_audio->put_RangeEndPosition(end);
}

// ---- keys of the range

void CVykPlayerPanelCtrl::OnRangeCommand(UINT id)
{
    auto* range = item<CAudioRangeCtl>(IDC_PANEL_RANGE);
    if (!m_audio || m_compact || m_drag || !range) return;
    const TrackbarModel& model = range->model();
    const int tenth = m_length / 10;
    const int lo = model.minimum(), hi = model.maximum();
    int s = model.selectionStart(), e = model.selectionEnd();
    const int span = e - s;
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
        s = id == ID_PANEL_RANGE_START_EARLIER ? std::max(lo, s - tenth) : std::min(e, s + tenth);
        select(s, e, s, -1);
        break;
    case ID_PANEL_RANGE_END_EARLIER:
    case ID_PANEL_RANGE_END_LATER:
        e = id == ID_PANEL_RANGE_END_EARLIER ? std::max(s, e - tenth) : std::min(hi, e + tenth);
        select(s, e, -1, e);
        break;
    case ID_PANEL_RANGE_EARLIER:
        s = std::max(lo, s - span);
        select(s, s + span, s, s + span);
        break;
    case ID_PANEL_RANGE_LATER:
        e = std::min(hi, e + span);
        select(e - span, e, e - span, e);
        break;
    case ID_PANEL_POSITION_BACK:
        moveTo(std::max(s, model.pos() - span / 10));
        break;
    case ID_PANEL_POSITION_FORWARD:
        moveTo(std::min(e, model.pos() + span / 10));
        break;
    case ID_PANEL_EDIT_PLAY_TIME:
    case ID_PANEL_EDIT_RANGE_START:
    case ID_PANEL_EDIT_RANGE_END:
        timeField(int(id) - ID_PANEL_EDIT_PLAY_TIME)->BeginEdit();
        break;
    default:
        break;
    }
}

// ---- the time fields

int CVykPlayerPanelCtrl::OnEditTimeChanged(int fieldId, DATE time, int code)
{
    AssertUiThread();
    if (!m_player) return 0;
    const bool playing = IsPlaying();
    if (!m_audio || (code == SB_THUMBPOSITION && playing)) return playing ? 1 : 0;
    switch (fieldId) {
    case IDC_PANEL_RANGE_START: {
        const HRESULT hr = m_audio->put_RangeStart(time);
        if (FAILED(hr)) timeField(1)->SetTime(m_rangeStart); // the audio kept its range
        return hr;
    }
    case IDC_PANEL_RANGE_END: {
        m_follow = false;
        const HRESULT hr = m_audio->put_RangeEnd(time);
        if (FAILED(hr)) timeField(2)->SetTime(m_rangeEnd);
        return hr;
    }
    case IDC_PANEL_PLAY_TIME: {
        m_follow = false;
        LONG position = 0;
        const HRESULT hr = m_audio->TimeToPosition(time, &position);
        return FAILED(hr) ? hr : m_player->Seek(position);
    }
    default:
        return 1;
    }
}

void CVykPlayerPanelCtrl::OnEditTimeDoubleClick(int fieldId)
{
    LONG ms = 0;
    if (!m_audio || !m_player || FAILED(m_player->get_PlayTime(&ms))) return;
    if (fieldId == IDC_PANEL_RANGE_START) {
        m_audio->put_RangeStartPosition(ms);
    } else if (fieldId == IDC_PANEL_RANGE_END) {
        m_follow = false;
        m_audio->put_RangeEndPosition(ms);
    }
}

// ---- the range texts

void CVykPlayerPanelCtrl::SetRangeMessage(int& handle, const QString& text)
{
    auto* line = item<CMultiLineTextCtrl>(IDC_PANEL_MESSAGE_LINE);
    if (!line) return;
    if (handle < 0 || !line->SetMessageText(handle, text))
        handle = line->AddMessage(text, kRangeMessageColor);
}

void CVykPlayerPanelCtrl::UpdateRangeDuration()
{
    if (!m_audio) return;
    LONGLONG ms = std::llround((m_rangeEnd - m_rangeStart) * kMsPerDay);
    for (auto gap = m_gaps.lower_bound(m_rangeStartPosition);
         gap != m_gaps.end() && gap->first < m_rangeEndPosition; ++gap)
        ms -= gap->second.ms;
    SetRangeMessage(m_durationMessage, withArgs(PlayerPanelText(IDS_SELECTED_AUDIO), {durationText(ms)}));
}

void CVykPlayerPanelCtrl::PostRangeSizeUpdate()
{
    QMetaObject::invokeMethod(
        &m_postTarget, [this] { UpdateRangeSize(); }, Qt::QueuedConnection);
}

void CVykPlayerPanelCtrl::UpdateRangeSize()
{
    auto* line = item<CMultiLineTextCtrl>(IDC_PANEL_MESSAGE_LINE);
    if (!m_audio || !line) return;
    UpdateRangeDuration();
    LONG bytes = 0;
    if (SUCCEEDED(m_audio->get_RangeBytes(&bytes))) {
        QString size = PlayerPanelText(IDS_MEGABYTES);
        size.replace(QLatin1String("%0.1f"), QString::asprintf("%0.1f", bytes / 1048576.0));
        SetRangeMessage(m_sizeMessage, withArgs(PlayerPanelText(IDS_SELECTED_AUDIO), {size}));
    }
    if (line->GetSelectedMessage() < 0)
        line->SelectMessage(m_selectedField == 1 ? m_sizeMessage : m_durationMessage);
}

// ---- break texts

QString CVykPlayerPanelCtrl::BreakText(int pos)
{
    SHORT store = 0;
    if (!m_audio || FAILED(m_audio->get_IsStoreAudio(&store))) return {};
    if (!store) {
        if (pos == 0) return withArgs(PlayerPanelText(IDS_BREAK_START), {spanClockText(0)});
        if (pos == m_length) return withArgs(PlayerPanelText(IDS_BREAK_STOP), {spanClockText(m_length)});
        return {};
    }
    if (pos == 0)
        return withArgs(PlayerPanelText(IDS_DAY_START), {FormatFileTime(fileTimeOf(m_dayStart), VYK_CLOCK)});
    if (pos == m_length)
        return withArgs(PlayerPanelText(IDS_DAY_END), {FormatFileTime(fileTimeOf(m_dayEnd), VYK_CLOCK)});
    Gap gap;
    if (const auto known = m_gaps.find(pos - 1); known != m_gaps.end()) {
        gap = known->second;
    } else {
        m_audio->PositionToTime(pos - 1, &gap.before);
        m_audio->PositionToTime(pos, &gap.after);
    }
    return withArgs(PlayerPanelText(IDS_BREAK_STOP_START),
                    {FormatDateTime(gap.before, VYK_CLOCK), FormatDateTime(gap.after, VYK_CLOCK)});
}

void CVykPlayerPanelCtrl::ShowBreakText(int pos)
{
    const QString text = BreakText(pos);
    auto* line = item<CMultiLineTextCtrl>(IDC_PANEL_MESSAGE_LINE);
    if (!text.isEmpty() && line) line->ShowTimedMessage(text, kBreakTextMs, kBreakTextColor);
}
