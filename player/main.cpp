/*
 * Hands the command line to PlayerMain and returns its exit code.
 */
#include "player/window/form1.h"

int main(int argc, char **argv)
{
    return PlayerMain(argc, argv);
}
