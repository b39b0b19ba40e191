/* What the leak check at the exit reports:
 *   leak_probe plant LIB             a block our own code loses: reported
 *   leak_probe library LIB           a block a loaded library keeps, the library closed: not reported
 *   leak_probe library-unloaded LIB  the same library really unloaded: reported from no module */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

void *volatile lost;

__attribute__((noinline)) static void PlantedLeak(void)
{
    lost = malloc(64);
    lost = NULL;
}

int main(int argc, char **argv)
{
    if (argc < 3)
        return 2;
    if (!strcmp(argv[1], "plant")) {
        PlantedLeak();
        return 0;
    }
    void *lib = dlopen(argv[2], RTLD_NOW);
    if (!lib) {
        fprintf(stderr, "leak_probe: %s\n", dlerror());
        return 2;
    }
    void (*keep)(void) = (void (*)(void))dlsym(lib, "KeepBlock");
    if (!keep)
        return 2;
    keep();
    if (!strcmp(argv[1], "library-unloaded")) {
        int (*realClose)(void *) = (int (*)(void *))dlsym(RTLD_NEXT, "dlclose");
        return realClose && realClose(lib) == 0 ? 0 : 2;
    }
    return dlclose(lib) == 0 ? 0 : 2;
}
