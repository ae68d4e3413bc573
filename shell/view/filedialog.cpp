// The dialog program runs as a child process from an argument vector (no shell), and its
// standard output carries the chosen path back. The program goes on while it is open.
#include "shell/view/filedialog.h"
#include "platform/files.h"
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Finds a desktop dialog program on PATH, starts it with a pipe on its standard output and turns
// what it prints into a checked file path. The single static dlg holds the state between calls,
// and its pid doubles as the busy flag: file_dialog_start sets it, file_dialog_poll or
// file_dialog_abandon clears it when the child is gone. After a start, poll is to be called until
// its answer is nonzero, or the dialog abandoned. file_dialog_open_kind is the blocking form, a
// loop over the same start and poll.
extern char** environ;

struct dialog_kind {
    const char* title;
    const char* filter_name;
    const char* patterns;       // blank-separated
};

static const dialog_kind kinds[2] = {
    {"Select your own VS. Quillrun dump (.nes, a .zip with one, or MAME quilrnar.zip)", "VS. Quillrun dump (*.nes, *.zip)",
     "*.nes *.zip"},
    {"Select your own Velmora ROM (SNES, USA)", "Velmora ROM (*.sfc, *.smc, *.zip)", "*.sfc *.smc *.zip"},
};

// The full path of a program found on PATH, or 0.
static int find_program(const char* name, char* out, size_t size) {
    const char* path = getenv("PATH");
    if (!path || !*path) return 0;
    const char* p = path;
    while (*p) {
        const char* end = strchr(p, ':');
        size_t n = end ? (size_t)(end - p) : strlen(p);
        size_t k = strlen(name);
        // The two extra bytes are the slash and the terminator, so "/usr/bin" (8) and "zenity" (6)
        // need 16. A directory that does not fit, or an empty PATH entry, is passed over and the
        // search goes on.
        if (n > 0 && n + k + 2 <= size) {
            memcpy(out, p, n);
            out[n] = '/';
            memcpy(out + n + 1, name, k + 1);
            if (access(out, X_OK) == 0) return 1;
        }
        if (!end) break;
        p = end + 1;
    }
    return 0;
}

static const char* dialog_program(char* path, size_t size) {
    if (find_program("zenity", path, size)) return "zenity";
    if (find_program("kdialog", path, size)) return "kdialog";
    return nullptr;
}

int file_dialog_available() {
    char path[1024];
    return dialog_program(path, sizeof path) != nullptr;
}

int file_dialog_argv(const char* program, int kind, char* buf, int buf_size, const char* argv[9]) {
    const dialog_kind& k = kinds[kind == 1 ? 1 : 0];
    int n = 0;
    if (strcmp(program, "kdialog") == 0) {
        // kdialog: filters are "patterns|name" lines.
        snprintf(buf, (size_t)buf_size, "%s|%s\n*|All files (*.*)", k.patterns, k.filter_name);
        argv[n++] = "kdialog";
        argv[n++] = "--title";
        argv[n++] = k.title;
        argv[n++] = "--getopenfilename";
        argv[n++] = ".";
        argv[n++] = buf;
    } else {
        // Two arguments share buf: with 512 bytes the filter has the first 256 and the title the
        // last 256, each cut to its half. argv points into buf, so buf must live as long as argv
        // is used.
        int half = buf_size / 2;
        snprintf(buf, (size_t)half, "--file-filter=%s | %s", k.filter_name, k.patterns);
        snprintf(buf + half, (size_t)(buf_size - half), "--title=%s", k.title);
        argv[n++] = "zenity";
        argv[n++] = "--file-selection";
        argv[n++] = buf + half;
        argv[n++] = buf;
        argv[n++] = "--file-filter=All files (*.*) | *";
    }
    argv[n] = nullptr;
    return n;
}

// The open dialog: its process and what it has written so far.
struct open_dialog {
    pid_t pid = 0;
    int fd = -1;                // the read end of its standard output, not blocking
    int kind = 0;
    char got[4096];
    size_t len = 0;
    int overflow = 0;
};
static open_dialog dlg;

int file_dialog_start(int kind) {
    if (dlg.pid) return 0;
    char prog[1024];
    const char* name = dialog_program(prog, sizeof prog);
    if (!name) return 0;
    char buf[512];
    const char* argv[9];
    file_dialog_argv(name, kind, buf, sizeof buf, argv);

    int fds[2];
    // Close-on-exec keeps both pipe ends out of the dialog program; the copy that dup2 makes on
    // descriptor 1 loses that flag and stays open.
    if (pipe2(fds, O_CLOEXEC) != 0) return 0;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid;
    int rc = posix_spawn(&pid, prog, &fa, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&fa);
    // The parent gives up its write end, or read would not report the end of the output after the
    // child exits.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        fprintf(stderr, "filedialog: cannot start %s: %s\n", prog, strerror(rc));
        return 0;
    }
    fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    dlg.pid = pid;
    dlg.fd = fds[0];
    dlg.kind = kind == 1 ? 1 : 0;
    dlg.len = 0;
    dlg.overflow = 0;
    return 1;
}

int file_dialog_busy() { return dlg.pid != 0; }

int file_dialog_poll(char* out, int size, int* kind) {
    if (!dlg.pid) return 0;
    // The path and a line break; anything longer than the buffer is not taken.
    while (dlg.fd >= 0) {
        char chunk[512];
        ssize_t r = read(dlg.fd, chunk, sizeof chunk);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
        // End of output or a read error. With fd at -1 later polls skip reading and go straight to
        // waitpid, as the child can close its output before it exits.
        if (r <= 0) {
            close(dlg.fd);
            dlg.fd = -1;
            break;
        }
        // The >= keeps one byte for the terminator, so at most 4095 bytes are accepted. After an
        // overflow the loop still drains the pipe, so the child does not block on a full one.
        if (dlg.len + (size_t)r >= sizeof dlg.got) dlg.overflow = 1;
        else {
            memcpy(dlg.got + dlg.len, chunk, (size_t)r);
            dlg.len += (size_t)r;
        }
    }
    int status = 0;
    pid_t w = waitpid(dlg.pid, &status, WNOHANG);
    if (w == 0 || (w < 0 && errno == EINTR)) return 0;
    // Cleared before the result is judged, so a cancelled or failed dialog also frees the slot for
    // the next start.
    dlg.pid = 0;
    if (kind) *kind = dlg.kind;
    if (w < 0 || dlg.overflow || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    size_t len = dlg.len;
    dlg.got[len] = 0;
    while (len > 0 && (dlg.got[len - 1] == '\n' || dlg.got[len - 1] == '\r')) dlg.got[--len] = 0;
    if (len == 0 || strchr(dlg.got, '\n') || !out || len + 1 > (size_t)size || !plat_file_exists(dlg.got)) return -1;
    memcpy(out, dlg.got, len + 1);
    return 1;
}

void file_dialog_abandon() {
    if (!dlg.pid) return;
    kill(dlg.pid, SIGTERM);
    if (dlg.fd >= 0) close(dlg.fd);
    dlg.fd = -1;
    while (waitpid(dlg.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    dlg.pid = 0;
}

int file_dialog_open_kind(SDL_Window*, int kind, char* out, int size) {
    if (size < 2 || dlg.pid || !file_dialog_start(kind)) return 0;
    while (1) {
        int r = file_dialog_poll(out, size, nullptr);
        if (r) return r > 0;
        struct pollfd p = {dlg.fd, POLLIN, 0};
        // Wakes when output arrives, or after 100 ms. Once the pipe is closed only the exit is
        // awaited, and short sleeps take the place of poll.
        if (dlg.fd >= 0) poll(&p, 1, 100);
        else usleep(1000);
    }
}

int file_dialog_open(SDL_Window* w, char* out, int size) { return file_dialog_open_kind(w, 0, out, size); }
