/*
 * Splits a request text into upper-cased keys with their values and a list of positional words.
 * One left-to-right pass, TokenizeArguments, cuts words at blanks, "?", "=" and the end of the
 * text, and hands each word to AddToken. AddToken uses the pending key and the equals mark to
 * decide whether a word is a key, a key's value or a positional word. Lookups upper-case the asked
 * key the same way, so case does not matter for keys.
 */
#include "frame/links/argument_parser.h"

#include <new>

namespace {

enum class TokenState { None, Key, Value };

const QString kSchemeSeparator = QStringLiteral("://");

} // namespace

// Only a-z change; any other character, such as a letter outside ASCII, is kept as it is.
QString ToUpperAscii(const QString& text)
{
    QString upper = text;
    for (QChar& c : upper) {
        if (c >= u'a' && c <= u'z') c = QChar(c.unicode() - (u'a' - u'A'));
    }
    return upper;
}

// Only running out of memory is caught; any other exception from the constructor reaches the
// caller.
std::unique_ptr<CArgumentParser> CArgumentParser::Create(const QString& text)
{
    try {
        return std::unique_ptr<CArgumentParser>(new CArgumentParser(text));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

CArgumentParser::CArgumentParser(const QString& text) : m_text(text)
{
    TokenizeArguments(text);
}

// A key given without "=" was filed with the empty value, so it returns the empty string with
// *found set to true.
QString CArgumentParser::GetValue(const QString& key, bool* found) const
{
    const auto it = m_keys.find(ToUpperAscii(key));
    if (found) *found = it != m_keys.end();
    return it != m_keys.end() ? it->second : QString();
}

bool CArgumentParser::HasKey(const QString& key) const
{
    return m_keys.count(ToUpperAscii(key)) != 0;
}

QString CArgumentParser::GetPositional(int index) const
{
    return index >= 0 && index < m_positional.size() ? m_positional[index] : QString();
}

void CArgumentParser::TokenizeArguments(const QString& text)
{
    // A link is read from its first "?" on: the scheme goes, unless the text begins with "://".
    qsizetype at = 0;
    const qsizetype separator = text.indexOf(kSchemeSeparator);
    if (separator > 0) at = separator + kSchemeSeparator.size();

    QString token;
    bool quoted = false;
    TokenState state = TokenState::None;
    for (; at < text.size(); ++at) {
        const QChar c = text[at];
        // Blanks are kept inside a value, so "?a=b c" gives a the value "b c"; the value ends only
        // at the next "?", "=" or the end of the text.
        if (c == u' ' || c == u'\t') {
            if (state == TokenState::Value || quoted) {
                token += c;
            } else {
                AddToken(token, state == TokenState::Key);
                token.clear();
                state = TokenState::None;
            }
        } else if (c == u'"') {
            // The quote mark is never kept; it only stops blanks, "=" and "?" from splitting.
            quoted = !quoted;
        } else if (c == u'=') {
            if (quoted) {
                token += c;
            } else {
                AddToken(token, state == TokenState::Key);
                // The mark itself: a word "=" (quoted) is a value like any other.
                if (m_hasPendingKey)
                    m_equalsMark = true;
                else
                    m_positional.append(QStringLiteral("="));
                token.clear();
                state = TokenState::Value;
            }
        } else if (c == u'?') {
            if (quoted) {
                token += c;
            } else {
                // A word right before "?" is filed, and then the words that follow are read as a
                // key.
                if (!token.isEmpty()) AddToken(token, state == TokenState::Key);
                token.clear();
                state = TokenState::Key;
            }
        } else if (c == u'\\' && at + 1 < text.size() &&
                   (text[at + 1] == u'"' || (text[at + 1] == u'\\' && !quoted))) {
            token += text[++at];
        } else {
            token += c;
        }
    }
    // Files the last word, then clears the pending state so that none of it outlasts the text.
    if (!token.isEmpty()) AddToken(token, state == TokenState::Key);
    m_pendingKey.clear();
    m_hasPendingKey = false;
    m_equalsMark = false;
}

// Files one token: trailing slashes and backslashes go, an emptied token is dropped; a key becomes the
// pending key (filed with the empty value); after the equals mark (set by the tokenizer) the next word is its
// value.
void CArgumentParser::AddToken(QString token, bool isKey)
{
    // "path/" becomes "path"; a word made only of slashes, such as "//", is dropped.
    qsizetype length = token.size();
    while (length > 0 && (token[length - 1] == u'/' || token[length - 1] == u'\\'))
        --length;
    token.truncate(length);
    if (token.isEmpty()) return;

    // The key is filed at once with the empty value, so a repeated key loses any value it was
    // given earlier.
    if (isKey) {
        m_pendingKey = ToUpperAscii(token);
        m_hasPendingKey = true;
        m_equalsMark = false;
        m_keys[m_pendingKey] = QString();
    } else if (!m_hasPendingKey) {
        m_positional.append(token);
    } else if (m_equalsMark) {
        m_keys[m_pendingKey] = token;
        m_pendingKey.clear();
        m_hasPendingKey = false;
        m_equalsMark = false;
    } else {
        m_positional.append(token);
    }
}
