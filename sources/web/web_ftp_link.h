// WebFtpLink: the downloader's FTP object and listing parser, and the calls into the FTP object. Both are
// made through a creation seam on a thread of the multithreaded apartment, so an apartment-threaded FTP
// object lives on the host apartment (Apartment::host()), whose loop runs its events, whatever thread made
// the downloader; each call runs in that apartment (Apartment::runOn). Any thread. A call waits for the FTP
// object's thread, whose event handlers take the set's mutex and the downloader's leaf locks: the caller
// holds neither (asserted).
#pragma once

#include "interfaces/vyk_ftp.h"
#include "platform/com/apartment.h"
#include "platform/com/com_ptr.h"
#include "sources/web/web_download_owner.h"

#include <QString>

#include <functional>
#include <memory>

// Makes the object of a ProgID ("VYK.FTP", "VYK.FTPParser"); called on a thread of the multithreaded
// apartment.
using FtpObjectFactory = std::function<HRESULT(const QString& progId, ComPtr<IUnknown>* object)>;
// The system's: platform::createInstance.
FtpObjectFactory SystemFtpObjectFactory();

class WebFtpLink {
public:
    static constexpr LONG kFtpTimeoutSeconds = 120;

    // The owner's set is the one whose mutex the FTP object's thread takes.
    WebFtpLink(FtpObjectFactory factory, WebDownloadOwner& owner);

    // Makes the FTP object and the parser and sets the FTP object up (asynchronous, passive, Timeout 120, no
    // debug output).
    HRESULT Create();
    // The FTP object (a proxy for another apartment's object); null before Create and after Release.
    IUnknown* Object() const { return m_ftp.get(); }
    // Runs body with the FTP object's own interface, in its apartment; E_UNEXPECTED without the object.
    HRESULT Call(const std::function<HRESULT(IFTPHighLevel*)>& body);
    HRESULT CallFull(const std::function<HRESULT(IFTP*)>& body);
    // Queues body to run with the FTP object's own interface in its apartment without waiting for it (at once
    // when the object lives in the multithreaded apartment); null is handed in when the object does not
    // answer the interface. False when it cannot run: no object, the apartment has ended. Queued calls and
    // Call's run in the order they were made.
    bool Post(std::function<void(IFTPHighLevel*)> body);
    // Whether the caller runs on the thread of the FTP object's own single-threaded apartment (its event
    // handlers do): a Post from there runs after the handler, never inside it.
    bool OnObjectThread() const;
    // Runs body with the FTP object and the parser, in the FTP object's apartment.
    HRESULT CallWithParser(const std::function<HRESULT(IFTPHighLevel*, IFTPParser*)>& body);
    // The FTP object's LastErrorString.
    QString LastErrorText();
    void Release();

    // Asserts that the caller holds none of the locks the FTP object's thread takes.
    void AssertCallable() const;

private:
    const FtpObjectFactory m_factory;
    WebDownloadOwner& m_owner;
    ComPtr<IUnknown> m_ftp;
    ComPtr<IUnknown> m_parser;
    std::shared_ptr<platform::Apartment> m_apartment;
};
