/*
 * Links three files from the build's embed folder into the executable's read-only data using
 * assembler incbin, each between a begin and an end symbol. The accessors return byte views
 * spanning those two symbols, so the data is never copied or loaded at run time. The build fails
 * at once when the embed folder is not defined.
 */
#include "recorder/window/embedded_files.h"

// KESTRUNE_EMBED_DIR (set by the build) holds the player, the help file and the sample page.
#ifndef KESTRUNE_EMBED_DIR
#error "KESTRUNE_EMBED_DIR must name the folder of the embedded files"
#endif

// Each file is aligned to 16 bytes and followed by one zero byte placed after its end label, so
// the view's length excludes that byte while the data still ends in a zero.
#define KESTRUNE_EMBED(name, file)                                                                  \
    ".section .rodata.kestrune_embedded,\"a\",@progbits\n"                                         \
    ".balign 16\n"                                                                                  \
    ".globl kestrune_" name "_begin\n"                                                             \
    ".globl kestrune_" name "_end\n"                                                               \
    "kestrune_" name "_begin:\n"                                                                   \
    ".incbin \"" KESTRUNE_EMBED_DIR "/" file "\"\n"                                                \
    "kestrune_" name "_end:\n"                                                                     \
    ".byte 0\n"                                                                                     \
    ".previous\n"

// The name arguments build the symbol names declared below, so both sides must be spelled alike or
// linking fails.
asm(KESTRUNE_EMBED("player", "Tovaline") KESTRUNE_EMBED("help", "KESTRUNE.CHM") KESTRUNE_EMBED("sample", "sample.htm"));

extern "C" {
extern const char kestrune_player_begin[], kestrune_player_end[];
extern const char kestrune_help_begin[], kestrune_help_end[];
extern const char kestrune_sample_begin[], kestrune_sample_end[];
}

namespace kestrune {

// The length is end minus begin, which is exactly the file's size.
QByteArrayView EmbeddedPlayer() { return QByteArrayView(kestrune_player_begin, kestrune_player_end - kestrune_player_begin); }
QByteArrayView EmbeddedHelp() { return QByteArrayView(kestrune_help_begin, kestrune_help_end - kestrune_help_begin); }
QByteArrayView EmbeddedSample() { return QByteArrayView(kestrune_sample_begin, kestrune_sample_end - kestrune_sample_begin); }

} // namespace kestrune
