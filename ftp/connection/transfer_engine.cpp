// The transfers' start, the data connection's set-up, the reply handlers, the resumes and Abort; the data
// socket's hooks and the data moving are in transfer_data.cpp.
#include "ftp/connection/transfer_engine.h"

#include "ftp/base/ftp_errors.h"
#include "ftp/connection/command_line.h"
#include "interfaces/vyk_ftp_codes.h"
#include "platform/kernel/wait.h"

#include <QElapsedTimer>

namespace ftp {

using namespace platform::net;

namespace {

constexpr std::int64_t kLongLimit = 0x80000000LL; // offsets sent or reported must stay below 2^31
constexpr qint64 kAbortDataWaitMs = 10000;

// The numbers of a 227 reply: after '(' when one follows the code, else from the first digits directly
// followed by ','. False when they are missing or a comma is.
bool passiveNumbers(const QByteArray& text, int (&numbers)[6])
{
    qsizetype at = -1;
    const qsizetype paren = text.indexOf('(', 4);
    if (paren >= 0) {
        at = paren + 1;
    } else {
        for (qsizetype i = 4; i < text.size() && at < 0; ++i) {
            if (!std::isdigit(static_cast<unsigned char>(text[i]))) continue;
            qsizetype end = i;
            while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])))
                ++end;
            if (end < text.size() && text[end] == ',') at = i;
            i = end;
        }
        if (at < 0) return false;
    }
    for (int k = 0; k < 6; ++k) {
        const qsizetype start = at;
        long value = 0;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) && at - start < 9)
            value = value * 10 + (text[at++] - '0');
        if (at == start) return false;
        numbers[k] = int(value & 255);
        if (k < 5) {
            if (at >= text.size() || text[at] != ',') return false;
            ++at;
        }
    }
    return true;
}

} // namespace

TransferEngine::TransferEngine(TransferHost& control, TransferReports& reports, ControlEvents& events)
    : m_control(control), m_reports(reports), m_events(events),
      m_dataEnded(platform::Event::create(true, false))
{
}

void TransferEngine::enter(long state)
{
    m_reports.stateChanged(state);
}

long TransferEngine::failureOr(long code) const
{
    const long failure = m_control.failure();
    return failure ? failure : code;
}

TransferEngine::~TransferEngine() = default;

void TransferEngine::assertOwner() const
{
    VYK_ASSERT_ON_THREAD(m_control.owner());
}

// What the last operation did, by the method LastMethod reports (another operation since makes it none of
// them) and the step the engine took it in.
bool TransferEngine::isListing() const
{
    const long m = m_control.lastMethod();
    if (m == FtpActionResumeGet || m == FtpActionResumePut) return m_step == Step::ResumeListing;
    return m == FtpActionGetDirList || m == FtpActionGetFilenameList;
}

bool TransferEngine::isDownload() const
{
    const long m = m_control.lastMethod();
    return (m == FtpActionGetFile || m == FtpActionResumeGet) && m_step != Step::ResumeListing;
}

bool TransferEngine::isUpload() const
{
    const long m = m_control.lastMethod();
    return (m == FtpActionAppend || m == FtpActionPutFile || m == FtpActionPutUniqueFile ||
            m == FtpActionResumePut) &&
           m_step != Step::ResumeListing;
}

bool TransferEngine::isMemoryUpload() const
{
    return m_control.lastMethod() == FtpActionPutFile && m_step == Step::MemoryUpload;
}

long TransferEngine::reply(const ReplyLine& line)
{
    if (isListing()) return listingReply(line);
    if (isDownload()) return downloadReply(line);
    return uploadReply(line);
}

// Methods

long TransferEngine::openLocal(const QString& path, LocalFile::Mode mode)
{
    m_localPath = path;
    return m_file.open(path, mode) ? 0 : FtpErrCouldNotOpenFile;
}

long TransferEngine::busy() const
{
    assertOwner();
    const long state = m_control.state();
    return state != StateNotConnected && state != StateConnected && state != StateIntermediate ? FtpErrBusy
                                                                                               : 0;
}

HRESULT TransferEngine::asResult(long code)
{
    return code ? m_events.raiseError(code) : S_OK;
}

HRESULT TransferEngine::startWithFile(const QString& path, LocalFile::Mode mode, long method)
{
    if (const long code = openLocal(path, mode)) return asResult(code);
    const HRESULT result = sendType(method);
    if (FAILED(result)) m_file.close();
    return result;
}

HRESULT TransferEngine::getDirList(const QString& pattern)
{
    // A running transfer keeps its file and fields.
    if (const long code = busy()) return asResult(code);
    m_remoteName = pattern;
    return asResult(startListing(pattern, FtpActionGetDirList));
}

