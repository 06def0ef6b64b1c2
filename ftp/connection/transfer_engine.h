// The FTP engine's transfers: TYPE, the data connection's set-up (PASV or PORT), the transfer command
// (LIST, NLST, RETR, STOR, APPE, STOU, with REST for resumes), the data moving between the data socket and
// the local file or the listing, the resumed transfers' decision, Progress, and Abort with its reply.
//
// Threads: its control connection's (asserted in every operation and data socket hook). It sees the
// connection only through TransferHost (the running operation read only, the control socket's lines,
// deadlines and facts) and tells it every change through TransferReports: each step (State), the method the
// operation goes on as, its own failure, its end (Done), a connection that must go. A resume's restart
// (REST, the server's support for it, a marker pending) is its RestartMarker. Its reply handlers are cases of
// the control connection's dispatch on LastMethod; each returns 0 to go on, a code that ends the operation,
// or TransferReports::kEnded when the operation has already ended inside it (a time-out while waiting for the
// data connection).
//
// Bounds: every operation has its deadline on the control connection (ControlConnection: Timeout from its
// start, all its exchanges together). A listing stays within it to its final reply, its data included (and
// bounded by kMaxListingLines and kMaxListingBytes; its data connection also has a deadline of Timeout from
// its command). Once a file's data moves, the control deadline rests and the transfer is bounded by its size
// (a segment by its stop) and by its data connection's idle time-out (Timeout seconds in which no byte was
// received nor acknowledged by the server), which only data restarts. An upload's end is sent after its
// last bytes and the data connection lives until the server closes it, so the bytes still queued at a slow
// server's pace keep the transfer bounded by that idle time-out, and its Progress counts the bytes the
// server acknowledged, not those queued. When a file's data connection ends, the final reply has a deadline
// of its own.
//
// Safety: a passive data connection goes to the control connection's peer whatever address the 227 reply
// names (a hostile server cannot send the client elsewhere; one behind NAT naming a private address still
// works); an active one is taken only from the control connection's peer (any other is closed and the
// listener waits on).
#pragma once

#include "ftp/connection/control_events.h"
#include "ftp/connection/data_socket.h"
#include "ftp/connection/listing_lines.h"
#include "ftp/connection/local_file.h"
#include "ftp/connection/reply_reader.h"
#include "ftp/connection/restart_marker.h"
#include "ftp/connection/transfer_host.h"
#include "ftp/connection/transfer_reports.h"
#include "ftp/connection/upload_queue.h"
#include "platform/com/hresult.h"
#include "platform/kernel/event.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace ftp {

class TransferEngine final : private DataSocketHooks {
public:
    // What a listing may hold; a server that sends more gets FtpErrListingTooLong.
    static constexpr qsizetype kMaxListingLines = ListingLines::kMaxLines;
    static constexpr std::int64_t kMaxListingBytes = ListingLines::kMaxBytes;

    TransferEngine(TransferHost& control, TransferReports& reports, ControlEvents& events);
    ~TransferEngine();
    TransferEngine(const TransferEngine&) = delete;
    TransferEngine& operator=(const TransferEngine&) = delete;

    // The methods of the object (their arguments checked by it); each gives the code of the step it ends
    // with as the HRESULT (blocking: the operation's end).
    HRESULT getDirList(const QString& pattern);
    HRESULT getFilenameList(const QString& pattern);
    HRESULT getFile(const QString& remote, const QString& local);
    HRESULT resumeGetFile(const QString& remote, const QString& local);
    HRESULT putFile(const QString& local, const QString& remote);
    HRESULT append(const QString& local, const QString& remote);
    HRESULT putUniqueFile(const QString& local);
    HRESULT resumePutFile(const QString& local, const QString& remote);
    // Downloads [start, stop) of remote (stop 0: to the end) into the same range of local, which keeps the
    // rest of its content and grows to start when shorter; nothing past stop is written, also from 0 (a
    // server that sends more is cut off there). A start past 0 needs the server's REST (else 20613).
    HRESULT fetchSegment(std::uint32_t start, long stop, const QString& remote, const QString& local);
    // The memory upload (memory_upload.cpp): STOR of `remote` fed from a two-slot queue of buffers. The
    // bytes go once the upload command has been sent and the data connection is ready; the last-packet flag
    // with both slots empty ends the upload.
    HRESULT createFile(const QString& remote);
    // Whether a memory upload runs (and, with needData, has its data connection).
    bool memoryUploadRuns(bool needData) const;
    bool nextBufferFull() const { return m_queue.nextFull(); }
    void setLastPacket(bool last) { m_queue.setLast(last); }
    // Puts non-empty bytes into the next slot and sends what may go now.
    HRESULT queueBuffer(const QByteArray& bytes);
    // 2 with no current buffer, 1 with a current one only, 0 with both.
    long buffersAvailable() const { return m_queue.available(); }

