/*
 * Drives one FTP upload through a COM FTP object and a listing parser. call runs every step on the
 * object's apartment, refuses forward steps once the stop or cancel event is set, and marks the
 * steps that interrupt may cut. Operations that return before they end are bracketed by
 * beginOperation and a wait on the Sink's Done event. The Sink records the object's error code and
 * the bytes the server has reached. open makes the objects and close releases them; interrupt
 * copies them under m_objectsMutex because it may run on another thread while close clears them.
 */
#include "savers/ftp/ftp_upload_session.h"

#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/com_object.h"
#include "platform/com/connection_points.h"
#include "platform/com/marshal.h"
#include "platform/kernel/wait.h"
#include "shared/errors/vyk_error_impl.h"

#include <atomic>
#include <cassert>
#include <mutex>
#include <utility>

namespace {

// Given to the object as its Timeout. kDoneWaitMs is the slice after which waitDone polls the
// transfer's bytes and looks again.
constexpr LONG kFtpTimeoutSeconds = 30;
constexpr DWORD kDoneWaitMs = 100;

// When the HRESULT, with its low word masked off, equals FTP_ERROR_BASE, gives that low word; any
// other HRESULT gives 0.
unsigned ftpNumber(HRESULT hr)
{
    return (std::uint32_t(hr) & 0xFFFF0000u) == std::uint32_t(FTP_ERROR_BASE) ? unsigned(hr) & 0xFFFF : 0;
}

bool noSuchFile(HRESULT hr)
{
    // 450 or 550 to LIST
    const LONG number = LONG(ftpNumber(hr));
    return number == FtpReplyError(450) || number == FtpReplyError(550);
}

// Keeps what follows the last '/' or '\\'. For example, "a/b\\c.wav" gives "c.wav". With neither
// separator, both searches give -1 and the whole text is kept.
QString nameOnly(const QString& listed)
{
    return listed.mid(std::max(listed.lastIndexOf(u'/'), listed.lastIndexOf(u'\\')) + 1);
}

} // namespace

// Notes the Done of the operation the worker waits for. Agile: called on the FTP object's thread, never
// marshalled to the worker, which waits for it.
class FtpUploadSession::Sink final
    : public platform::ComObject<Sink, platform::DispatchImpl<Sink, _DFTPEvents>, IAgileObject>,
      public FTPEventHandlers {
public:
    static const platform::DispatchTable& dispatchTable() { return DFTPEventsDispatchTable<Sink>(); }

    // The code is written under the mutex before done is set, so a reader that saw done reads this
    // operation's code.
    HRESULT Done(LONG, SHORT ErrorCode, const QString&) override
    {
        std::lock_guard lock(m_mutex);
        m_code = ErrorCode;
        m_done.set();
        return S_OK;
    }
    HRESULT Connected() override { return S_OK; }
    HRESULT Disconnected() override { return S_OK; }
    HRESULT Debug(const QString&) override { return S_OK; }
    HRESULT DirItem(const QString&) override { return S_OK; }
    // Only the end offset is kept, atomically, because waitDone polls it from the uploading
    // thread.
    HRESULT Progress(const QString&, LONG, LONG ByteEnd) override
    {
        m_reached.store(ByteEnd);
        return S_OK;
    }
    HRESULT StateChanged(LONG, LONG) override { return S_OK; }

    // Clears the code, the bytes and done together, so a Done left from the previous operation
    // cannot end the next wait.
    void reset()
    {
        std::lock_guard lock(m_mutex);
        m_code = 0;
        m_reached.store(0);
        m_done.reset();
    }
    // The bytes of the running transfer the server has (its last Progress).
    LONG reached() const { return m_reached.load(); }
    platform::Event& done() { return m_done; }
    SHORT code() const
    {
        std::lock_guard lock(m_mutex);
        return m_code;
    }

private:
    mutable std::mutex m_mutex;
    platform::Event m_done{true, false};
    SHORT m_code = 0;
    std::atomic<LONG> m_reached{0};
};

FtpUploadSession::FtpUploadSession(platform::Event& stop, platform::Event& cancel)
    : m_stop(stop), m_cancel(cancel)
{
    // Manual reset keeps a stop seen by every later wait and halted check, instead of being used
    // up by the first.
    assert(stop.isManualReset() && cancel.isManualReset() && "a stop stays seen");
}

