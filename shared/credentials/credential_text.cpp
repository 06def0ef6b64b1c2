#include "shared/credentials/credential_text.h"

#include "shared/registration/registry_names.h"

#include <cstring>
#include <string_view>

namespace {

char16_t unitAt(std::string_view text, qsizetype i)
{
    return char16_t(static_cast<unsigned char>(text[std::size_t(i)]));
}

char16_t unitAt(QStringView text, qsizetype i)
{
    return text[i].unicode();
}

// The host part of a URL ends at the first of these (or at the text's end).
bool endsHost(char16_t c)
{
    return c == u'/' || c == u'\\' || c == u'?' || c == u'#' || c == u'"';
}

// Calls mask(begin, end) for the user information of every URL in text (a string_view or a QStringView).
template <class Text, class Mask> void forEachUserInformation(Text text, Mask mask)
{
    const auto size = qsizetype(text.size());
    for (qsizetype at = 0; at + 3 <= size; ++at) {
        if (unitAt(text, at) != u':' || unitAt(text, at + 1) != u'/' || unitAt(text, at + 2) != u'/')
            continue;
        const qsizetype begin = at + 3;
        qsizetype end = begin;
        qsizetype lastAt = -1;
        for (; end < size && !endsHost(unitAt(text, end)); ++end)
            if (unitAt(text, end) == u'@') lastAt = end;
        if (lastAt > begin) mask(begin, lastAt);
        at = end - 1;
    }
}

} // namespace

void ForEachUserInformation(std::string_view text, const std::function<void(qsizetype, qsizetype)>& found)
{
    forEachUserInformation(text, found);
}

void MaskCredentials(char* text)
{
    if (!text) return;
    forEachUserInformation(std::string_view(text, std::strlen(text)), [text](qsizetype begin, qsizetype end) {
        std::memset(text + begin, 'x', std::size_t(end - begin));
    });
}

QString WithoutCredentials(QString text)
{
    forEachUserInformation(QStringView(text), [&text](qsizetype begin, qsizetype end) {
        for (qsizetype i = begin; i < end; ++i)
            text[i] = u'x';
    });
    return text;
}

bool HoldsCredential(QStringView name, QStringView value)
{
    for (std::string_view credential : RegNames::CredentialValues)
        if (name.compare(QLatin1StringView(credential.data(), qsizetype(credential.size())),
                         Qt::CaseInsensitive) == 0)
            return true;
    bool found = false;
    forEachUserInformation(value, [&found](qsizetype, qsizetype) { found = true; });
    return found;
}
