/*
 * A scripted fake FTP server plus the COM objects that consult it. The test sets listings, files,
 * results and one-shot failures on a FakeFtpServer. Every FakeFtpObject made by the factory for
 * that server shares it, records each call under its mutex and reads the connected and busy flags
 * from it. A transfer call marks the object running and posts deliver() to its apartment;
 * deliver() writes the scripted bytes into the local file in chunks, firing Progress events and
 * then Done. A per-object generation counter lets abort, disconnect or a newer transfer cancel a
 * posted or half-done delivery. FakeFtpParser splits "size name" lines, and makeFakeFtpFactory
 * builds either object by ProgID and marshals it to the caller.
 */
#include "testing/fake_ftp.h"

#include "platform/com/apartment.h"
#include "platform/com/com_object.h"
#include "platform/com/connection_points.h"
#include "platform/com/marshal.h"

#include <QFile>

namespace ftp_test {

// ---- the script

void FakeFtpServer::setListing(const QString& pattern, const QStringList& lines, HRESULT result)
{
    std::lock_guard lock(m_mutex);
    // Each pattern maps to its lines and result; setting the same pattern again replaces both.
    m_listings[pattern] = {lines, result};
}

void FakeFtpServer::setFile(const QString& remote, const QByteArray& bytes)
{
    std::lock_guard lock(m_mutex);
    // Replaces the bytes served for that remote name.
    m_files[remote] = bytes;
}

void FakeFtpServer::appendToFile(const QString& remote, const QByteArray& bytes)
{
    std::lock_guard lock(m_mutex);
    // An unknown remote name starts from empty bytes, so appending to it is the same as setting
    // it.
    m_files[remote] += bytes;
}

void FakeFtpServer::setConnectResult(HRESULT hr)
{
    std::lock_guard lock(m_mutex);
    m_connectResult = hr;
}

void FakeFtpServer::setFetchResult(HRESULT hr)
{
    std::lock_guard lock(m_mutex);
    m_fetchResult = hr;
}

void FakeFtpServer::setResumeSupported(bool on)
{
    std::lock_guard lock(m_mutex);
    m_resume = on;
}

void FakeFtpServer::setChunkBytes(int bytes)
{
    std::lock_guard lock(m_mutex);
    // Clamped so the delivery loop always advances: 0 or -5 becomes 1 byte per Progress event.
    m_chunk = std::max(bytes, 1);
}

void FakeFtpServer::setHoldTransfers(bool on)
{
    std::lock_guard lock(m_mutex);
    // With hold on, delivery stops after its first chunk and the object stays busy until abort or
    // disconnect.
    m_hold = on;
}

void FakeFtpServer::failNextTransferInCall(SHORT code, const QString& text)
{
    std::lock_guard lock(m_mutex);
    // One-shot: start() clears the flag when it uses it, so only the next transfer fails this way.
    m_failInCall = true;
    m_failCode = code;
    m_failText = text;
}

void FakeFtpServer::setLastErrorString(const QString& text)
{
    std::lock_guard lock(m_mutex);
    m_lastErrorString = text;
}

QStringList FakeFtpServer::calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

int FakeFtpServer::count(const QString& prefix) const
{
    std::lock_guard lock(m_mutex);
    // Counts calls that begin with the prefix. With "Fetch a b", "Fetch c d" and "List *"
    // recorded, the prefix "Fetch" gives 2.
    int n = 0;
    for (const QString& call : m_calls)
        n += call.startsWith(prefix) ? 1 : 0;
    return n;
}

void FakeFtpServer::clearCalls()
{
    std::lock_guard lock(m_mutex);
    m_calls.clear();
}

bool FakeFtpServer::connected() const
{
    std::lock_guard lock(m_mutex);
    return m_connected;
}

bool FakeFtpServer::busy() const
{
    std::lock_guard lock(m_mutex);
    return m_busy;
}

void FakeFtpServer::dropConnection()
{
    std::lock_guard lock(m_mutex);
    // Only clears the shared flag: a running transfer carries on, but later listings and transfers
    // fail with FtpErrState.
    m_connected = false;
}

int FakeFtpServer::liveObjects() const
{
    std::lock_guard lock(m_mutex);
    return m_live;
}

// ---- the FTP object

class FakeFtpObject final
    : public platform::ComObject<
          FakeFtpObject, platform::DispatchImpl<FakeFtpObject, IFTPHighLevel>,
          platform::SecondaryDispatch<FakeFtpObject, IFTP, &FTPDispatchTable<FakeFtpObject>>,
          platform::ConnectionPointContainer> {
public:
    static const platform::DispatchTable& dispatchTable()
    {
        return FTPHighLevelDispatchTable<FakeFtpObject>();
    }

    explicit FakeFtpObject(std::shared_ptr<FakeFtpServer> server)
        : m_server(std::move(server)), m_events(addConnectionPoint(DIID__DFTPEvents))
    {
        std::lock_guard lock(m_server->mutex());
        ++m_server->m_live;
    }
    ~FakeFtpObject() override
    {
        std::lock_guard lock(m_server->mutex());
        // Clears busy only when this object was running, but clears connected in every case, since
        // the connection flag is shared by all objects of the server.
        --m_server->m_live;
        if (m_running) m_server->m_busy = false;
        m_server->m_connected = false;
    }

    // IFTPUser, IFTPSite
    HRESULT get_LogonName(QString* p) override { return give(p, m_user); }
    HRESULT put_LogonName(const QString& v) override { return keep(m_user, v); }
    HRESULT get_LogonPassword(QString* p) override { return give(p, m_password); }
    HRESULT put_LogonPassword(const QString& v) override { return keep(m_password, v); }
    HRESULT get_Account(QString* p) override { return give(p, m_account); }
    HRESULT put_Account(const QString& v) override { return keep(m_account, v); }
    HRESULT get_Host(QString* p) override { return give(p, m_host); }
    // As the FTP object's: a host alone starts the logon anew as the anonymous one (a stand-in password).
    HRESULT put_Host(const QString& v) override
    {
        m_host = v;
        m_user = QStringLiteral("anonymous");
        m_password = QStringLiteral("guest");
        return S_OK;
    }
    HRESULT get_Directory(QString* p) override { return give(p, m_directory); }
    HRESULT put_Directory(const QString& v) override { return keep(m_directory, v); }

    // IFTP: the settings a client makes, the listing, the last error
    HRESULT get_Blocking(VARIANT_BOOL* p) override { return give(p, m_blocking); }
    HRESULT put_Blocking(VARIANT_BOOL v) override { return keep(m_blocking, v); }
    HRESULT get_DebugMode(SHORT* p) override { return give(p, m_debug); }
    HRESULT put_DebugMode(SHORT v) override { return keep(m_debug, v); }
    HRESULT get_Timeout(LONG* p) override { return give(p, m_timeout); }
    HRESULT put_Timeout(LONG v) override { return keep(m_timeout, v); }
    HRESULT get_DisablePasv(VARIANT_BOOL* p) override { return give(p, m_disablePasv); }
    HRESULT put_DisablePasv(VARIANT_BOOL v) override { return keep(m_disablePasv, v); }
    HRESULT get_Port(SHORT* p) override { return give(p, m_port); }
    HRESULT put_Port(SHORT v) override { return keep(m_port, v); }
    HRESULT get_LastErrorString(QString* p) override
    {
        std::lock_guard lock(m_server->mutex());
        return give(p, m_server->m_lastErrorString);
    }
    // Counts the items of the last GetDirectoryListing; a failed or unmatched listing leaves 0.
    HRESULT get_DirItems(LONG* p) override { return give(p, LONG(m_items.size())); }
    HRESULT get_DirItem(LONG index, QString* p) override
    {
        // An index outside 0 to DirItems minus one answers E_INVALIDARG.
        if (index < 0 || index >= m_items.size()) return E_INVALIDARG;
        return give(p, m_items.at(index));
    }
    HRESULT IsResumeSupported(VARIANT_BOOL* p) override
    {
        std::lock_guard lock(m_server->mutex());
        return give(p, VARIANT_BOOL(m_server->m_resume ? 1 : 0));
    }
    // Same answer as IsConnected: the server's shared flag, not this object's state.
    HRESULT get_Connected(VARIANT_BOOL* p) override { return IsConnected(p); }

    // IFTPHighLevel
    HRESULT IsConnected(VARIANT_BOOL* p) override
    {
        std::lock_guard lock(m_server->mutex());
        return give(p, VARIANT_BOOL(m_server->m_connected ? VARIANT_TRUE : VARIANT_FALSE));
    }
    // Busy is per object (m_running), while the server's busy flag tracks the last change made by
    // any object.
    HRESULT IsFtpBusy(VARIANT_BOOL* p) override { return give(p, VARIANT_BOOL(m_running ? 1 : 0)); }
    HRESULT FtpConnect() override
    {
        std::lock_guard lock(m_server->mutex());
        // Recorded before the scripted result is checked, so failed connects count as well.
        m_server->noteLocked(QStringLiteral("Connect"));
        if (FAILED(m_server->m_connectResult)) return m_server->m_connectResult;
        m_server->m_connected = true;
        return S_OK;
    }
    HRESULT FtpDisconnect() override
    {
        std::lock_guard lock(m_server->mutex());
        m_server->noteLocked(QStringLiteral("Disconnect"));
        // Ends a running transfer without any Done event; the generation bump makes a pending or
        // running delivery return.
        endTransferLocked();
        m_server->m_connected = false;
        return S_OK;
    }
    HRESULT FtpAbort() override
    {
        {
            std::lock_guard lock(m_server->mutex());
            m_server->noteLocked(QStringLiteral("Abort"));
            // With nothing running, nothing is fired.
            if (!m_running) return S_OK;
            endTransferLocked();
        }
        // Fired after the lock is released, so a Done handler may call back into methods that lock
        // the server's mutex.
        m_events.fireEvent(DISPID_FTPEVENTS_DONE, std::int32_t(FtpActionAbort), std::int16_t(0),
                           QStringLiteral("No error."));
        return S_OK;
    }
    HRESULT GetDirectoryListing(const QString& pattern) override
    {
        std::lock_guard lock(m_server->mutex());
        m_server->noteLocked(QStringLiteral("List ") + pattern);
        // Items are cleared first. Not connected gives FtpErrState; an unscripted pattern gives
        // S_OK with no items; a scripted failure returns its result with no items.
        m_items.clear();
        if (!m_server->m_connected) return FakeFtpServer::ftpError(FtpErrState);
        const auto found = m_server->m_listings.constFind(pattern);
        if (found == m_server->m_listings.cend()) return S_OK;
        if (FAILED(found->second)) return found->second;
        m_items = found->first;
        return S_OK;
    }
    HRESULT FetchFile(const QString& remote, const QString& local) override
    {
        // Whole file from byte 0; a to of 0 means up to the end.
        return start(QStringLiteral("Fetch %1 %2").arg(remote, local),
                     {remote, local, 0, 0, FtpActionGetFile});
    }
    HRESULT ResumeFetchFile(const QString& remote, const QString& local) override
    {
        // Resumes from the local file's current size. A missing local file has size 0, so the
        // whole file is fetched.
        const LONG from = LONG(QFile(local).size());
        return start(QStringLiteral("Resume %1 %2").arg(remote, local),
                     {remote, local, from, 0, FtpActionResumeGet});
    }
    HRESULT FetchFileSegment(LONG from, LONG to, const QString& remote, const QString& local) override
    {
        // 0 to 0 is a plain get; any other range is a resume-get that writes bytes from up to, but
        // not including, to. From 100 to 200 writes bytes 100 to 199.
        return start(QStringLiteral("Segment %1 %2 %3 %4").arg(from).arg(to).arg(remote, local),
                     {remote, local, from, to,
                      from == 0 && to == 0 ? LONG(FtpActionGetFile) : LONG(FtpActionResumeGet)});
    }

    // Not used by the clients the fake serves.
    HRESULT get_AllocBytes(LONG*) override { return E_NOTIMPL; }
    HRESULT put_AllocBytes(LONG) override { return E_NOTIMPL; }
    HRESULT get_DstFilename(QString*) override { return E_NOTIMPL; }
    HRESULT put_DstFilename(const QString&) override { return E_NOTIMPL; }
    HRESULT get_LastError(SHORT*) override { return E_NOTIMPL; }
    HRESULT get_Pattern(QString*) override { return E_NOTIMPL; }
    HRESULT put_Pattern(const QString&) override { return E_NOTIMPL; }
    HRESULT get_SrcFilename(QString*) override { return E_NOTIMPL; }
    HRESULT put_SrcFilename(const QString&) override { return E_NOTIMPL; }
    HRESULT get_Type(LONG*) override { return E_NOTIMPL; }
    HRESULT put_Type(LONG) override { return E_NOTIMPL; }
    HRESULT get_ReadData(QString*) override { return E_NOTIMPL; }
    HRESULT get_State(LONG*) override { return E_NOTIMPL; }
    HRESULT get_QuoteCmd(QString*) override { return E_NOTIMPL; }
    HRESULT put_QuoteCmd(const QString&) override { return E_NOTIMPL; }
    HRESULT get_Version(QString*) override { return E_NOTIMPL; }
    HRESULT Allocate(const Variant*) override { return E_NOTIMPL; }
    HRESULT Append(const Variant*, const Variant*) override { return E_NOTIMPL; }
    HRESULT ChangeDir(const Variant*) override { return E_NOTIMPL; }
    HRESULT Connect(const Variant*, const Variant*, const Variant*) override { return E_NOTIMPL; }
    HRESULT CreateDir(const Variant*) override { return E_NOTIMPL; }
    HRESULT Delete(const Variant*) override { return E_NOTIMPL; }
    HRESULT DeleteDir(const Variant*) override { return E_NOTIMPL; }
    HRESULT Disconnect() override { return E_NOTIMPL; }
    HRESULT GetCurrentDir() override { return E_NOTIMPL; }
    HRESULT GetDirList(const Variant*) override { return E_NOTIMPL; }
    HRESULT GetFile(const Variant*, const Variant*) override { return E_NOTIMPL; }
    HRESULT GetFilenameList(const Variant*) override { return E_NOTIMPL; }
    HRESULT ParentDir() override { return E_NOTIMPL; }
    HRESULT PutFile(const Variant*, const Variant*) override { return E_NOTIMPL; }
    HRESULT PutUniqueFile(const Variant*) override { return E_NOTIMPL; }
    HRESULT Rename(const Variant*, const Variant*) override { return E_NOTIMPL; }
    HRESULT Reinitialize(const Variant*, const Variant*, const Variant*) override { return E_NOTIMPL; }
    HRESULT Abort() override { return E_NOTIMPL; }
    HRESULT SendType(const Variant&) override { return E_NOTIMPL; }
    HRESULT Quote(const Variant*) override { return E_NOTIMPL; }
    HRESULT About() override { return E_NOTIMPL; }
    HRESULT get_LastMethod(LONG*) override { return E_NOTIMPL; }
    HRESULT get_StateString(QString*) override { return E_NOTIMPL; }
    HRESULT get_LibraryName(QString*) override { return E_NOTIMPL; }
    HRESULT put_LibraryName(const QString&) override { return E_NOTIMPL; }
    HRESULT get_BlockingMode(LONG*) override { return E_NOTIMPL; }
    HRESULT put_BlockingMode(LONG) override { return E_NOTIMPL; }
    HRESULT ResumeGetFile(const Variant*, const Variant*) override { return E_NOTIMPL; }
    HRESULT ResumePutFile(const Variant*, const Variant*) override { return E_NOTIMPL; }
    HRESULT PutFile(const QString&, const QString&) override { return E_NOTIMPL; }
    HRESULT ResumePutFile(const QString&, const QString&) override { return E_NOTIMPL; }
    HRESULT CreateDirectory(const QString&) override { return E_NOTIMPL; }
    HRESULT Delete(const QString&) override { return E_NOTIMPL; }
    HRESULT DeleteDirectory(const QString&) override { return E_NOTIMPL; }
    HRESULT ChangeDirectory(const QString&) override { return E_NOTIMPL; }
    HRESULT GetFileSize(const QString&, LONG*) override { return E_NOTIMPL; }

private:
    template <class T, class U> static HRESULT give(T* out, const U& value)
    {
        // A null out pointer gives E_POINTER; otherwise the value is converted to T and written.
        if (!out) return E_POINTER;
        *out = value;
        return S_OK;
    }
    template <class T> static HRESULT keep(T& field, const T& value)
    {
        field = value;
        return S_OK;
    }

    // A transfer call: refused while another runs or when scripted to fail; else it runs from the next turn
    // of the object's loop.
    HRESULT start(const QString& call, const FakeFtpServer::Transfer& transfer)
    {
        // Checks in order: record the call, refuse while this object runs (FtpErrBusy), refuse
        // when not connected (FtpErrState), then the scripted fetch result, then the one-shot
        // failure.
        SHORT failCode = 0;
        QString failText;
        {
            std::lock_guard lock(m_server->mutex());
            m_server->noteLocked(call);
            if (m_running) return FakeFtpServer::ftpError(FtpErrBusy);
            if (!m_server->m_connected) return FakeFtpServer::ftpError(FtpErrState);
            if (FAILED(m_server->m_fetchResult)) return m_server->m_fetchResult;
            if (m_server->m_failInCall) {
                m_server->m_failInCall = false;
                failCode = m_server->m_failCode;
                failText = m_server->m_failText;
            } else {
                m_running = true;
                m_server->m_busy = true;
                m_transfer = transfer;
                m_delivered = false;
                ++m_generation;
            }
        }
        // A scripted in-call failure fires Done with its code during the call itself, outside the
        // lock, and returns S_OK without ever marking the object busy.
        if (failCode) {
            m_events.fireEvent(DISPID_FTPEVENTS_DONE, std::int32_t(transfer.method), std::int16_t(failCode),
                               failText);
            return S_OK;
        }
        // The delivery carries the generation this transfer got, so it only acts while that
        // transfer is still current.
        postDelivery(m_generation);
        return S_OK;
    }

    void postDelivery(unsigned generation)
    {
        // The ComPtr keeps the object alive until the posted call has run, even if the client
        // releases it first.
        ComPtr<FakeFtpObject> self(this);
        platform::Apartment::current()->post([self, generation] { self->deliver(generation); });
    }

    // Writes the transfer's bytes into the local file, a chunk per Progress event, then Done; a held transfer
    // stops after its first chunk.
    void deliver(unsigned generation)
    {
        FakeFtpServer::Transfer transfer;
        QByteArray bytes;
        int chunk = 0;
        bool hold = false;
        {
            std::lock_guard lock(m_server->mutex());
            // Returns when aborted, superseded by a newer generation, or already delivered by an
            // earlier post of a held transfer. Everything needed is copied under the lock, so the
            // file work runs unlocked.
            if (!m_running || generation != m_generation || m_delivered) return;
            transfer = m_transfer;
            bytes = m_server->m_files.value(transfer.remote);
            chunk = m_server->m_chunk;
            hold = m_server->m_hold;
        }
        // A positive to is clamped to the file size; otherwise the end is the file size. With a
        // 10-byte file, from 4 and to 0 gives end 10, and to 7 gives end 7. An unscripted remote
        // gives empty bytes and end 0.
        const qsizetype end = transfer.to > 0 ? std::min<qsizetype>(transfer.to, bytes.size()) : bytes.size();
        QFile file(transfer.local);
        const bool opened =
            file.open(transfer.method == FtpActionGetFile && transfer.from == 0 ? QIODevice::WriteOnly
                                                                                : QIODevice::ReadWrite);
        // With from 0, end 10 and chunk 4, the Progress events carry (0, 4), (4, 8) and (8, 10).
        for (qsizetype at = transfer.from; opened && at < end;) {
            const qsizetype n = std::min<qsizetype>(chunk, end - at);
            file.seek(at);
            file.write(bytes.constData() + at, n);
            file.flush();
            // Fired outside the lock. The lock is then retaken to see whether a handler aborted,
            // disconnected or started anew.
            m_events.fireEvent(DISPID_FTPEVENTS_PROGRESS, transfer.local, std::int32_t(at),
                               std::int32_t(at + n));
            at += n;
            std::lock_guard lock(m_server->mutex());
            if (!m_running || generation != m_generation) return; // aborted from a handler
            // A held transfer marks itself delivered so it writes no more, but m_running stays
            // set, so the object reports busy.
            if (hold) {
                m_delivered = true;
                return;
            }
        }
        file.close();
        {
            std::lock_guard lock(m_server->mutex());
            if (!m_running || generation != m_generation) return;
            // Reached when the loop wrote nothing (nothing to write or the file did not open),
            // with the same held outcome.
            if (hold) { // nothing to deliver: it stays busy all the same
                m_delivered = true;
                return;
            }
            // The transfer ends before Done is fired, so a Done handler can start the next
            // transfer without FtpErrBusy.
            endTransferLocked();
        }
        m_events.fireEvent(DISPID_FTPEVENTS_DONE, std::int32_t(transfer.method),
                           std::int16_t(opened ? 0 : FtpErrCouldNotWriteFile),
                           opened ? QStringLiteral("No error.")
                                  : QStringLiteral("Unable to write data to disk."));
    }

    // The caller holds the server's mutex. The generation bump cancels any delivery still posted
    // or in progress.
    void endTransferLocked()
    {
        m_running = false;
        m_server->m_busy = false;
        ++m_generation;
    }

    std::shared_ptr<FakeFtpServer> m_server;
    platform::ConnectionPoint& m_events;
    QString m_user, m_password, m_account, m_host, m_directory;
    VARIANT_BOOL m_blocking = VARIANT_TRUE, m_disablePasv = VARIANT_FALSE;
    SHORT m_debug = 1, m_port = 21;
    LONG m_timeout = 0;
    QStringList m_items;
    // The transfer; the object's thread only, like every member above.
    FakeFtpServer::Transfer m_transfer;
    // m_delivered is set only by a held transfer; start() clears it for each new transfer.
    bool m_running = false, m_delivered = false;
    unsigned m_generation = 0;
};

// ---- the parser

class FakeFtpParser final
    : public platform::ComObject<FakeFtpParser, platform::DispatchImpl<FakeFtpParser, IFTPParser>> {
public:
    static const platform::DispatchTable& dispatchTable() { return FTPParserDispatchTable<FakeFtpParser>(); }

    HRESULT get_DirItem(QString* p) override
    {
        if (!p) return E_POINTER;
        *p = m_line;
        return S_OK;
    }
    // Parses "size name": "1234 song.mp3" gives size 1234 and name "song.mp3", and "5 a b" gives
    // the name "a b". A line with no blank, a leading blank, or nothing after the blank gives
    // E_FAIL, as does a non-numeric size. On any failure, m_fits stays false.
    HRESULT put_DirItem(const QString& line) override
    {
        m_line = line;
        m_fits = false;
        const qsizetype blank = line.indexOf(u' ');
        if (blank <= 0 || blank + 1 >= line.size()) return E_FAIL;
        bool ok = false;
        m_size = line.left(blank).toLong(&ok);
        if (!ok) return E_FAIL;
        m_name = line.mid(blank + 1);
        m_fits = true;
        return S_OK;
    }
    HRESULT get_Size(LONG* p) override { return field(p, m_size); }
    HRESULT get_Name(QString* p) override { return field(p, m_name); }
    // Once a line has parsed, the other fields answer fixed values: empty strings, date 0 and a
    // plain file type.
    HRESULT get_Owner(QString* p) override { return field(p, QString()); }
    HRESULT get_Group(QString* p) override { return field(p, QString()); }
    HRESULT get_Permissions(QString* p) override { return field(p, QString()); }
    HRESULT get_Links(QString* p) override { return field(p, QString()); }
    HRESULT get_Date(DATE* p) override { return field(p, DATE(0)); }
    HRESULT get_Type(LONG* p) override { return field(p, LONG(FileTypeFile)); }

private:
    // Until a line has parsed, every field answers E_UNEXPECTED; a null out pointer is checked
    // first.
    template <class T> HRESULT field(T* out, const T& value) const
    {
        if (!out) return E_POINTER;
        if (!m_fits) return E_UNEXPECTED;
        *out = value;
        return S_OK;
    }

    QString m_line, m_name;
    LONG m_size = 0;
    bool m_fits = false;
};

std::function<HRESULT(const QString& progId, ComPtr<IUnknown>* object)>
makeFakeFtpFactory(std::shared_ptr<FakeFtpServer> server)
{
    // Every object the factory makes shares the one server, so a test's script and records cover
    // all of them.
    return [server](const QString& progId, ComPtr<IUnknown>* object) -> HRESULT {
        if (!object) return E_POINTER;
        const auto make = [&]() -> HRESULT {
            ComPtr<IUnknown> made;
            // Only "VYK.FTP" and "VYK.FTPParser" are known; any other ProgID answers
            // REGDB_E_CLASSNOTREG.
            if (progId == QStringLiteral("VYK.FTP")) {
                ComPtr<FakeFtpObject> ftp;
                RETURN_IF_FAILED(FakeFtpObject::create(ftp, server));
                // The IUnknown is taken through IFTPHighLevel, the object's primary dispatch
                // interface.
                made = ComPtr<IUnknown>(static_cast<IFTPHighLevel*>(ftp.get()));
            } else if (progId == QStringLiteral("VYK.FTPParser")) {
                ComPtr<FakeFtpParser> parser;
                RETURN_IF_FAILED(FakeFtpParser::create(parser));
                made = ComPtr<IUnknown>(static_cast<IFTPParser*>(parser.get()));
            } else {
                return REGDB_E_CLASSNOTREG;
            }
            // The made object is marshalled into the caller's out pointer.
            return platform::marshalInterface(IID_IUnknown, made.get(), object->putVoid());
        };
        // A single-threaded apartment gets its own object, as activation gives it.
        const auto mine = platform::Apartment::current();
        // A single-threaded apartment makes the object on its own thread, so deliveries post to
        // that thread's loop.
        if (mine && mine->kind() == platform::Apartment::Kind::SingleThreaded) return make();
        const auto host = platform::Apartment::host();
        // Outside such an apartment the object is made in the host apartment; with no host, the
        // call fails with CO_E_SERVER_EXEC_FAILURE.
        if (!host) return CO_E_SERVER_EXEC_FAILURE;
        return platform::Apartment::runOn(host, make);
    };
}

} // namespace ftp_test