HRESULT TransferEngine::getFilenameList(const QString& pattern)
{
    if (const long code = busy()) return asResult(code);
    m_remoteName = pattern;
    return asResult(startListing(pattern, FtpActionGetFilenameList));
}

HRESULT TransferEngine::getFile(const QString& remote, const QString& local)
{
    if (const long code = busy()) return asResult(code);
    m_remoteSource = remote;
    m_remoteName = remote;
    m_destinationName = local;
    m_transferStart = 0;
    m_segmentStop = 0;
    return startWithFile(local, LocalFile::Mode::CreateAlways, FtpActionGetFile);
}

HRESULT TransferEngine::putFile(const QString& local, const QString& remote)
{
    if (const long code = busy()) return asResult(code);
    m_destinationName = remote;
    m_remoteName = remote;
    m_transferStart = 0;
    return startWithFile(local, LocalFile::Mode::ReadExisting, FtpActionPutFile);
}

HRESULT TransferEngine::append(const QString& local, const QString& remote)
{
    if (const long code = busy()) return asResult(code);
    m_destinationName = remote;
    m_remoteName = remote;
    m_transferStart = 0;
    return startWithFile(local, LocalFile::Mode::ReadExisting, FtpActionAppend);
}

HRESULT TransferEngine::putUniqueFile(const QString& local)
{
    if (const long code = busy()) return asResult(code);
    m_destinationName = local; // the server chooses the remote name: Progress names the local file
    m_remoteName.clear();
    m_transferStart = 0;
    return startWithFile(local, LocalFile::Mode::ReadExisting, FtpActionPutUniqueFile);
}

HRESULT TransferEngine::resumeGetFile(const QString& remote, const QString& local)
{
    if (const long code = busy()) return asResult(code);
    if (const long code = openLocal(local, LocalFile::Mode::OpenAlways)) return asResult(code);
    m_remoteSource = remote;
    m_remoteName = remote;
    m_destinationName = local;
    m_transferStart = 0;
    m_segmentStop = 0;
    const HRESULT result = asResult(resumeStart());
    if (FAILED(result)) m_file.close();
    return result;
}

HRESULT TransferEngine::resumePutFile(const QString& local, const QString& remote)
{
    if (const long code = busy()) return asResult(code);
    if (const long code = openLocal(local, LocalFile::Mode::ReadExisting)) return asResult(code);
    m_destinationName = remote;
    m_remoteName = remote;
    m_transferStart = 0;
    const HRESULT result = asResult(startListing(remote, FtpActionResumePut, Step::ResumeListing));
    if (FAILED(result)) m_file.close();
    return result;
}

HRESULT TransferEngine::fetchSegment(std::uint32_t start, long stop, const QString& remote,
                                     const QString& local)
{
    if (const long code = busy()) return asResult(code); // a running transfer keeps its file
    if (start > 0 && !m_restart.supported()) return asResult(FtpErrUnexpected);
    if (start >= kLongLimit) return asResult(FtpErrCouldNotSeekFile); // REST takes a 32-bit offset
    m_file.close();
    if (const long code = openLocal(local, LocalFile::Mode::OpenAlways)) return asResult(code);
    // A failure from here on leaves the file open until the next transfer closes it.
    if (std::int64_t(start) > (m_file.size() & 0xFFFFFFFF) && (!m_file.seek(start) || !m_file.setEnd()))
        return asResult(FtpErrCouldNotSeekFile);
    m_remoteSource = remote;
    m_remoteName = remote;
    m_destinationName = local;
    m_transferStart = 0;
    if (!m_file.seek(start) || m_file.position() != std::int64_t(start))
        return asResult(FtpErrCouldNotSeekFile);
    m_segmentStop = stop;
    return asResult(startTransfer(FtpActionResumeGet));
}

// The start of a transfer

HRESULT TransferEngine::sendType(long method)
{
    const bool ascii = m_control.settings().type == FtpTypeAscii || method == FtpActionGetDirList ||
                       method == FtpActionGetFilenameList || m_step == Step::ResumeListing;
    const long type = ascii ? FtpTypeAscii : FtpTypeBinary;
    // A memory upload's start ends when data may be sent.
    const long finalState = m_step == Step::MemoryUpload ? StatePuttingFile : StateConnected;
    if (m_control.typeInForce() != type) {
        m_setupStep = SetupStep::TypeSent;
        return m_control.sendCommand(method, StateGettingDataSocket, finalState, m_control.typeLine(type));
    }
    // The type stands from the transfer before: the set-up begins with the data connection.
    QByteArray line = "PASV\r\n";
    m_setupStep = SetupStep::PasvSent;
    if (m_control.settings().disablePasv) {
        if (const long error = listenForData(line)) return m_events.raiseError(error);
        m_setupStep = SetupStep::PortSent;
    }
    const HRESULT result = m_control.sendCommand(method, StateGettingDataSocket, finalState, line);
    if (FAILED(result)) deleteData();
    return result;
}