FtpUploadSession::~FtpUploadSession()
{
    close();
}

HRESULT FtpUploadSession::call(const std::function<HRESULT(IFTPHighLevel&, IFTP&)>& body, Step step)
{
    VYK_ASSERT_ON_THREAD(m_worker);
    // Only the owning thread may call; a session not yet opened, or already closed, gives
    // E_UNEXPECTED.
    if (!m_ftp) return E_UNEXPECTED;
    return platform::Apartment::runOn(m_apartment, [&] {
        // On the object's thread, in turn with interrupt: a stop set before it ran is seen here.
        assert((!m_apartment || m_apartment->isCurrent()) && "on the FTP object's thread");
        if (step == Step::Forward && halted()) return FTP_SAVE_E_STOPPED;
        ComPtr<IFTPHighLevel> high;
        ComPtr<IFTP> full;
        RETURN_IF_FAILED(m_ftp->QueryInterface(high.put()));
        RETURN_IF_FAILED(m_ftp->QueryInterface(full.put()));
        // Forward and Abort steps are marked cuttable only while their body runs, so interrupt
        // never drops the connection under a clean-up step.
        m_cuttable.store(step != Step::CleanUp);
        const HRESULT hr = body(*high, *full);
        m_cuttable.store(false);
        return hr;
    });
}

void FtpUploadSession::interrupt()
{
    ComPtr<IDispatch> ftp;
    std::shared_ptr<platform::Apartment> apartment;
    {
        std::lock_guard lock(m_objectsMutex);
        ftp = m_ftp;
        apartment = m_apartment;
    }
    // The copies keep the object and apartment alive even if close releases the members meanwhile;
    // a closed session has nothing to cut.
    if (!ftp) return;
    platform::Apartment::runOn(apartment, [&] {
        // Only a step that waits on the server: the clean-up after it keeps its connection.
        assert((!apartment || apartment->isCurrent()) && "on the FTP object's thread");
        if (!m_cuttable.load()) return S_OK;
        ComPtr<IFTPHighLevel> high;
        RETURN_IF_FAILED(ftp->QueryInterface(high.put()));
        return high->FtpDisconnect();
    });
}

HRESULT FtpUploadSession::open(const FtpSaveTarget& target)
{
    VYK_ASSERT_ON_THREAD(m_worker);
    // The sink is made first, so it is there to be advised once the object exists.
    RETURN_IF_FAILED(Sink::create(m_sink));
    {
        ComPtr<IDispatch> ftp;
        RETURN_IF_FAILED(platform::createInstance(QStringLiteral("VYK.FTP"), ftp));
        std::lock_guard lock(m_objectsMutex);
        m_ftp = ftp;
        // The apartment is noted with the object, so call and interrupt run on the object's own
        // thread.
        m_apartment = platform::apartmentOf(m_ftp.get());
    }
    RETURN_IF_FAILED(platform::createInstance(QStringLiteral("VYK.FTPParser"), m_parser));
    // This is a clean-up step by default, so the settings are applied even when a stop is already
    // set. m_advised records the advice for close to undo.
    return call([&](IFTPHighLevel&, IFTP& ftp) {
        ComPtr<IConnectionPointContainer> container;
        RETURN_IF_FAILED(ftp.QueryInterface(container.put()));
        ComPtr<IConnectionPoint> point;
        RETURN_IF_FAILED(container->FindConnectionPoint(DIID__DFTPEvents, point.put()));
        RETURN_IF_FAILED(point->Advise(static_cast<IDispatch*>(m_sink.get()), &m_cookie));
        m_advised = true;
        RETURN_IF_FAILED(ftp.put_Blocking(VARIANT_FALSE));
        RETURN_IF_FAILED(ftp.put_Timeout(kFtpTimeoutSeconds));
        // passive true leaves PASV enabled; false disables it.
        RETURN_IF_FAILED(ftp.put_DisablePasv(target.passive ? VARIANT_FALSE : VARIANT_TRUE));
        RETURN_IF_FAILED(ftp.put_Type(FtpTypeBinary));
        RETURN_IF_FAILED(ftp.put_DebugMode(0));
        return PutFtpLogon(ftp, target.server);
    });
}

HRESULT FtpUploadSession::connect()
{
    return call([](IFTPHighLevel& ftp, IFTP&) { return ftp.FtpConnect(); }, Step::Forward);
}

