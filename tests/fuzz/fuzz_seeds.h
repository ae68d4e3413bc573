// Seeds a fuzz target writes itself: run with QUILL_FUZZ_SEEDS=DIR, its initialisation
// writes its starting inputs into DIR and ends the process (run_targets.sh does this).
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>

// The folder to fill, or null in a fuzzing run.
inline const char* fuzz_seeds_dir() { return getenv("QUILL_FUZZ_SEEDS"); }

inline void fuzz_seed(const char* name, const void* data, size_t size) {
    std::string path = std::string(fuzz_seeds_dir()) + "/" + name;
    FILE* f = fopen(path.c_str(), "wb");
    if (!f || (size && fwrite(data, 1, size, f) != size) || fclose(f) != 0) {
        fprintf(stderr, "cannot write the seed %s\n", path.c_str());
        exit(1);
    }
}

inline void fuzz_seed(const char* name, const std::string& text) { fuzz_seed(name, text.data(), text.size()); }
