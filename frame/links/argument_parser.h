// CArgumentParser: reads a request text (a command line or the text of a "vyk://" link) into keys with their
// values and positional words. A key follows a question mark and takes the text after a following equals
// sign as its value; any other word is positional. Keys are upper-cased (ASCII) when filed and when looked
// up, so lookups ignore ASCII case; values keep their case. Words are split at blanks and tabs only; double
// quotes group, a backslash escapes a double quote (and, outside quotes, a backslash).
//
// Threads: an object is used by one thread at a time.
#pragma once

#include <QString>
#include <QStringList>
#include <map>
#include <memory>

class CArgumentParser {
public:
    // A parser over the text; no object when memory runs out.
    static std::unique_ptr<CArgumentParser> Create(const QString& text);

    // The text the parser was made from, unchanged.
    QString GetText() const { return m_text; }
    // The value of the key (any case), or the empty string when it was not given; *found tells which.
    QString GetValue(const QString& key, bool* found = nullptr) const;
    // True when the key (any case) was given, with or without a value.
    bool HasKey(const QString& key) const;
    // The positional word at index (0 is the first); the empty string for an index outside the list.
    QString GetPositional(int index) const;
    int PositionalCount() const { return int(m_positional.size()); }
    int KeyCount() const { return int(m_keys.size()); }

private:
    explicit CArgumentParser(const QString& text);
    void TokenizeArguments(const QString& text);
    void AddToken(QString token, bool isKey);

    QString m_text;
    // Keys upper-cased, ordered by their code units (byte order for the ASCII keys links and commands use).
    std::map<QString, QString> m_keys;
    QStringList m_positional;
    // While one text is read: the key whose value has not come yet, and whether "=" followed it.
    QString m_pendingKey;
    bool m_hasPendingKey = false;
    bool m_equalsMark = false;
};

// The text with the ASCII letters a-z upper-cased and every other character unchanged.
QString ToUpperAscii(const QString& text);