    // Where the last file operation worked, for the texts of its failures: the remote file (a listing's
    // pattern; empty when the server chose the name), the local file, the errno of the local file's last
    // failure, and whether the last operation moved data (a file or a listing) and which way.
    const QString& remoteName() const { return m_remoteName; }
    const QString& localPath() const { return m_localPath; }
    int localError() const { return m_file.error(); }
    bool movesData() const { return isListing() || isDownload() || isUpload(); }
    bool uploads() const { return isUpload(); }

    // The lines of the last listing, each as received (with its line end).
    const QList<QByteArray>& dirItems() const { return m_listing.items(); }

    // Reply handlers (the control connection's dispatch): a reply while a transfer method runs (the handler
    // of the engine's step: a listing, a download or an upload), and one while an Abort runs.
    long reply(const ReplyLine& line);
    long abortReply(const ReplyLine& line);
    // The running ResumeGetFile or ResumePutFile lists the remote file for its size (an Abort meanwhile is
    // an Abort of its own, not of the resumed transfer).
    bool listsForResume() const { return m_step == Step::ResumeListing; }

    // Whether the server takes REST, and the marker it holds (the logon's probe and the session's end set
    // it).
    RestartMarker& restart() { return m_restart; }
    const RestartMarker& restart() const { return m_restart; }

    // The end of the data side: the data socket and the local file go (the control connection ended).
    void end();
    void closeFile() { m_file.close(); }
    bool fileOpen() const { return m_file.isOpen(); }
    // The control connection's idle countdown ran out while the data connection was awaited.
    void dataWaitTimedOut();

private:
    // What the transfer in progress does beyond the method LastMethod reports: a resume's listing of the
    // remote file (ResumeGetFile without REST, ResumePutFile), whose lines are no DirItems and decide the
    // resume; the memory upload (PutFile fed from the object's buffer queue).
    enum class Step { Plain, ResumeListing, MemoryUpload };

    long listingReply(const ReplyLine& line);
    long downloadReply(const ReplyLine& line);
    long uploadReply(const ReplyLine& line);
    // 150/125 and 2xx to a transfer's command (the wait for the data connection's end, then the end of the
    // operation); none for any other reply.
    std::optional<long> dataReply(const ReplyLine& line);
    // A download's or upload's data set-up and the reply that clears its command; nothing once the command
    // may go, else what the handler answers.
    std::optional<long> fileSetupReply(const ReplyLine& line);

