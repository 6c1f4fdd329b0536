// The Generate run over the checksum list: every entry's checksum computed again, top to bottom,
// and a mark on every entry whose checksum differs from the one it showed before.
#pragma once

#include "checksum_list/ChecksumListModel.h"
#include "checksum_list/ChecksumListView.h"
#include "platform/Platform.h"

#include <QString>

#include <functional>

// What a run needs from the window around the list.
struct TGenerateRunHost {
  // Handles the queued input, timers and paints, then returns.
  std::function<void()> ProcessMessages;
  // The checksum text of an existing file, or "ERROR".
  std::function<QString(const QString& path)> FileChecksum;
  // Shows the entry's new checksum in the checksum panel.
  std::function<void(TChecksumEntry* entry)> ShowInPanel;
};

class TGenerateRun {
public:
  TGenerateRun(TChecksumListView& view, TChecksumListModel& model, TPlatform& platform, TGenerateRunHost host);

  // Every current checksum becomes the entry's reference; every cell is emptied and every mark cleared.
  void MoveChecksumsToReferences();
  // Computes the entries in list order. An entry that a nested command removes is skipped, never written.
  void ComputeAll();

private:
  TChecksumListView& FView;
  TChecksumListModel& FModel;
  TPlatform& FPlatform;
  TGenerateRunHost FHost;
};
