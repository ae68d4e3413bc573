// POSIX file layer: paths are UTF-8 already, so they go to the system unchanged.
#ifndef _WIN32
#include "platform/files.h"
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

FILE* plat_fopen(const char* path, const char* mode) {
    if (!path || !*path || !mode) return nullptr;
    if (mode[0] != 'r' || strchr(mode, '+')) return fopen(path, mode);
    // Opening a FIFO for reading waits for a writer, for good: the open does not wait,
    // and what it finds must be a plain file before anything reads it.
    int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    int err = fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : !S_ISREG(st.st_mode) ? EINVAL : 0;
    int flags = err ? -1 : fcntl(fd, F_GETFL);
    if (err || flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        if (!err) err = errno;
        ::close(fd);
        errno = err;
        return nullptr;
    }
    FILE* f = fdopen(fd, mode);
    if (!f) ::close(fd);
    return f;
}

int plat_remove(const char* path) { return ::remove(path) == 0 ? 0 : -1; }

static std::string folder_of(const char* path);
static void sync_folder(const std::string& dir);

int plat_rename(const char* from, const char* to) {
    if (!from || !to || ::rename(from, to) != 0) return -1;
    std::string dest = folder_of(to), src = folder_of(from);
    sync_folder(dest);
    if (src != dest) sync_folder(src);
    return 0;
}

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
    const char* full = path && realpath(path, buf) && (int)strlen(buf) < size ? buf : path ? path : "";
    if ((int)strlen(full) >= size) full = "";
    snprintf(out, (size_t)size, "%s", full);
}

static std::string folder_of(const char* path) {
    const char* slash = strrchr(path, '/');
    if (!slash) return ".";
    if (slash == path) return "/";
    return std::string(path, (size_t)(slash - path));
}

// A new name reaches the disk with the folder's entry. Some file systems cannot sync a
// folder; the file's own bytes are on the disk either way.
static void sync_folder(const std::string& dir) {
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

// Makes the temporary as a new file, never through a link: whatever holds the name (a
// link planted there, the leftover of a writer that had this process id) is removed first
// -- only the name, never what a link points to -- and then the name must be free.
static int create_new(const char* tmp) {
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::open(tmp, flags, 0644);
    if (fd >= 0 || errno != EEXIST) return fd;
    struct stat st;
    if (lstat(tmp, &st) != 0 || S_ISDIR(st.st_mode) || ::unlink(tmp) != 0) {
        errno = EEXIST;
        return -1;
    }
    return ::open(tmp, flags, 0644);
}

int plat_create_new(const char* path) {
    int fd = path && *path ? create_new(path) : -1;
    if (fd < 0) return -1;
    return ::close(fd) == 0 ? 0 : -1;
}

int plat_write_file_atomic(const char* path, const void* data, size_t size) {
    if (!path || !*path) return -1;
    // A device or a FIFO under the name stays what it is: the rename would replace it.
    struct stat st;
    if (stat(path, &st) == 0 && !S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return -1;
    }
    std::string tmp = std::string(path) + ".tmp" + std::to_string((long)getpid());
    int fd = create_new(tmp.c_str());
    if (fd < 0) return -1;
    const char* p = (const char*)data;
    size_t left = size;
    bool ok = true;
    while (ok && left > 0) {
        ssize_t w = ::write(fd, p, left);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            ok = false;
            break;
        }
        p += w;
        left -= (size_t)w;
    }
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(tmp.c_str(), path) != 0) {
        ::unlink(tmp.c_str());
        return -1;
    }
    sync_folder(folder_of(path));
    return 0;
}

int plat_lock_file(const char* path) {
    if (!path || !*path) return -1;
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    int r;
    while ((r = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (r != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void plat_unlock_file(int handle) {
    if (handle < 0) return;
    ::flock(handle, LOCK_UN);
    ::close(handle);
}

// The process id of a name of the form NAME.tmp<digits> with a nonempty NAME that `ours`
// accepts, or 0.
static long temp_owner(const char* name, int (*ours)(const char*, void*), void* user) {
    const char* tag = nullptr;
    for (const char* p = strstr(name, ".tmp"); p; p = strstr(p + 1, ".tmp")) tag = p;
    if (!tag || tag == name) return 0;
    const char* digits = tag + 4;
    size_t n = strlen(digits);
    if (n == 0 || n > 9 || strspn(digits, "0123456789") != n) return 0;
    if (ours && !ours(std::string(name, (size_t)(tag - name)).c_str(), user)) return 0;
    return atol(digits);
}

static int is_named(const char* name, void* want) { return strcmp(name, (const char*)want) == 0; }

int plat_remove_stale_temps(const char* dir, const char* name) {
    return plat_remove_stale_temps_if(dir, name ? is_named : nullptr, (void*)name);
}

int plat_remove_stale_temps_if(const char* dir, int (*ours)(const char* name, void* user), void* user) {
    DIR* d = dir ? opendir(dir) : nullptr;
    if (!d) return 0;
    int removed = 0;
    while (struct dirent* e = readdir(d)) {
        long pid = temp_owner(e->d_name, ours, user);
        if (pid <= 0) continue;
        // This process writes nothing yet; another that still runs may be writing.
        if (pid != (long)getpid() && !(::kill((pid_t)pid, 0) != 0 && errno == ESRCH)) continue;
        std::string full = std::string(dir) + "/" + e->d_name;
        struct stat st;
        if (lstat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(full.c_str()) == 0) removed++;
    }
    closedir(d);
    return removed;
}
#endif
