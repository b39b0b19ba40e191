#pragma once
#include <QString>

// Per-user protection of stored secrets: a random key of the user's own (a file readable only by
// the user under $XDG_DATA_HOME, or ~/.local/share) and libsodium's secretbox.
//
// Protect gives Base64 of nonce and ciphertext (empty text gives empty text). Unprotect gives the
// text of a value that decodes and authenticates under the user's key; any other value (clear
// text, a value made with another key) is taken as it stands.
QString Protect(const QString &text);
QString Unprotect(const QString &value);

// The key file's path; created with mode 0600 by the first Protect or Unprotect that needs it.
QString ProtectKeyFilePath();
