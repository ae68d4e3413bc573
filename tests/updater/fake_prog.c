/* Stands in for the program in the install and restart tests: writes its arguments,
 * each ended by a 0 byte, to its own path plus ".args". */
#include <stdio.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
    char self[1024], out[1100], tmp[1100];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return 2;
    self[n] = 0;
    snprintf(out, sizeof out, "%s.args", self);
    snprintf(tmp, sizeof tmp, "%s.args.tmp", self);
    FILE* f = fopen(tmp, "wb");
    if (!f) return 3;
    for (int i = 0; i < argc; i++) fwrite(argv[i], 1, strlen(argv[i]) + 1, f);
    if (fclose(f) != 0) return 4;
    return rename(tmp, out) == 0 ? 0 : 5;
}
