#pragma once
// Whole-file writes that a reader never sees half done: the bytes go into a hidden temporary file
// beside the target (".name.<16 hex digits>.tmp"), which is then renamed over it or linked into
// place. On failure the old file stays as it was and no temporary file is left.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>

struct ReplaceOptions {
    unsigned mode = 0666;   // the new file's mode, less the user's mask...
    bool exactMode = false; // ...or exactly mode
    bool sync = false;      // synced to the disk before the rename
    // Runs on the fresh, empty temporary file before any byte is written; false gives up (with
    // errno set), and nothing is left.
    std::function<bool(int fd)> prepare;
};

// Replaces path with a file holding bytes. 0, or the error number of the failure. *begun (when
// given) says whether the writing began: the temporary file was made and prepared.
int ReplaceFileAtomically(const QString &path, QByteArrayView bytes, const ReplaceOptions &options = {},
                          bool *begun = nullptr);

// ReplaceFileAtomically with the usual mode, unsynced; false on failure.
bool ReplaceFile(const QString &path, const QByteArray &bytes);

// ReplaceFileAtomically with exactly this mode, synced when sync is set. 0, or the error number.
int ReplaceFileSynced(const QString &path, QByteArrayView bytes, unsigned mode, bool sync);

// Writes bytes as the new file path, which must not exist yet: the whole file appears at once,
// and a file that someone else created meanwhile is left alone. False when it cannot be done.
bool CreateNewFile(const QString &path, const QByteArray &bytes);

// Removes the hidden temporary files that a replace or a creation interrupted by a kill left in
// folder.
void RemoveLeftTemporaries(const QString &folder);
