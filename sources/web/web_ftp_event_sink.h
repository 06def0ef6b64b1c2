// The downloader's sink of the FTP object's events (_DFTPEvents): Progress and Done go to the downloader, the
// others are not handled. Agile: whatever thread made it, it is called on the FTP object's thread, never
// marshalled to a (busy) thread of its maker.
// Detach() cuts it off its downloader: it waits for a handler that runs and lets none start afterwards, so
// the downloader may go while the FTP object still holds the sink.
#pragma once

#include "platform/com/com_object.h"
#include "platform/com/marshal.h"
#include "sources/web/web_downloader.h"

#include <mutex>

class WebFtpEventSink final
    : public platform::ComObject<WebFtpEventSink, platform::DispatchImpl<WebFtpEventSink, _DFTPEvents>,
                                 IAgileObject>,
      public FTPEventHandlers {
public:
    static const platform::DispatchTable& dispatchTable()
    {
        return DFTPEventsDispatchTable<WebFtpEventSink>();
    }

    explicit WebFtpEventSink(CWebDownloader* downloader) : m_downloader(downloader) {}

    void Detach()
    {
        std::lock_guard lock(m_mutex);
        m_downloader = nullptr;
    }

    HRESULT Done(LONG LastMethod, SHORT ErrorCode, const QString& ErrorString) override
    {
        std::lock_guard lock(m_mutex);
        if (m_downloader) m_downloader->OnDone(LastMethod, ErrorCode, ErrorString);
        return S_OK;
    }
    HRESULT Progress(const QString& File, LONG ByteStart, LONG ByteEnd) override
    {
        std::lock_guard lock(m_mutex);
        if (m_downloader) m_downloader->OnProgress(File, ByteStart, ByteEnd);
        return S_OK;
    }
    HRESULT Connected() override { return S_OK; }
    HRESULT Disconnected() override { return S_OK; }
    HRESULT Debug(const QString&) override { return S_OK; }
    HRESULT DirItem(const QString&) override { return S_OK; }
    HRESULT StateChanged(LONG, LONG) override { return S_OK; }

private:
    std::mutex m_mutex;
    CWebDownloader* m_downloader;
};
