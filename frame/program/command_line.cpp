/*
 * Turns argument lists into the single command-line text and reads the start switches from them.
 * It also maps the pointers argv still holds back to the saved arguments. JoinCommandLine quotes
 * only the words that need it. ProgramArguments keeps each given text at the index of the argv
 * pointer it came with.
 */
#include "frame/program/command_line.h"

#include <algorithm>

namespace {

bool needsQuotes(const QString& argument)
{
    if (argument.isEmpty()) return true;
    for (QChar c : argument)
        if (c == u' ' || c == u'\t' || c == u'"' || c == u'\\') return true;
    return false;
}

} // namespace

QString JoinCommandLine(const QStringList& arguments)
{
    QStringList words;
    for (const QString& argument : arguments) {
        if (!needsQuotes(argument)) {
            words.append(argument);
            continue;
        }
        QString quoted = argument;
        // Only quotes are escaped, and backslashes stay as they are: say "hi" becomes "say
        // \"hi\"".
        quoted.replace(QStringLiteral("\""), QStringLiteral("\\\""));
        words.append(u'"' + quoted + u'"');
    }
    return words.join(u' ');
}

StartSwitches ReadStartSwitches(const QStringList& arguments)
{
    StartSwitches switches;
    // Only a whole last argument: a link or a path that ends in "/UnregServer" is a request, never a switch.
    const QString last = arguments.isEmpty() ? QString() : arguments.last();
    if (last.startsWith(u'-') || last.startsWith(u'/')) {
        // The leading dash or slash is dropped and the rest is compared whole, so "/regserver"
        // registers and "-RegServerX" is no switch.
        const QString name = last.mid(1);
        if (name.compare(QLatin1String("UnregServer"), Qt::CaseInsensitive) == 0)
            switches.registration = RegistrationSwitch::Unregister;
        else if (name.compare(QLatin1String("RegServer"), Qt::CaseInsensitive) == 0)
            switches.registration = RegistrationSwitch::Register;
    }
    for (const QString& argument : arguments) {
        if (argument.compare(QLatin1String("-embedding"), Qt::CaseInsensitive) == 0)
            switches.embedding = true;
        if (argument.compare(QLatin1String("-automation"), Qt::CaseInsensitive) == 0)
            switches.automation = true;
    }
    return switches;
}

ProgramArguments::ProgramArguments(int argc, char** argv, const char* const* given)
{
    for (int i = 0; i < argc; ++i) {
        m_pointers.push_back(argv[i]);
        m_given.append(QString::fromLocal8Bit(given[i]));
    }
}

QStringList ProgramArguments::remaining(int argc, char** argv) const
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        // Pointers are matched, not texts. A library that took its own options out of argv leaves
        // the other pointers, and each one found maps back to its given text. A pointer that is
        // not found is read from argv as it stands.
        const auto at = std::find(m_pointers.begin(), m_pointers.end(), argv[i]);
        arguments.append(at != m_pointers.end() ? m_given[qsizetype(at - m_pointers.begin())]
                                                : QString::fromLocal8Bit(argv[i]));
    }
    return arguments;
}
