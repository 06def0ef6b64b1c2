// CHyperlinkRequest: a "vyk://" link, the one-line text that names a piece of recorded audio (its location,
// day, store path, range and play position), built from the members that are set and read back from a text.
//
//   vyk://[?location=L][?date=05-Mar-2002][?path=P'][?start=HH:MM:SS][?end=HH:MM:SS][?position=HH:MM:SS]?Data=crc
//
// The check value is the CRC-32 of everything before "?Data=" (link_text.h), in lower-case hexadecimal
// without leading zeros. In a value, a backslash and a double quote are escaped with a backslash, and "?",
// "=" and an "&" starting "&quot;" or "&nbsp;" stand in double quotes, so every value reads back as written
// (but for trailing slashes and backslashes, which the reader drops, and no-break spaces, written as blanks).
// The credentials of a path (the text between its first "://" and its first "@") stand in the link enciphered
// with the link credential key (shared/credentials/credential_cipher.h) as lower-case hexadecimal digit
// pairs.
//
// Threads: an object is used by one thread at a time.
#pragma once

#include "frame/links/argument_parser.h"
#include "frame/links/link_text.h"
#include "platform/com/hresult.h"
#include "platform/locale/system_time.h"
#include "shared/credentials/credential_cipher.h"

#include <QByteArray>
#include <QString>
#include <memory>

// Which check a request text failed as a link (None: it passed them all).
enum class LinkProblem {
    None,
    TooLong,           // longer than CHyperlinkRequest::kMaxLinkLength
    NoCheckValue,      // no "?Data=" key
    CheckValueDiffers, // the check value is not that of the text (or the text has no "vyk://" before it)
    NoLocation,        // it passed its check but names no location
    NoDate,            // it passed its check but names no day, or one that cannot be read
};

class CHyperlinkRequest {
public:
    // Link texts longer than this (as given, before any decoding) are refused whole, unread.
    static constexpr qsizetype kMaxLinkLength = 32767;

    // With the machine's link credential key (ReadLinkCredentialKey).
    CHyperlinkRequest();
    // With the given key bytes (at least one; the default key when empty).
    explicit CHyperlinkRequest(const QByteArray& credentialKey);
    ~CHyperlinkRequest();
    CHyperlinkRequest(const CHyperlinkRequest&) = delete;
    CHyperlinkRequest& operator=(const CHyperlinkRequest&) = delete;

    // Clears every member and its flag and drops the parser.
    void Reset();

    // Setting a member sets its flag. The path is as the panels use it ("file://..." or "ftp://..."), with
    // its credentials in plain.
    void SetLocation(const QString& location);
    void SetPath(const QString& path);
    void SetDate(DATE date);
    void SetStart(DATE start);
    void SetEnd(DATE end);
    void SetPosition(DATE position);

    // The link text of the members set; the empty text when none of location, date, path, start, end and
    // position is set.
    QString BuildHyperlink() const;

    // Resets, then reads the text: true when its check value matches (the members it holds are then set),
    // else false with nothing set. The text is changed in place: no-break spaces and "&nbsp;" become blanks,
    // "&quot;" a double quote, and a text that fails its check and holds "%XX" escapes is checked once more
    // with them decoded (and keeps them decoded when that check passes).
    bool ParseHyperlink(QString& text);
    // Why the text last read was refused (LinkProblem::None after a text that passed, or a Reset).
    LinkProblem Problem() const { return m_problem; }

    // Each copies its member out and returns true when it is set and an out argument is given.
    bool GetLocation(QString* location) const;
    bool GetPath(QString* path) const;
    bool GetDate(DATE* date) const;
    bool GetStart(DATE* start) const;
    bool GetEnd(DATE* end) const;
    bool GetPosition(DATE* position) const;

    // The parser of the text last read, or null.
    const CArgumentParser* Parser() const { return m_parser.get(); }

    // The path with its credentials enciphered as a link carries it, and back; a path without both "://" and
    // a later "@" is unchanged.
    QString EncipherPathCredentials(const QString& path) const;
    QString DecipherPathCredentials(const QString& path) const;

private:
    template <class T> struct Member {
        T value{};
        bool present = false;
        void Set(const T& v)
        {
            value = v;
            present = true;
        }
    };

    LinkProblem ParseOnce(QString& text);
    LinkProblem CheckValue(const QString& text) const;
    void ReadMembers();

    CLinkCrc32 m_crc;
    CCredentialCipher m_credentials;
    Member<QString> m_location;
    Member<QString> m_path;
    Member<DATE> m_date;
    Member<DATE> m_position;
    Member<DATE> m_start;
    Member<DATE> m_end;
    std::unique_ptr<CArgumentParser> m_parser;
    LinkProblem m_problem = LinkProblem::None;
};

// A link request as the frame processes it: S_OK when the text is a link that passes its check and names a
// location and a day (the request then holds it), else VYK_E_FRAME_LINK_INCOMPLETE (frame_codes.h) with
// nothing held and the check it failed in *problem. The text is changed in place as by ParseHyperlink.
HRESULT ReadLinkRequest(QString& text, CHyperlinkRequest& request, LinkProblem* problem = nullptr);
