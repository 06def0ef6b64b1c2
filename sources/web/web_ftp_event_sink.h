// The downloader's sink of the FTP object's events (_DFTPEvents): Progress and Done go to its target (the
// downloader, WebFtpEventTarget), the others are not handled. Agile: whatever thread made it, it is called on
// the FTP object's thread, never marshalled to a (busy) thread of its maker.
// Detach() cuts it off its downloader: it waits for a handler that runs and lets none start afterwards, so
// the downloader may go while the FTP object still holds the sink.
#pragma once

#include "interfaces/vyk_ftp.h"
#include "platform/com/com_object.h"
#include "platform/com/marshal.h"

#include <QString>

#include <mutex>

// What takes the two events the sink hands on, on the FTP object's thread.
class WebFtpEventTarget {
public:
    virtual void OnProgress(const QString& file, LONG byteStart, LONG byteEnd) = 0;
    virtual void OnDone(LONG lastMethod, SHORT errorCode, const QString& errorText) = 0;

protected:
    ~WebFtpEventTarget() = default;
};

class WebFtpEventSink final
    : public platform::ComObject<WebFtpEventSink, platform::DispatchImpl<WebFtpEventSink, _DFTPEvents>,
                                 IAgileObject>,
      public FTPEventHandlers {
public:
    static const platform::DispatchTable& dispatchTable()
    {
        return DFTPEventsDispatchTable<WebFtpEventSink>();
    }

    explicit WebFtpEventSink(WebFtpEventTarget* target) : m_downloader(target) {}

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
    WebFtpEventTarget* m_downloader;
};
