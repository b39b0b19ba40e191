/*
 * Program entry point, returning RecorderMain's result as the exit code.
 */
#include "recorder/window/form1.h"

int main(int argc, char **argv)
{
    return RecorderMain(argc, argv);
}
