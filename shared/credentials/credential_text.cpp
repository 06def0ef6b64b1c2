#include "shared/credentials/credential_text.h"

#include "shared/credentials/user_information.h"
#include "shared/registration/registry_names.h"

#include <algorithm>
#include <cstring>
#include <string_view>

void MaskCredentials(char* text)
{
    if (!text) return;
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    ForEachUrlLogon(std::string_view(text, std::strlen(text)), [&](std::ptrdiff_t begin, std::ptrdiff_t end) {
        spans.emplace_back(std::size_t(begin), std::size_t(end));
    });
    MaskSpans(text, std::move(spans));
}

QString WithoutCredentials(const QString& text)
{
    QString masked;
    qsizetype copied = 0;
    ForEachUrlLogon(QStringView(text), [&](std::ptrdiff_t begin, std::ptrdiff_t end) {
        // A "://" inside a logon masked already.
        if (qsizetype(begin) < copied) return void(copied = std::max(copied, qsizetype(end)));
        masked += QStringView(text).mid(copied, qsizetype(begin) - copied);
        masked += QLatin1String(kMaskedLogon);
        copied = qsizetype(end);
    });
    masked += QStringView(text).mid(copied);
    return masked;
}

bool HoldsCredential(QStringView name, QStringView value)
{
    for (std::string_view credential : RegNames::CredentialValues)
        if (name.compare(QLatin1StringView(credential.data(), qsizetype(credential.size())),
                         Qt::CaseInsensitive) == 0)
            return true;
    bool found = false;
    ForEachUrlLogon(value, [&found](std::ptrdiff_t, std::ptrdiff_t) { found = true; });
    return found;
}