HRESULT FtpUploadSession::changeDirectory(const QString& directory)
{
    return call([&](IFTPHighLevel& ftp, IFTP&) { return ftp.ChangeDirectory(directory); }, Step::Forward);
}

HRESULT FtpUploadSession::list(const QString& pattern, std::vector<RemoteFile>& files)
{
    files.clear();
    // One call in the object's apartment reads and parses every line.
    const HRESULT hr = call(
        [&](IFTPHighLevel& ftp, IFTP&) -> HRESULT {
            RETURN_IF_FAILED(ftp.GetDirectoryListing(pattern));
            LONG count = 0;
            RETURN_IF_FAILED(ftp.get_DirItems(&count));
            ComPtr<IFTPParser> parser;
            RETURN_IF_FAILED(m_parser->QueryInterface(parser.put()));
            for (LONG i = 0; i < count; ++i) {
                QString line, name;
                LONG size = 0;
                if (FAILED(ftp.get_DirItem(i, &line)) || FAILED(parser->put_DirItem(line)) ||
                    FAILED(parser->get_Name(&name)) || FAILED(parser->get_Size(&size)))
                    continue; // a line that does not parse names no file
                files.push_back({nameOnly(name), size});
            }
            return S_OK;
        },
        Step::Forward);
    // Servers that match names literally answer an empty match with "no such file".
    if (noSuchFile(hr)) {
        // Cleared again so a refused listing reports exactly no files.
        files.clear();
        return S_OK;
    }
    return hr;
}

void FtpUploadSession::beginOperation()
{
    // Must come before the call that starts the operation; a reset after it could erase a Done
    // that had already arrived.
    if (m_sink) m_sink->reset();
}

HRESULT FtpUploadSession::waitDone(const std::function<void(LONG)>& progress)
{
    platform::Waitable* objects[] = {&m_stop, &m_cancel, &m_sink->done()};
    LONG told = 0;
    for (;;) {
        const DWORD woke = platform::waitForMultiple(objects, false, kDoneWaitMs);
        // Stop and cancel are both reported as FTP_SAVE_E_STOPPED.
        if (woke == WAIT_OBJECT_0 || woke == WAIT_OBJECT_0 + 1) return FTP_SAVE_E_STOPPED;
        if (woke == WAIT_OBJECT_0 + 2) break;
        // On each time-out slice, progress is told the bytes only when they grew past what was
        // last told.
        if (const LONG reached = m_sink->reached(); progress && reached > told) progress(told = reached);
    }
    const SHORT code = m_sink->code();
    // A nonzero Done code is folded into an FTP_ERROR_BASE HRESULT; zero means success.
    return code ? HRESULT(std::uint32_t(FTP_ERROR_BASE) | std::uint16_t(code)) : S_OK;
}

HRESULT FtpUploadSession::put(const QString& local, const QString& remote,
                              const std::function<void(LONG)>& progress)
{
    beginOperation();
    RETURN_IF_FAILED(
        call([&](IFTPHighLevel& ftp, IFTP&) { return ftp.PutFile(local, remote); }, Step::Forward));
    const HRESULT hr = waitDone(progress);
    // Runs as an Abort step, so it is not refused after the stop but interrupt can still cut it.
    // Its result is ignored, and the stop is returned.
    if (hr == FTP_SAVE_E_STOPPED) call([](IFTPHighLevel& ftp, IFTP&) { return ftp.FtpAbort(); }, Step::Abort);
    return hr;
}

HRESULT FtpUploadSession::waitSeenThrough()
{
    platform::Waitable* objects[] = {&m_sink->done()};
    // Only Done is awaited, with no stop events and no time-out.
    platform::waitForMultiple(objects, false, INFINITE);
    const SHORT code = m_sink->code();
    return code ? HRESULT(std::uint32_t(FTP_ERROR_BASE) | std::uint16_t(code)) : S_OK;
}

HRESULT FtpUploadSession::quote(const QString& command, QString& reply)
{
    beginOperation();
    const Variant line(command);
    RETURN_IF_FAILED(call([&](IFTPHighLevel&, IFTP& ftp) { return ftp.Quote(&line); }, Step::Forward));
    RETURN_IF_FAILED(waitSeenThrough());
    // Reading the reply is a clean-up step, so it runs even when a stop came during the wait.
    return call([&](IFTPHighLevel&, IFTP& ftp) { return ftp.get_ReadData(&reply); });
}

