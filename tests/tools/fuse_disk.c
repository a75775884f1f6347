// A disk that refuses what ext4 allows: a FUSE mount that passes every call
// through to a backing folder, except where a file in its control folder
// says otherwise. It prints "mounted" once the mount answers.
//
//   fuse-disk <backing> <mount> <control>
//
// Control files, looked at on every call they concern:
//   refuse-noreplace  renames with RENAME_NOREPLACE fail with EINVAL, as on a
//                     disk of libfuse 2 (ntfs-3g) or some network mounts
//   refuse-link       hard links fail with EPERM, as on FAT-like disks
//   plant             taken away at the next refused no-replace rename, which
//                     first puts a file (or a folder holding one) named
//                     "planted" at its target: another writer, meanwhile
//   fail-write        "<name prefix> <errno>": writes to such files fail
//   fail-rename       "<name prefix> <errno>": renames of such files fail
//   fail-read         "<name prefix> <errno>": reads of such files fail
//   fail-fsync        "<name prefix> <errno>": syncs of such files and folders fail
//   fail-unlink       "<name prefix> <errno>": such files cannot be removed
//   fail-rmdir        "<name prefix> <errno>": such folders cannot be removed
//   fail-mkdir        "<name prefix> <errno>": folders of such names cannot be made
// A prefix of "*" names every file; one ending in "/" names the files
// directly in folders whose names start with the rest.
//   hold-open         "<name prefix>": opens of such files wait while it is
//                     there, and "holding" is made at the first: a slow disk
//   hold-write        "<name prefix>": the same for writes to such files, so
//                     that a writer can be killed with its file part-written
#define FUSE_USE_VERSION 35
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <limits.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <unistd.h>

static int backing = -1;
static int control = -1;

// The backing folder's own name for a path of the mount.
static const char* rel(const char* path) {
  while (*path == '/') ++path;
  return *path ? path : ".";
}

static const char* base(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

static int has_control(const char* name) { return faccessat(control, name, F_OK, 0) == 0; }

// The errno a rule file names for this path's own name; 0 when none holds.
static int rule_error(const char* rule, const char* path) {
  int fd = openat(control, rule, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[512] = {0};
  ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return 0;
  char prefix[400];
  int code = 0;
  if (sscanf(text, "%399s %d", prefix, &code) != 2) return 0;
  if (strcmp(prefix, "*") == 0) return code;
  size_t length = strlen(prefix);
  if (length > 1 && prefix[length - 1] == '/') {
    // the folder the file lies in: the component before its own name
    const char* own = base(path);
    const char* end = own > path ? own - 1 : path;
    const char* start = end;
    while (start > path && start[-1] != '/') --start;
    return end - start >= (ptrdiff_t)(length - 1) && strncmp(start, prefix, length - 1) == 0 ? code : 0;
  }
  return strncmp(base(path), prefix, length) == 0 ? code : 0;
}

static int ok_or_errno(int result) { return result < 0 ? -errno : 0; }

static void* disk_init(struct fuse_conn_info* conn, struct fuse_config* cfg) {
  (void)conn;
  cfg->use_ino = 1;
  cfg->hard_remove = 1;
  cfg->entry_timeout = 0;
  cfg->attr_timeout = 0;
  cfg->negative_timeout = 0;
  printf("mounted\n");
  fflush(stdout);
  return NULL;
}

static int disk_getattr(const char* path, struct stat* st, struct fuse_file_info* fi) {
  if (fi) return ok_or_errno(fstat((int)fi->fh, st));
  return ok_or_errno(fstatat(backing, rel(path), st, AT_SYMLINK_NOFOLLOW));
}

static int disk_readlink(const char* path, char* buf, size_t size) {
  ssize_t n = readlinkat(backing, rel(path), buf, size - 1);
  if (n < 0) return -errno;
  buf[n] = 0;
  return 0;
}

static int disk_readdir(const char* path, void* buf, fuse_fill_dir_t fill, off_t offset, struct fuse_file_info* fi,
                        enum fuse_readdir_flags flags) {
  (void)offset, (void)fi, (void)flags;
  int fd = openat(backing, rel(path), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -errno;
  DIR* dir = fdopendir(fd);
  if (!dir) {
    close(fd);
    return -errno;
  }
  for (struct dirent* e; (e = readdir(dir));) {
    struct stat st = {0};
    st.st_ino = e->d_ino;
    st.st_mode = (mode_t)(e->d_type << 12);
    if (fill(buf, e->d_name, &st, 0, 0)) break;
  }
  closedir(dir);
  return 0;
}

static int disk_mknod(const char* path, mode_t mode, dev_t rdev) {
  return ok_or_errno(mknodat(backing, rel(path), mode, rdev));
}
static int disk_mkdir(const char* path, mode_t mode) {
  int code = rule_error("fail-mkdir", path);
  if (code) return -code;
  return ok_or_errno(mkdirat(backing, rel(path), mode));
}
static int disk_unlink(const char* path) {
  int code = rule_error("fail-unlink", path);
  if (code) return -code;
  return ok_or_errno(unlinkat(backing, rel(path), 0));
}
static int disk_rmdir(const char* path) {
  int code = rule_error("fail-rmdir", path);
  if (code) return -code;
  return ok_or_errno(unlinkat(backing, rel(path), AT_REMOVEDIR));
}
static int disk_symlink(const char* target, const char* path) {
  return ok_or_errno(symlinkat(target, backing, rel(path)));
}

// What another writer puts at a name: a file, or a folder with a file in it.
static void plant_at(const char* path, int as_folder) {
  if (as_folder) {
    if (mkdirat(backing, rel(path), 0755) != 0) return;
    char inner[PATH_MAX];
    snprintf(inner, sizeof inner, "%s/planted", rel(path));
    int fd = openat(backing, inner, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) close(fd);
    return;
  }
  int fd = openat(backing, rel(path), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return;
  if (write(fd, "planted", 7) != 7) {
  }
  close(fd);
}

static int disk_rename(const char* from, const char* to, unsigned int flags) {
  int code = rule_error("fail-rename", from);
  if (code) return -code;
  if (flags & RENAME_NOREPLACE && has_control("refuse-noreplace")) {
    if (unlinkat(control, "plant", 0) == 0) {
      struct stat st;
      if (fstatat(backing, rel(from), &st, AT_SYMLINK_NOFOLLOW) == 0) plant_at(to, S_ISDIR(st.st_mode));
    }
    return -EINVAL;
  }
  return ok_or_errno(renameat2(backing, rel(from), backing, rel(to), flags));
}

static int disk_link(const char* from, const char* to) {
  if (has_control("refuse-link")) return -EPERM;
  return ok_or_errno(linkat(backing, rel(from), backing, rel(to), 0));
}

static int disk_chmod(const char* path, mode_t mode, struct fuse_file_info* fi) {
  if (fi) return ok_or_errno(fchmod((int)fi->fh, mode));
  return ok_or_errno(fchmodat(backing, rel(path), mode, 0));
}

static int disk_chown(const char* path, uid_t uid, gid_t gid, struct fuse_file_info* fi) {
  if (fi) return ok_or_errno(fchown((int)fi->fh, uid, gid));
  return ok_or_errno(fchownat(backing, rel(path), uid, gid, AT_SYMLINK_NOFOLLOW));
}

static int disk_truncate(const char* path, off_t size, struct fuse_file_info* fi) {
  if (fi) return ok_or_errno(ftruncate((int)fi->fh, size));
  int fd = openat(backing, rel(path), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return -errno;
  int result = ok_or_errno(ftruncate(fd, size));
  close(fd);
  return result;
}

static int disk_utimens(const char* path, const struct timespec tv[2], struct fuse_file_info* fi) {
  if (fi) return ok_or_errno(futimens((int)fi->fh, tv));
  return ok_or_errno(utimensat(backing, rel(path), tv, AT_SYMLINK_NOFOLLOW));
}

static int disk_create(const char* path, mode_t mode, struct fuse_file_info* fi) {
  int fd = openat(backing, rel(path), (fi->flags | O_CLOEXEC | O_NOFOLLOW) & ~O_TMPFILE, mode);
  if (fd < 0) return -errno;
  fi->fh = (uint64_t)fd;
  return 0;
}

// While the rule names this path's own name, the call waits (the disk
// answers nothing else meanwhile).
static void hold_while(const char* rule, const char* path) {
  int fd = openat(control, rule, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  char text[512] = {0}, prefix[400];
  int named = read(fd, text, sizeof text - 1) > 0 && sscanf(text, "%399s", prefix) == 1;
  close(fd);
  if (!named || strncmp(base(path), prefix, strlen(prefix)) != 0) return;
  int mark = openat(control, "holding", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (mark >= 0) close(mark);
  while (has_control(rule)) usleep(10000);
}

static int disk_open(const char* path, struct fuse_file_info* fi) {
  hold_while("hold-open", path);
  int fd = openat(backing, rel(path), (fi->flags | O_CLOEXEC) & ~(O_CREAT | O_EXCL), 0);
  if (fd < 0) return -errno;
  fi->fh = (uint64_t)fd;
  return 0;
}

static int disk_read(const char* path, char* buf, size_t size, off_t offset, struct fuse_file_info* fi) {
  int code = rule_error("fail-read", path);
  if (code) return -code;
  ssize_t n = pread((int)fi->fh, buf, size, offset);
  return n < 0 ? -errno : (int)n;
}

static int disk_write(const char* path, const char* buf, size_t size, off_t offset, struct fuse_file_info* fi) {
  hold_while("hold-write", path);
  int code = rule_error("fail-write", path);
  if (code) return -code;
  ssize_t n = pwrite((int)fi->fh, buf, size, offset);
  return n < 0 ? -errno : (int)n;
}

static int disk_statfs(const char* path, struct statvfs* st) {
  (void)path;
  return ok_or_errno(fstatvfs(backing, st));
}

static int disk_release(const char* path, struct fuse_file_info* fi) {
  (void)path;
  close((int)fi->fh);
  return 0;
}

static int disk_fsync(const char* path, int datasync, struct fuse_file_info* fi) {
  int code = rule_error("fail-fsync", path ? path : "");
  if (code) return -code;
  return ok_or_errno(datasync ? fdatasync((int)fi->fh) : fsync((int)fi->fh));
}

static int disk_opendir(const char* path, struct fuse_file_info* fi) {
  (void)fi;
  struct stat st;
  if (fstatat(backing, rel(path), &st, AT_SYMLINK_NOFOLLOW) != 0) return -errno;
  return S_ISDIR(st.st_mode) ? 0 : -ENOTDIR;
}

static int disk_fsyncdir(const char* path, int datasync, struct fuse_file_info* fi) {
  (void)fi;
  int code = rule_error("fail-fsync", path ? path : "");
  if (code) return -code;
  int fd = openat(backing, rel(path), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -errno;
  int result = ok_or_errno(datasync ? fdatasync(fd) : fsync(fd));
  close(fd);
  return result;
}

static int disk_flock(const char* path, struct fuse_file_info* fi, int op) {
  (void)path;
  return ok_or_errno(flock((int)fi->fh, op));
}

static const struct fuse_operations kDisk = {
    .init = disk_init,
    .getattr = disk_getattr,
    .readlink = disk_readlink,
    .readdir = disk_readdir,
    .opendir = disk_opendir,
    .mknod = disk_mknod,
    .mkdir = disk_mkdir,
    .unlink = disk_unlink,
    .rmdir = disk_rmdir,
    .symlink = disk_symlink,
    .rename = disk_rename,
    .link = disk_link,
    .chmod = disk_chmod,
    .chown = disk_chown,
    .truncate = disk_truncate,
    .utimens = disk_utimens,
    .create = disk_create,
    .open = disk_open,
    .read = disk_read,
    .write = disk_write,
    .statfs = disk_statfs,
    .release = disk_release,
    .fsync = disk_fsync,
    .fsyncdir = disk_fsyncdir,
    .flock = disk_flock,
};

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: fuse-disk <backing> <mount> <control>\n");
    return 2;
  }
  backing = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  control = open(argv[3], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (backing < 0 || control < 0) {
    perror("fuse-disk");
    return 2;
  }
  umask(0);
  // one thread, in the foreground; the kernel checks no permissions of its own
  char* args[] = {argv[0], argv[2], "-f", "-s", "-o", "fsname=fuse-disk,subtype=fuse-disk", NULL};
  return fuse_main(6, args, &kDisk, NULL);
}
