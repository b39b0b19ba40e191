#pragma once
#include <QByteArrayView>

namespace kestrune {

// The files that the recorder carries inside its executable and writes out at start: the player
// program, the compiled help file and the sample web page, each byte for byte as the build made it.
QByteArrayView EmbeddedPlayer();
QByteArrayView EmbeddedHelp();
QByteArrayView EmbeddedSample();

} // namespace kestrune
