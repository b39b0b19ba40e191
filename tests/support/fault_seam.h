#pragma once
/* Fails chosen system calls on chosen paths, for the tests. Built twice: as libfault_seam.so for
 * LD_PRELOAD into a program, configured by the environment when it loads, and as an object linked
 * into a test, configured by fault_seam_arm. The environment (read once, then removed, so that
 * child processes run unfaulted):
 *   FAULT_PATH   the paths: ':'-separated; an entry is a substring of the path, or with a leading
 *                '=' the exact path. Calls on descriptors match by the path /proc/self/fd names.
 *                Unset: the seam does nothing.
 *   FAULT_CALLS  the calls counted, comma-separated: open write pwrite writev ftruncate fsync
 *                rename link unlink fallocate close read pread, or "all". Unset: every one but
 *                read and pread. (open covers open/openat/creat and their 64-bit forms, rename
 *                covers renameat/renameat2, fsync covers fdatasync, fallocate posix_fallocate.)
 *   FAULT_NTH    the first matching call that fails (1 for the first); unset or 0: none fails,
 *                the calls are only counted.
 *   FAULT_TIMES  how many matching calls fail from there (default 1; 0 for every later one).
 *   FAULT_ERRNO  the error: a name (EIO, ENOSPC, EDQUOT, EFBIG, EMFILE, EACCES, EPERM, EROFS,
 *                EINTR, ENOMEM) or a number; default EIO.
 *   FAULT_SHORT  a write-type call at FAULT_NTH writes only this many bytes (less than asked) and
 *                reports them; the calls after it that still fall in FAULT_TIMES fail.
 *   FAULT_KILL   1: nothing fails; the call FAULT_NTH is carried out and the process is then
 *                killed with SIGKILL (a crash right after that call).
 *   FAULT_LOG    a file that gets one line per matching call: "<n> <call> <path>", with
 *                " FAULT <errno>" or " SHORT <bytes>" when the call was made to fail, " KILL"
 *                for the call after which the process is killed. */
#ifdef __cplusplus
extern "C" {
#endif

/* calls, paths: as FAULT_CALLS and FAULT_PATH (calls may be null: the default set). */
void fault_seam_arm(const char *calls, const char *paths, long nth, long times, int error, long shortBytes);
/* The Nth matching call is carried out, then the process is killed with SIGKILL. */
void fault_seam_arm_kill(const char *calls, const char *paths, long nth);
void fault_seam_disarm(void);
/* While paused, no call is counted or failed: for a test's own reads between the program's. */
void fault_seam_pause(int paused);
void fault_seam_log(const char *path); /* as FAULT_LOG; null ends the log */
long fault_seam_calls(void);  /* matching calls since the last arm */
long fault_seam_faults(void); /* calls made to fail since the last arm */

#ifdef __cplusplus
}
#endif