long TransferEngine::startTransfer(long method, Step step)
{
    m_step = step;
    deleteData(); // a data connection left from a step before (a resume's listing) must not end this one
    const HRESULT result = sendType(method);
    if (SUCCEEDED(result)) return 0;
    return m_control.lastError() ? m_control.lastError() : long(result);
}

long TransferEngine::startListing(const QString& pattern, long method, Step step)
{
    m_listPattern = pattern;
    m_listing.start();
    return startTransfer(method, step);
}

// A code of a step started inside a handler that the step's own end has already reported is not reported
// again: the Done owed was fired (blocking mode ran the step to its end).
long TransferEngine::resumeStart()
{
    const std::int64_t size = m_file.seekToEnd(); // the file opens at 0; its size is where a resume starts
    if (size <= 0) {
        if (size < 0) m_file.seek(0);
        m_file.setEnd();
        return startTransfer(FtpActionGetFile);
    }
    if (m_restart.supported()) {
        if (size >= kLongLimit) return FtpErrCouldNotSeekFile; // REST takes a 32-bit offset
        m_segmentStop = 0;
        return startTransfer(FtpActionResumeGet);
    }
    return startListing(m_remoteSource, FtpActionResumeGet, Step::ResumeListing);
}

// The data connection's set-up

long TransferEngine::makeDataSocket()
{
    deleteData();
    const int seconds = m_control.settings().timeout;
    m_data = std::make_unique<DataSocket>(static_cast<DataSocketHooks&>(*this),
                                          Timeouts{seconds, seconds, seconds, seconds});
    std::string local;
    int error = m_control.addresses(local, m_peerAddress);
    if (!error && m_data->create(0, DataSocket::kEvents, local)) return 0;
    if (m_data->lastError()) error = m_data->lastError();
    deleteData();
    m_file.close();
    enter(StateConnected);
    return error ? error : WSAENOTSOCK;
}

long TransferEngine::setupDataConnection(const ReplyLine& line)
{
    const char kind = kindOf(line);
    if (kind == '4') return 0; // the set-up waits for another reply
    switch (m_setupStep) {
    case SetupStep::TypeSent:
        if (kind == '2') m_control.typeConfirmed();
        if (m_control.settings().disablePasv) return activeSetup();
        m_setupStep = SetupStep::PasvSent;
        m_control.sendLine("PASV\r\n");
        return 0;
    case SetupStep::PasvSent: // a refusal asks for PORT
        if (m_control.settings().disablePasv || kind != '2') return activeSetup();
        return passiveSetup(line);
    case SetupStep::PortSent:
        if (kind == '2') {
            enter(StateGotDataSocket);
            return 0;
        }
        deleteData();
        enter(StateConnected);
        return replyCode(line);
    default:
        return FtpErrState;
    }
}

long TransferEngine::passiveSetup(const ReplyLine& line)
{
    int numbers[6] = {};
    if (!passiveNumbers(line.text, numbers)) {
        enter(StateConnected);
        return FtpErrProtocol;
    }
    if (const long error = makeDataSocket()) return error;
    // The address named is not used: the data connection goes to the control connection's peer.
    const unsigned port = unsigned(numbers[4]) * 256 + unsigned(numbers[5]);
    if (!m_data->connect(m_peerAddress, port) && m_data->lastError() != WSAEWOULDBLOCK)
        return m_reports.connectionLost(m_data->lastError());
    enter(StateGotDataSocket);
    return 0;
}

long TransferEngine::activeSetup()
{
    QByteArray line;
    if (const long error = listenForData(line)) return error;
    m_control.sendLine(line);
    m_setupStep = SetupStep::PortSent;
    return 0;
}

long TransferEngine::listenForData(QByteArray& portLine)
{
    if (const long error = makeDataSocket()) return error;
    std::string address;
    unsigned port = 0;
    if (!m_data->localName(address, port) || !m_data->listen(5)) {
        const int error = m_data->lastError();
        deleteData();
        m_file.close();
        enter(StateConnected);
        return error;
    }
    portLine = "PORT " + QByteArray::fromStdString(address).replace('.', ',');
    portLine += ',' + QByteArray::number(port >> 8) + ',' + QByteArray::number(port & 255) + "\r\n";
    return 0;
}

void TransferEngine::deleteData()
{
    const bool had = m_data != nullptr;
    m_data.reset();
    m_writable = false;
    m_dataReady = false;
    m_sendEnded = false;
    m_dataEnded->set();
    // A file transfer's final reply is awaited now, within Timeout of its data's end; a listing's deadline
    // still runs from its start.
    if (had && !isListing()) m_control.armDeadline();
}

