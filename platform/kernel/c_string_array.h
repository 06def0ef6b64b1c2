// A null-terminated array of C strings for posix_spawn's argv or envp, over texts encoded as file names (the
// locale's encoding). It owns the bytes: keep it alive until the call returns.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QStringList>

#include <vector>

namespace platform {

class CStringArray {
public:
    explicit CStringArray(const QStringList& texts)
    {
        m_bytes.reserve(std::size_t(texts.size()));
        for (const QString& text : texts)
            m_bytes.push_back(QFile::encodeName(text));
        for (QByteArray& bytes : m_bytes)
            m_pointers.push_back(bytes.data());
        m_pointers.push_back(nullptr);
    }
    CStringArray(const CStringArray&) = delete;
    CStringArray& operator=(const CStringArray&) = delete;

    char* const* data() const { return m_pointers.data(); }
    // The first string (a program to start); null for none.
    const char* front() const { return m_pointers.front(); }

private:
    std::vector<QByteArray> m_bytes;
    std::vector<char*> m_pointers;
};

} // namespace platform
