// One save of CSaveToDisk: the shared run writes the range's store files into the folder, or onto a disc
// through its staging folder and one session; progress is the share of the range written, 0-99, then 100
// with SaveComplete.
#pragma once

#include "savers/disk/writer/save_run.h"

#include <memory>

class DiscSave;

class DiskSaveRun final : public SaveRun {
public:
    using SaveRun::SaveRun;

    // Saves onto a disc: the files go into its staging folder, then one session onto the disc.
    void setDisc(std::shared_ptr<DiscSave> disc) { m_disc = std::move(disc); }

    void run() override;

private:
    void spoolProgress(LONG reached, LONG start, LONG end) override;
    QString errorText(HRESULT error) const override;
    QString helpFile() const override;
    // The disc's start (room, staging folder) and its session at the end of a complete range.
    HRESULT beginOnDisc();
    HRESULT writeToDisc(HRESULT result);

    std::shared_ptr<DiscSave> m_disc; // null for a folder
    int m_lastPercent = -1;
};