void TransferEngine::armDataTimeouts()
{
    const int timeout = m_control.settings().timeout;
    if (!m_data || timeout <= 0) return;
    m_data->setIdleTimeout(timeout); // no byte moving either way for Timeout seconds
    // A listing is an answer its caller waits for, not a download: all of it within Timeout, however it
    // trickles.
    if (isListing()) m_data->setDeadline(timeout);
}

void TransferEngine::transferStarted()
{
    if (m_data) dataActivity();
}

void TransferEngine::resetData()
{
    if (m_data) m_data->abort();
    deleteData();
}

void TransferEngine::end()
{
    deleteData();
    m_file.close();
}

void TransferEngine::dataWaitTimedOut()
{
    m_waitTimedOut = true;
    m_dataEnded->set();
}

bool TransferEngine::waitForDataClose()
{
    m_waitTimedOut = false;
    // Every message of the thread is dispatched meanwhile, whatever BlockingMode says of the control
    // socket's waits; the data connection's time-out bounds the wait.
    for (;;) {
        m_dataEnded->reset();
        if (!m_data || !m_data->isOpen() || m_waitTimedOut) break;
        m_data->waitUntil([this] { return m_dataEnded->isSet(); }, *m_dataEnded,
                          BlockingMode::PseudoBlocking);
    }
    if (m_waitTimedOut) return false;
    deleteData();
    return m_control.hasControlSocket();
}

long TransferEngine::sendRestart(std::int64_t at)
{
    if (at > 0) m_transferStart = at; // the resumed transfer's Progress starts there
    enter(StateSentResume);
    return m_control.sendLine(m_restart.line(at));
}

long TransferEngine::sendTransferCommand(const QByteArray& line, long state)
{
    // RETR and STOR use the server's restart marker (listings do not).
    if (state == StateGettingFile || state == StatePuttingFile) m_restart.used();
    enter(state);
    if (state == StatePuttingFile) m_uploadBase = isMemoryUpload() ? 0 : m_file.position();
    armDataTimeouts();
    const long error = m_control.sendLine(line);
    if (!error && state == StatePuttingFile && m_writable) dataSend(); // connected before the command
    return error;
}

// Resumes

long TransferEngine::restartDownload()
{
    if (!m_file.seek(0)) {
        m_file.close();
        return FtpErrCouldNotSeekFile;
    }
    enter(StateIntermediate);
    m_file.setEnd();
    m_transferStart = 0;
    return startTransfer(FtpActionGetFile);
}

long TransferEngine::resumeDecision()
{
    const bool download = m_control.lastMethod() == FtpActionResumeGet;
    std::int64_t size = 0;
    const QList<QByteArray>& items = m_listing.items();
    const bool known = items.size() == 1 && m_events.listingSize(items.first(), size) && size > 0;
    if (!known) {
        if (download) return restartDownload();
        m_file.seek(0);
        enter(StateIntermediate);
        return startTransfer(FtpActionPutFile);
    }
    const std::int64_t local = m_file.size();
    if (local == size) { // complete already
        m_file.close();
        enter(download ? StateGettingFile : StatePuttingFile);
        progress(size);
        enter(StateConnected);
        m_step = Step::Plain; // the resumed transfer itself, with nothing left to move
        m_reports.ended(0);
        return 0;
    }
    if (download) return restartDownload(); // no REST: the partial file again from the start
    if (size > local || !m_restart.supported()) {
        // A longer remote file is not the start of this one: all of it again.
        if (!m_file.seek(0)) {
            m_file.close();
            return FtpErrCouldNotSeekFile;
        }
        enter(StateIntermediate);
        return startTransfer(FtpActionPutFile);
    }
    if (size >= kLongLimit || !m_file.seek(size) || m_file.position() != size) {
        m_file.close();
        return FtpErrCouldNotSeekFile;
    }
    enter(StateIntermediate);
    return startTransfer(FtpActionResumePut);
}

// Abort

// The commands in flight answer before ABOR (a running transfer's 426, or its 226 when the server had sent
// it all; a set-up step's reply): the abort ends with ABOR's own reply, so that none comes after it to
// answer the next command.
long TransferEngine::abortReply(const ReplyLine& line)
{
    if (!line.final) return 0;
    const char kind = kindOf(line);
    if (kind >= '2' && kind <= '5' && m_control.repliesOwed()) return 0;
    if (kind == '5') {
        enter(StateConnected);
        return replyCode(line);
    }
    if (kind != '2') return 0; // preliminary replies
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        m_dataEnded->reset();
        const qint64 left = kAbortDataWaitMs - clock.elapsed();
        if (!m_data || !m_data->isOpen() || left <= 0) break;
        platform::pumpingWait({m_dataEnded.get()}, false, DWORD(left), platform::PumpMode::DispatchMessages);
    }
    if (!m_control.hasControlSocket()) return TransferReports::kEnded;
    end();
    enter(StateConnected);
    m_reports.ended(0);
    return 0;
}

} // namespace ftp