    // 20603 while another operation runs: checked before the local file or a field is touched.
    long busy() const;
    // The transfer goes to its next step: reported as State.
    void enter(long state);
    // The operation's own failure when it has one, else code.
    long failureOr(long code) const;
    long openLocal(const QString& path, LocalFile::Mode mode);
    // Opens the local file, then starts the transfer; the file is closed again when the start is refused.
    HRESULT startWithFile(const QString& path, LocalFile::Mode mode, long method);
    // The first step of every transfer: TYPE, or the data connection's set-up when the server has the type
    // already.
    HRESULT sendType(long method);
    long startTransfer(long method, Step step = Step::Plain);
    long startListing(const QString& pattern, long method, Step step = Step::Plain);
    HRESULT asResult(long code);
    long listingStep(const ReplyLine& line);
    long setupDataConnection(const ReplyLine& line);
    long passiveSetup(const ReplyLine& line);
    long activeSetup();
    // A listening data socket and the PORT line that names it; on failure the transfer ends here.
    long listenForData(QByteArray& portLine);
    long makeDataSocket();
    void deleteData();
    // Closes the data connection with a reset (the peer must not take what it got as complete).
    void resetData();
    // REST at: where the next RETR or STOR starts on the server, and the resumed transfer's Progress. At 0 it
    // sets back the marker of a REST that a transfer aborted before its command left behind, which the next
    // transfer would otherwise start at.
    long sendRestart(std::int64_t at);
    long sendTransferCommand(const QByteArray& line, long state);
    // What comes in on the data connection is bounded by the time without a byte (uploads by their sends),
    // a listing's also by Timeout as a whole: armed with the transfer command and again when an active data
    // connection is accepted.
    void armDataTimeouts();
    // The server announced the transfer (1xx): while a file's data connection lives, the control deadline
    // rests.
    void transferStarted();
    // Waits until the data connection has ended; false when the operation ended meanwhile.
    bool waitForDataClose();
    long resumeStart();
    long resumeDecision();
    long restartDownload();

    // Data socket hooks and the data moving.
    void onAccept(int error) override;
    void onConnect(int error) override;
    void onReceive(int error) override;
    void onSend(int error) override;
    void onClose(int error) override;
    void dataReceive();
    // Ends a listing the server overdid: the data connection is reset and the final reply ends with code.
    void refuseListing(long code);
    // Writes at the file's position (clamped at the segment's end); 0, or the failure's code.
    long writeToFile(const char* bytes, std::int64_t n, bool& segmentEnded);
    void dataSend();
    // The upload's source is sent: its end follows the queued bytes (the server's close ends the transfer).
    void endUpload();
    // Progress up to the bytes of the upload the server has acknowledged; once all of them and the end are,
    // the data side ends.
    void reportDelivered();
    // The server has the whole upload whose end was sent (its final reply, or its close after that end):
    // the data side ends, its Progress at the whole.
    void uploadReceived();
    void onDelivered() override;
    // Sends the memory upload's buffers; 0, or the failure's code.
    long sendQueuedBuffers();
    void progress(std::int64_t reached);
    void dataActivity();

    void assertOwner() const;
    bool isListing() const;
    bool isDownload() const;
    bool isUpload() const;
    bool isMemoryUpload() const;

    TransferHost& m_control;
    TransferReports& m_reports;
    ControlEvents& m_events;
    RestartMarker m_restart;
    Step m_step = Step::Plain; // of the last transfer started
    std::unique_ptr<DataSocket> m_data;
    LocalFile m_file;
    // Set when the data socket goes (and when its wait times out): what WaitForDataClose waits on.
    std::shared_ptr<platform::Event> m_dataEnded;
    bool m_waitTimedOut = false;
    // The reply the data connection's set-up awaits.
    enum class SetupStep { TypeSent, PasvSent, PortSent };
    SetupStep m_setupStep = SetupStep::TypeSent;
    QString m_listPattern;
    QString m_destinationName;
    QString m_remoteSource;
    QString m_remoteName; // the remote side of the last operation that moves data
    QString m_localPath;  // the last local file opened
    std::int64_t m_transferStart = 0;
    std::int64_t m_segmentStop = 0;
    ListingLines m_listing;
    std::string m_peerAddress;     // of the control connection, for the data connection
    bool m_writable = false;       // the data socket's first write event came before the upload command
    bool m_dataReady = false;      // the data socket has had its first write event
    UploadQueue m_queue;           // the memory upload's
    std::int64_t m_uploadBase = 0; // the file's position when the upload's data began
    bool m_sendEnded = false;      // the upload's end is sent; its data connection awaits the server's close
    QByteArray m_block;            // the receive buffer
};

} // namespace ftp
