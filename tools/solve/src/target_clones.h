#pragma once
// Hot loops get copies for wider vector units, picked once at load
// time (not under the thread sanitizer, whose runtime is not up yet then);
// elsewhere the plain build is the only copy. Every copy gives the same
// bits: floating-point contraction and reassociation are off in every build.
#if defined(__x86_64__) && defined(__linux__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define SOLVE_CLONES_V4_V3 [[gnu::target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")]]
#define SOLVE_CLONES_V3 [[gnu::target_clones("arch=x86-64-v3", "default")]]
#else
#define SOLVE_CLONES_V4_V3
#define SOLVE_CLONES_V3
#endif
