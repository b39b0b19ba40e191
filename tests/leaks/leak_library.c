/* A library that keeps a block in its own data, as a driver does. */
#include <stdlib.h>

static void *kept;

void KeepBlock(void) { kept = realloc(kept, 128); }
