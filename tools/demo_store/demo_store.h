// The demo store: a recording store of our own making that a user opens to see the suite play. It holds one
// day of two locations, each of several PCM and IMA ADPCM files with a gap between them, under
// $XDG_DATA_HOME/vyk-velm/demo-store (~/.local/share/... when unset). Writing it again keeps the files that
// are already whole and rewrites the others; files appear only whole (written under another name, then
// renamed).
//
// When the audio manager ("VYK.AudioManager") has no search path, the store becomes its search path, so that
// a link of only a location and a day (demoLink) finds the store's files.
#pragma once

#include "platform/base/win_error.h"
#include "platform/com/hresult.h"
#include "testing/storegen/store_writer.h"

#include <QList>
#include <QString>

namespace demo_store {

// A store file and the audio it holds.
struct DemoFile {
    store_fixture::StoreFile file;
    store_fixture::SampleSource samples;
};

struct DemoLocation {
    QString name;
    QList<DemoFile> files; // in time order
};

struct DemoDay {
    int year = 0;
    int month = 0;
    int day = 0;
    QList<DemoLocation> locations; // the first is the demo day's location
};

// The store's day: always the same files of the same audio.
DemoDay demoDay();

// $XDG_DATA_HOME/vyk-velm/demo-store, else ~/.local/share/vyk-velm/demo-store.
QString defaultStoreFolder();

struct WriteResult {
    int written = 0;  // files made or mended
    int kept = 0;     // files already whole
    qint64 bytes = 0; // the size of every file of the day
    QString error;    // why the store could not be written; empty on success
};

// Writes the day's files into the folder (made when missing).
WriteResult writeDemoStore(const QString& folder, const DemoDay& day = demoDay());

// The "vyk://" link of a location's day (location and date, no path), made by the frame's link code.
QString demoLink(const DemoDay& day, const QString& location);

// Makes the folder the audio manager's one search path when it has none (*added tells whether it did);
// needs the component model initialised on this thread and the dialogs library registered.
HRESULT useAsSearchPathWhenNoneSet(const QString& folder, bool* added);

// Writes "Products" = 1 (the player) under the machine's settings root when the machine has no such value
// (*written tells whether it did): an installer's job, done here for a build run in place.
LONG setPlayerProductWhenNone(bool* written);

} // namespace demo_store
