// The store enumeration: the store files and audio shortcuts of one folder, read back grouped by location
// (each location split into days) or by day (each day split into locations). Pure data: no window, no file;
// the names carry everything it needs.
//
// A store name has a location (the text before its first "_") and a start (sixteen hexadecimal digits after
// its last "_"); other names are left out. A shortcut is a name whose last three characters are "vyk" in any
// case; each shortcut is a leaf of its own. Locations compare without regard to case; two starts are the same
// day when their DATEs truncate to the same integer. Each grouping is built on its first query and kept until
// RemoveAll.
//
// Thread rule: none of its own; the page uses it on the UI thread.
#pragma once

#include "shared/store/velm_file.h"

#include <cstddef>
#include <memory>
#include <vector>

// True when the name's last three characters are "vyk", in any case.
bool IsShortcutFileName(const QString& path);

// A store file as listed: readdir gives no size, so the size is set once the file is measured.
class CListedFile : public CVelmFile {
public:
    CListedFile(const QString& path, DWORD size) : CVelmFile(path, size), m_sized(size != 0) {}
    // A file listed in folder under name, its start read already; the path is joined when asked for.
    CListedFile(const QString& folder, const QString& name, DWORD size, ULONGLONG start)
        : CVelmFile(folder, name, size, start), m_sized(size != 0)
    {
    }
    void SetSize(DWORD size)
    {
        m_size = size;
        m_sized = true;
    }
    bool IsSized() const { return m_sized; }

private:
    bool m_sized;
};

class CVelmDay;
class CVelmLocation;

// A group of files: a location or a day.
class CEnumFiles {
public:
    CEnumFiles() = default;
    CEnumFiles(const CEnumFiles&) = delete;
    CEnumFiles& operator=(const CEnumFiles&) = delete;

    // One file, and that a shortcut.
    virtual bool IsShortcut() const;
    virtual int GetCount() const { return int(m_files.size()); }
    // The file at index; none out of range.
    virtual CVelmFile* GetItem(int index) const;
    virtual QString GetName() const = 0;
    virtual DATE GetStart() const = 0;
    virtual ~CEnumFiles() = default;

protected:
    std::vector<CVelmFile*> m_files; // not owned
    friend class CVelmLocation;
};

class CVelmLocation final : public CEnumFiles {
public:
    // A location named after the file's location, holding the file (split into a day when subGroup).
    CVelmLocation(CVelmFile* file, bool subGroup);
    // The same with the file's start date worked out already.
    CVelmLocation(CVelmFile* file, DATE date, bool subGroup);

    QString GetName() const override { return m_name; }
    // 0 when the location has days, else its first file's start date.
    DATE GetStart() const override;
    int GetDayCount() const { return int(m_days.size()); }
    CVelmDay* GetDayAt(int index) const;

    // Adds a file of this location (false for another location's file), split into days when subGroup.
    bool AddFile(CVelmFile* file, bool subGroup);
    // The same with the file's start date worked out already.
    bool AddFile(CVelmFile* file, DATE date, bool subGroup);

private:
    friend class CVelmFiles;
    // Adds a file of this location that comes in start order, its shortcut test made already.
    void AddInOrder(CVelmFile* file, DATE date, bool shortcut);

    QString m_name;
    std::vector<std::unique_ptr<CVelmDay>> m_days;
};

class CVelmDay final : public CEnumFiles {
public:
    // A day of the file's start date, holding the file (split into a location when subGroup).
    CVelmDay(CVelmFile* file, bool subGroup);
    // The same with the file's start date worked out already.
    CVelmDay(CVelmFile* file, DATE date, bool subGroup);

    // The location of its first file without locations, else empty.
    QString GetName() const override;
    DATE GetStart() const override { return m_date; }
    // The date as a long date of the user's locale.
    QString GetDateText() const;
    int GetLocationCount() const { return int(m_locations.size()); }
    CVelmLocation* GetLocationAt(int index) const;

    // Adds a file of this day (false for another day's file), split into locations when subGroup.
    bool AddFile(CVelmFile* file, bool subGroup);
    // The same with the file's start date worked out already.
    bool AddFile(CVelmFile* file, DATE date, bool subGroup);

private:
    DATE m_date;
    std::vector<std::unique_ptr<CVelmLocation>> m_locations;
};

class CVelmFiles {
public:
    CVelmFiles() = default;
    CVelmFiles(const CVelmFiles&) = delete;
    CVelmFiles& operator=(const CVelmFiles&) = delete;

    // Keeps a file whose name is a store name: 1, else 0 and nothing stays.
    int AddFile(const QString& path, DWORD size);
    // The same for a name listed in folder (the path is the two joined).
    int AddListedFile(const QString& folder, const QString& name, DWORD size);
    // Appends a file (ignored when none).
    void Add(std::unique_ptr<CVelmFile> file);
    void RemoveAll();

    int GetFileCount() const { return int(m_files.size()); }
    int GetLocationCount();
    CVelmLocation* GetLocationAt(int index);
    int GetDayCount();
    CVelmDay* GetDayAt(int index);

    // Counts the comparisons of the grouping sorts into *counter (none: not counted); for tests.
    void SetCompareCounter(std::size_t* counter) { m_compareCounter = counter; }

private:
    static constexpr std::size_t kListedBlock = 512;
    template <class... Args> CListedFile* NewListedFile(Args&&... args);
    void BuildLocations();
    void BuildDays();

    std::vector<CVelmFile*> m_files; // in the order added
    // Listed files in blocks of kListedBlock, each reserved once and never grown, so a file stays put.
    std::vector<std::vector<CListedFile>> m_listed;
    std::vector<std::unique_ptr<CVelmFile>> m_added; // the others
    std::vector<std::unique_ptr<CVelmDay>> m_days;
    std::vector<std::unique_ptr<CVelmLocation>> m_locations;
    std::size_t* m_compareCounter = nullptr;
};

// Same day: the integer parts of the DATEs, truncated toward zero, are equal.
bool IsSameDay(DATE a, DATE b);
