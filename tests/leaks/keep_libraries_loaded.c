/* Linked into every executable of the sanitizer builds, the two programs included: a library that
 * a system library loads (a GL driver, say) is never unloaded before the exit. The leak check runs
 * at the exit and scans only what is still mapped: a block that an unloaded library's data still
 * pointed to would be reported as leaked, from a module nobody could name or suppress. */
int dlclose(void *handle)
{
    (void)handle;
    return 0;
}
