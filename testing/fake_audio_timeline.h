// A fake audio object for widget tests: IVYKAudioInfo over a scripted timeline of files, each a start time
// and a length, one after the other on the position axis. TimeToPosition answers S_OK inside a file, and
// VYK_S_BEFORE_FIRST_FILE, VYK_S_IN_GAP or VYK_S_AFTER_LAST_FILE with the nearest file edge (a file's
// last millisecond, or the next file's first); PositionToTime maps back. Every other member fails with
// E_NOTIMPL (FakeAudioInfoBase). Header only: link vyk_interfaces. Single-threaded use.
#pragma once

#include "testing/fake_audio_info_base.h"

#include "interfaces/vyk_audio.h"
#include "platform/com/com_object.h"
#include "shared/store/store_codes.h"

#include <vector>

class FakeAudioTimeline
    : public platform::ComObject<FakeAudioTimeline,
                                 platform::DispatchImpl<FakeAudioTimeline, FakeAudioInfoBase>> {
public:
    static const platform::DispatchTable& dispatchTable()
    {
        return VYKAudioInfoDispatchTable<FakeAudioTimeline>();
    }

    struct File {
        DATE start;
        LONG lengthMs;
    };
    std::vector<File> files;
    int timeToPositionCalls = 0;

    HRESULT TimeToPosition(DATE time, LONG* position) override
    {
        ++timeToPositionCalls;
        if (files.empty()) return E_FAIL;
        LONG first = 0;
        for (std::size_t i = 0; i < files.size(); ++i) {
            const File& file = files[i];
            const double offsetMs = (time - file.start) * kMsPerDay;
            if (offsetMs < 0) {
                if (i == 0) return *position = 0, HRESULT(VYK_S_BEFORE_FIRST_FILE);
                const double sinceEnd = (time - end(files[i - 1])) * kMsPerDay;
                const bool nearerNext = -offsetMs < sinceEnd;
                *position = nearerNext ? first : first - 1;
                return HRESULT(VYK_S_IN_GAP);
            }
            if (offsetMs < file.lengthMs) return *position = first + LONG(offsetMs + 0.5), S_OK;
            first += file.lengthMs;
        }
        return *position = first, HRESULT(VYK_S_AFTER_LAST_FILE);
    }
    HRESULT PositionToTime(LONG position, DATE* time) override
    {
        if (files.empty()) return E_FAIL;
        LONG first = 0;
        for (const File& file : files) {
            if (position < first + file.lengthMs) {
                *time = file.start + double(std::max<LONG>(0, position - first)) / kMsPerDay;
                return S_OK;
            }
            first += file.lengthMs;
        }
        *time = end(files.back());
        return S_OK;
    }

private:
    static constexpr double kMsPerDay = 86400000.0;
    static DATE end(const File& file) { return file.start + file.lengthMs / kMsPerDay; }
};
