// A scripted stand-in for the FTP object ("VYK.FTP") and the listing parser ("VYK.FTPParser") for the clients
// of the FTP library: the web source's downloader, the web object and the FTP saver.
//
// The object answers IFTPHighLevel and IFTP (settings, LastErrorString; what a client does not use answers
// E_NOTIMPL) and fires _DFTPEvents. Its script is a FakeFtpServer that the test keeps: the listings of each
// pattern, the files a transfer delivers, the results of the calls, and a log of every call the clients made.
// A transfer runs from its fetch call until its data have been delivered (Progress events, then Done) or it
// is aborted; with `holdTransfers` it delivers its first chunk only and stays busy until FtpAbort.
//
// Threads: made through FakeFtpFactory, the objects live on the host apartment (Apartment::host()), as the
// real ones do for a client of the multithreaded apartment, and their events fire there, posted after the
// call that started the work returns. The script may be read and changed from any thread (its own mutex).
//
// The parser reads a line "SIZE NAME" (decimal size, one blank, the name); any other line fails.
#pragma once

#include "interfaces/vyk_ftp.h"
#include "platform/com/com_ptr.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>

namespace ftp_test {

class FakeFtpServer {
public:
    // A failure HRESULT of the FTP library: FTP_ERROR_BASE | code.
    static HRESULT ftpError(long code)
    {
        return HRESULT(std::uint32_t(FTP_ERROR_BASE) | std::uint32_t(code));
    }

    // The listing a pattern gives: its lines, or the failure of GetDirectoryListing.
    void setListing(const QString& pattern, const QStringList& lines, HRESULT result = S_OK);
    // A remote file (named as the fetch calls name it) and its bytes.
    void setFile(const QString& remote, const QByteArray& bytes);
    void appendToFile(const QString& remote, const QByteArray& bytes);

    // Results of the calls (S_OK by default).
    void setConnectResult(HRESULT hr);
    void setFetchResult(HRESULT hr);
    void setResumeSupported(bool on);
    // Each Progress event delivers at most this many bytes (default 64 KiB).
    void setChunkBytes(int bytes);
    // Transfers deliver their first chunk and stay busy until aborted.
    void setHoldTransfers(bool on);
    // The next transfer call fires Done(method, code, text) inside the call, before it returns, and the
    // transfer does not start.
    void failNextTransferInCall(SHORT code, const QString& text);
    // The text LastErrorString gives.
    void setLastErrorString(const QString& text);
    // The server closes the control connection, as after its idle time: the object is no longer connected.
    void dropConnection();

    // What the clients did: "Connect", "Disconnect", "Abort", "List PATTERN", "Fetch REMOTE LOCAL",
    // "Resume REMOTE LOCAL", "Segment FROM TO REMOTE LOCAL", in order.
    QStringList calls() const;
    int count(const QString& prefix) const;
    void clearCalls();
    bool connected() const;
    bool busy() const;
    // The fake objects made through the factory that still live.
    int liveObjects() const;

    // ---- used by the fake objects
    struct Transfer {
        QString remote, local;
        LONG from = 0, to = 0; // to 0: the end of the file
        LONG method = 0;       // the MethodsEnum value its Done reports
    };
    std::mutex& mutex() const { return m_mutex; }
    void noteLocked(const QString& call) { m_calls << call; }

private:
    friend class FakeFtpObject;
    friend class FakeFtpFactoryState;

    mutable std::mutex m_mutex;
    QMap<QString, std::pair<QStringList, HRESULT>> m_listings;
    QMap<QString, QByteArray> m_files;
    QStringList m_calls;
    HRESULT m_connectResult = S_OK;
    HRESULT m_fetchResult = S_OK;
    bool m_resume = true;
    int m_chunk = 64 * 1024;
    bool m_hold = false;
    bool m_connected = false;
    bool m_busy = false;
    bool m_failInCall = false;
    SHORT m_failCode = 0;
    QString m_failText;
    QString m_lastErrorString = QStringLiteral("No error.");
    int m_live = 0;
};

// Makes the fake objects for a ProgID ("VYK.FTP" or "VYK.FTPParser") as activation places an
// apartment-threaded class: on the calling thread when it is a single-threaded apartment, else in the host
// apartment (what it gives is then a proxy). The signature of the downloader's creation seam.
std::function<HRESULT(const QString& progId, ComPtr<IUnknown>* object)>
makeFakeFtpFactory(std::shared_ptr<FakeFtpServer> server);

} // namespace ftp_test
