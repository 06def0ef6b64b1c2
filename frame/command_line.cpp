/*
 * Joins the arguments into one command-line text and reads the start switches from them.
 * Registration is read from that joined text; activation and automation are read from the separate
 * arguments.
 */
#include "frame/command_line.h"

namespace {

bool needsQuotes(const QString& argument)
{
    // An empty argument is quoted so it stays a word: for example, {"a", ""} joins to a "".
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
        // Only quotes are escaped; backslashes stay as they are. Example: the argument a"b becomes
        // "a\"b".
        quoted.replace(QStringLiteral("\""), QStringLiteral("\\\""));
        words.append(u'"' + quoted + u'"');
    }
    return words.join(u' ');
}

qsizetype FindOneOf(const QString& text, qsizetype from, const QString& set)
{
    for (qsizetype i = from; i < text.size(); ++i)
        if (set.contains(text[i])) return i + 1;
    return -1;
}

StartSwitches ReadStartSwitches(const QStringList& arguments)
{
    StartSwitches switches;
    const QString text = JoinCommandLine(arguments);
    const QString markers = QStringLiteral("-/");
    // Example: {"x", "-RegServer"} joins to x -RegServer. The dash is at index 2, so the token is
    // 3, and the rest, RegServer, matches. A marker followed by more text fails the whole-rest
    // compare, so only a switch at the end counts.
    for (qsizetype token = FindOneOf(text, 0, markers); token >= 0; token = FindOneOf(text, token, markers)) {
        const QString rest = text.mid(token);
        if (rest.compare(QLatin1String("UnregServer"), Qt::CaseInsensitive) == 0) {
            switches.registration = RegistrationSwitch::Unregister;
            break;
        }
        if (rest.compare(QLatin1String("RegServer"), Qt::CaseInsensitive) == 0) {
            switches.registration = RegistrationSwitch::Register;
            break;
        }
    }
    for (const QString& argument : arguments) {
        // Only the whole argument with a dash counts; "/embedding" is not read.
        if (argument.compare(QLatin1String("-embedding"), Qt::CaseInsensitive) == 0)
            switches.embedding = true;
        if (argument.compare(QLatin1String("-automation"), Qt::CaseInsensitive) == 0)
            switches.automation = true;
    }
    return switches;
}
