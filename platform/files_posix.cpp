// POSIX file layer: paths are UTF-8 already, so they go to the system unchanged.
#ifndef _WIN32
#include "platform/files.h"
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

FILE* plat_fopen(const char* path, const char* mode) {
    if (!path || !*path) return nullptr;
    return fopen(path, mode);
}

int plat_remove(const char* path) { return ::remove(path) == 0 ? 0 : -1; }

int plat_rename(const char* from, const char* to) { return ::rename(from, to) == 0 ? 0 : -1; }

int plat_mkdir(const char* path) {
    if (::mkdir(path, 0755) == 0) return 0;
    struct stat st;
    return (errno == EEXIST && stat(path, &st) == 0 && S_ISDIR(st.st_mode)) ? 0 : -1;
}

int plat_file_exists(const char* path) {
    struct stat st;
    return path && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

int64_t plat_file_mtime(const char* path) {
    struct stat st;
    if (!path || stat(path, &st) != 0) return 0;
    return (int64_t)st.st_mtime;
}

static int ends_with_ext(const char* name, const char* ext) {
    size_t n = strlen(name), e = strlen(ext);
    if (n < e + 2 || name[n - e - 1] != '.') return 0;
    return strcasecmp(name + n - e, ext) == 0;
}

int plat_list_files_ext(const char* dir, const char* const* exts, char (*names)[512], int max_names) {
    int count = 0;
    for (int k = 0; exts[k] && count < max_names; k++) {
        DIR* d = opendir(dir);
        if (!d) return count;
        while (struct dirent* e = readdir(d)) {
            if (count >= max_names) break;
            if (!ends_with_ext(e->d_name, exts[k])) continue;
            char full[PATH_MAX];
            if (snprintf(full, sizeof full, "%s/%s", dir, e->d_name) >= (int)sizeof full) continue;
            if (!plat_file_exists(full)) continue;   // folders and broken links
            if (strlen(e->d_name) >= 512) continue;
            strcpy(names[count++], e->d_name);
        }
        closedir(d);
    }
    return count;
}

void plat_absolute_path(const char* path, char* out, int size) {
    if (size <= 0) return;
    char buf[PATH_MAX];
    if (path && realpath(path, buf) && (int)strlen(buf) < size) {
        strcpy(out, buf);
        return;
    }
    snprintf(out, size, "%s", path ? path : "");
}

int plat_write_file_atomic(const char* path, const void* data, size_t size) {
    char tmp[PATH_MAX];
    if (snprintf(tmp, sizeof tmp, "%s.tmp%ld", path, (long)getpid()) >= (int)sizeof tmp) return -1;
    int fd = ::open(tmp, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return -1;
    const char* p = (const char*)data;
    size_t left = size;
    while (left > 0) {
        ssize_t w = ::write(fd, p, left);
        if (w < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            ::unlink(tmp);
            return -1;
        }
        p += w;
        left -= (size_t)w;
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        ::unlink(tmp);
        return -1;
    }
    if (::rename(tmp, path) != 0) {
        ::unlink(tmp);
        return -1;
    }
    return 0;
}
#endif
