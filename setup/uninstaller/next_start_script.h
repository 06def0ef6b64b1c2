// What the uninstall program cannot remove now, handed to the next login: a shell script of the user's own
// ("<string 57344> <version>.sh" in the state folder, $XDG_STATE_HOME/vyk-velm) and an XDG autostart entry
// ("<string 57344> <version> File <n>.desktop") that runs it once; the script's last lines remove the entry
// and the script itself.
//
// The script is made afresh by the first line of a run: a file of that name left from before is removed and
// the new one created exclusively (O_EXCL, never through a link) with mode 0700 in a folder of mode 0700, so
// no earlier or planted line runs. Every path is quoted for sh.
//
// Threads: one thread (the uninstall program's UI thread).
#pragma once

#include <QString>
#include <QStringList>

namespace setup {

class NextStartScript {
public:
    NextStartScript(QString stateFolder, QString autostartFolder, QString version);
    ~NextStartScript();
    NextStartScript(const NextStartScript&) = delete;
    NextStartScript& operator=(const NextStartScript&) = delete;

    // The state folder of the user's XDG folders ($XDG_STATE_HOME/vyk-velm, ~/.local/state by default) and
    // the autostart folder ($XDG_CONFIG_HOME/autostart).
    static QString defaultStateFolder();
    static QString defaultAutostartFolder();

    QString scriptPath() const;
    // The entry that the next finish() writes.
    QString autostartEntryPath() const;

    // Adds the removal of a file; the first line makes the script. False when the script cannot be written.
    bool addRemoval(const QString& path);
    // Adds a program run with its arguments.
    bool addCommand(const QString& program, const QStringList& arguments);
    // Whether this run made the script.
    bool written() const { return m_descriptor >= 0 || m_finished; }

    // Ends the script (clears the screen, says string 57356, removes the entry and itself) and writes the
    // autostart entry. False when either could not be written.
    bool finish();

    // A word quoted for sh: inside single quotes, each single quote as '\''.
    static QString shellQuoted(const QString& word);

private:
    bool addLine(const QString& line);
    bool create();
    bool writeAutostartEntry(const QString& path) const;

    QString m_stateFolder;
    QString m_autostartFolder;
    QString m_version;
    int m_descriptor = -1;
    bool m_finished = false;
    int m_entriesWritten = 0;
};

} // namespace setup
