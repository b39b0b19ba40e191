#pragma once
// Whether the processor runs AVX2 code, asked once; for the x86 vector paths, which alone ask.
#if defined(__x86_64__) || defined(__i386__)
inline bool CpuHasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif
