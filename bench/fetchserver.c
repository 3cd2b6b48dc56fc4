// A folder served through FUSE as a network file system serves it: read-only, every read of a
// file's bytes fetched from the folder beneath through one link of a given speed (a read of n
// bytes takes the link for n / rate seconds, reads queued behind each other), so that a file
// read twice costs twice its fetch, whatever the disk beneath keeps in its cache. The system's
// cache of a served file is let go at each open, as most servers ask. For fetchonce_bench.sh.
//   fetchserver BENEATH MOUNTPOINT MB_PER_SECOND [FUSE options, -f to stay in the foreground]
#define FUSE_USE_VERSION 31
#include <fuse.h>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static char gBeneath[PATH_MAX];
static double gBytesPerSecond;
static pthread_mutex_t gLink = PTHREAD_MUTEX_INITIALIZER;
static double gLinkFree; // when the link has sent what was asked of it so far

static double now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static void beneath(const char *path, char *into)
{
    snprintf(into, PATH_MAX, "%s%s", gBeneath, path);
}

static void *served_init(struct fuse_conn_info *conn, struct fuse_config *cfg)
{
    (void)conn;
    cfg->use_ino = 1;
    cfg->kernel_cache = 0;
    return NULL;
}

static int served_getattr(const char *path, struct stat *st, struct fuse_file_info *fi)
{
    (void)fi;
    char p[PATH_MAX];
    beneath(path, p);
    return lstat(p, st) == 0 ? 0 : -errno;
}

static int served_readdir(const char *path, void *buf, fuse_fill_dir_t fill, off_t offset,
                          struct fuse_file_info *fi, enum fuse_readdir_flags flags)
{
    (void)offset;
    (void)fi;
    (void)flags;
    char p[PATH_MAX];
    beneath(path, p);
    DIR *dir = opendir(p);
    if (!dir)
        return -errno;
    for (struct dirent *e; (e = readdir(dir));)
        fill(buf, e->d_name, NULL, 0, 0);
    closedir(dir);
    return 0;
}

static int served_open(const char *path, struct fuse_file_info *fi)
{
    if ((fi->flags & O_ACCMODE) != O_RDONLY)
        return -EROFS;
    char p[PATH_MAX];
    beneath(path, p);
    const int fd = open(p, O_RDONLY);
    if (fd < 0)
        return -errno;
    fi->fh = (uint64_t)fd;
    return 0;
}

static int served_read(const char *path, char *buf, size_t size, off_t offset, struct fuse_file_info *fi)
{
    (void)path;
    const ssize_t n = pread((int)fi->fh, buf, size, offset);
    if (n < 0)
        return -errno;
    // The link sends n bytes after what it was sending.
    pthread_mutex_lock(&gLink);
    const double start = now() > gLinkFree ? now() : gLinkFree;
    gLinkFree = start + (double)n / gBytesPerSecond;
    const double done = gLinkFree;
    pthread_mutex_unlock(&gLink);
    for (double left; (left = done - now()) > 0;) {
        const struct timespec pause = {(time_t)left, (long)((left - (double)(time_t)left) * 1e9)};
        nanosleep(&pause, NULL);
    }
    return (int)n;
}

static int served_release(const char *path, struct fuse_file_info *fi)
{
    (void)path;
    close((int)fi->fh);
    return 0;
}

static const struct fuse_operations kServed = {
    .init = served_init,
    .getattr = served_getattr,
    .readdir = served_readdir,
    .open = served_open,
    .read = served_read,
    .release = served_release,
};

int main(int argc, char **argv)
{
    if (argc < 4 || !realpath(argv[1], gBeneath) || atof(argv[3]) <= 0) {
        fprintf(stderr, "usage: %s BENEATH MOUNTPOINT MB_PER_SECOND [FUSE options]\n", argv[0]);
        return 2;
    }
    gBytesPerSecond = atof(argv[3]) * 1048576.0;
    // FUSE's own arguments: the program, the mount point, the options after the rate.
    char *args[64] = {argv[0], "-o", "ro", argv[2]};
    int n = 4;
    for (int k = 4; k < argc && n < 63; ++k)
        args[n++] = argv[k];
    return fuse_main(n, args, &kServed, NULL);
}