HRESULT FtpUploadSession::exists(const QString& name)
{
    QString reply;
    RETURN_IF_FAILED(quote(QStringLiteral("SIZE ") + name, reply));
    // Takes the first three characters as a number: "213 1048576" gives 213. Text that is not a
    // number gives 0, and the name is then checked through the listing.
    const int code = reply.left(3).toInt();
    if (code == 213) return S_OK;
    if (code == 550 || code == 450) return S_FALSE;
    return existsListed(name);
}

HRESULT FtpUploadSession::existsListed(const QString& name)
{
    LONG size = 0;
    const HRESULT hr =
        call([&](IFTPHighLevel& ftp, IFTP&) { return ftp.GetFileSize(name, &size); }, Step::Forward);
    if (SUCCEEDED(hr)) return S_OK;
    // A missing file gives S_FALSE; any other failure is passed on.
    return ftpNumber(hr) == FtpErrFileNotFound || noSuchFile(hr) ? S_FALSE : hr;
}

HRESULT FtpUploadSession::rename(const QString& from, const QString& to)
{
    beginOperation();
    const Variant source(from);
    const Variant destination(to);
    // Uses the default clean-up step, so a rename is begun even after a stop.
    RETURN_IF_FAILED(call([&](IFTPHighLevel&, IFTP& ftp) { return ftp.Rename(&source, &destination); }));
    // A rename is two short commands: it is seen through once started.
    return waitSeenThrough();
}

HRESULT FtpUploadSession::remove(const QString& name)
{
    // Also a clean-up step, so deletions go on after a stop; nothing here waits for a Done.
    return call([&](IFTPHighLevel& ftp, IFTP&) { return ftp.Delete(name); });
}

void FtpUploadSession::removeAll(const QStringList& names, const QString& directory)
{
    bool reconnected = false;
    for (const QString& name : names) {
        if (SUCCEEDED(remove(name))) continue;
        VARIANT_BOOL connected = VARIANT_FALSE;
        // If even the connection state cannot be read, the remaining names are given up.
        if (FAILED(call([&](IFTPHighLevel& ftp, IFTP&) { return ftp.IsConnected(&connected); }))) return;
        if (connected) continue; // this one refused, or already gone
        // std::exchange returns the previous value. The first lost connection is reconnected, and
        // a second one ends the loop.
        if (std::exchange(reconnected, true)) return;
        const HRESULT hr = call([&](IFTPHighLevel& ftp, IFTP&) {
            RETURN_IF_FAILED(ftp.FtpConnect());
            return ftp.ChangeDirectory(directory);
        });
        if (FAILED(hr)) return;
        (void)remove(name);
    }
}

FtpFailure FtpUploadSession::failure(HRESULT step)
{
    SHORT number = 0;
    QString text;
    // Read on the object's own thread. If the read fails, number stays 0 and the step's own
    // HRESULT is reported.
    call([&](IFTPHighLevel&, IFTP& ftp) {
        RETURN_IF_FAILED(ftp.get_LastError(&number));
        return ftp.get_LastErrorString(&text);
    });
    if (number != 0) return {HRESULT(std::uint32_t(FTP_ERROR_BASE) | std::uint16_t(number)), text};
    return {step, DescriptionFromObject(step, m_ftp.get())};
}

void FtpUploadSession::close()
{
    if (!m_ftp) return;
    call([&](IFTPHighLevel& ftp, IFTP&) {
        // The sink is unadvised before the disconnect, so the disconnect's events do not reach it.
        // m_advised is cleared even when the connection point cannot be found.
        if (m_advised) {
            ComPtr<IConnectionPointContainer> container;
            ComPtr<IConnectionPoint> point;
            if (SUCCEEDED(ftp.QueryInterface(container.put())) &&
                SUCCEEDED(container->FindConnectionPoint(DIID__DFTPEvents, point.put())))
                point->Unadvise(m_cookie);
            m_advised = false;
        }
        return ftp.FtpDisconnect();
    });
    m_parser.reset();
    // The object and apartment are dropped together under the mutex, so interrupt sees both or
    // neither.
    std::lock_guard lock(m_objectsMutex);
    m_ftp.reset();
    m_apartment.reset();
}
