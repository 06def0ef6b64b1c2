// What the FTP object hears from its control connection and transfer engine: its events, its error
// information, the dial-up connector and its own references. Called on the connection's thread.
#pragma once

#include "platform/com/hresult.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace ftp {

// What the engine asks of its object.
class ControlEvents {
public:
    virtual void stateChanged(long newState, long oldState) = 0;
    // Done(method, code) with the code's text; method is what LastMethod reports.
    virtual void done(long method, long code) = 0;
    virtual void connected() = 0;
    virtual void disconnected() = 0;
    virtual void debug(const QString& text) = 0;
    // Records the code (LastError, the thread's error information) and gives its HRESULT.
    virtual HRESULT raiseError(long code) = 0;
    // The dial-up connector's HangUp, when one is set.
    virtual void hangUp() = 0;
    // Keeps the object while a socket notification runs (a sink may release it).
    virtual void addRef() = 0;
    virtual void release() = 0;
    // A listing line (DirItem), and how far a transfer has come (Progress, File = the remote or local name).
    virtual void dirItem(const QByteArray& line) = 0;
    virtual void progress(const QString& file, long byteStart, long byteEnd) = 0;
    // The size a listing line gives (the object's parser); false when it cannot be read.
    virtual bool listingSize(const QByteArray& line, std::int64_t& size) = 0;
    // The directory a PWD reply named (the site's Directory).
    virtual void currentDirectory(const QString& path) = 0;

protected:
    ~ControlEvents() = default;
};

// Keeps the object while a socket notification runs; the release may end it, so nothing runs after it.
class HoldObject {
public:
    explicit HoldObject(ControlEvents& events) : m_events(events) { m_events.addRef(); }
    ~HoldObject() { m_events.release(); }
    HoldObject(const HoldObject&) = delete;
    HoldObject& operator=(const HoldObject&) = delete;

private:
    ControlEvents& m_events;
};

} // namespace ftp
