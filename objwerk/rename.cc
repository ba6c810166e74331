// Replacing outputs: rename with permissions kept, copy fallback, times.
#include "rename.h"

#include "bucomm.h"
#include "output-file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <utime.h>

bool write_all(int fd, const char *buf, size_t n)
{
  size_t done = 0;
  while (done < n)
  {
    ssize_t w = write(fd, buf + done, n - done);
    if (w < 0 && errno == EINTR)
      continue;
    if (w <= 0)
    {
      if (w == 0)
        errno = ENOSPC;
      return false;
    }
    done += w;
  }
  return true;
}

int simple_copy(const char *from, const char *to)
{
  int in = open(from, O_RDONLY);
  if (in < 0)
    return -1;
  int out = open(to, O_WRONLY | O_CREAT | O_TRUNC, 0777);
  if (out < 0)
  {
    int e = errno;
    close(in);
    errno = e;
    return -1;
  }
  char buf[8192];
  int result = 0;
  for (;;)
  {
    ssize_t n = read(in, buf, sizeof buf);
    if (n == 0)
      break;
    if (n < 0)
    {
      result = -1;
      break;
    }
    // A short write is followed by one more, which tells the cause.
    if (!write_all(out, buf, n))
    {
      result = -1;
      break;
    }
  }
  int e = errno;
  close(in);
  if (close(out) != 0 && result == 0)
  {
    e = errno;
    result = -1;
  }
  errno = e;
  return result;
}

void set_times(const char *destination, const struct stat *st)
{
  struct utimbuf tb;
  tb.actime = st->st_atime;
  tb.modtime = st->st_mtime;
  if (utime(destination, &tb) != 0)
    non_fatal(_("%s: cannot set time: %s"), destination, strerror(errno));
}

static int replace_destination(const char *from, const char *to,
                               int preserve_dates);

// The source is finished with in every case: renamed, removed, or kept on
// purpose as the only good copy.
int smart_rename(const char *from, const char *to, int preserve_dates)
{
  int ret = replace_destination(from, to, preserve_dates);
  korvo_common::finish_unfinished_file(from);
  return ret;
}

static int replace_destination(const char *from, const char *to,
                               int preserve_dates)
{
  struct stat s;
  bool exists = lstat(to, &s) == 0;
  int ret;

  if (!exists || (S_ISREG(s.st_mode) && (s.st_mode & S_IWUSR) != 0
                  && s.st_nlink == 1))
  {
    ret = rename(from, to);
    if (ret == 0)
    {
      if (exists)
      {
        // The mode first; the set-id and sticky bits only once the owner
        // is right again.
        if (chmod(to, s.st_mode & 0777) == 0
            && chown(to, s.st_uid, s.st_gid) == 0)
          chmod(to, s.st_mode & 07777);
      }
    }
    else
    {
      non_fatal(_("unable to rename '%s'; reason: %s"), to, strerror(errno));
      unlink(from);
    }
    return ret;
  }

  // Links, special files, read-only or multiply linked files keep their
  // inode: the new contents are copied in.
  ret = simple_copy(from, to);
  if (ret != 0)
  {
    // The destination may be truncated already: the only good copy is the
    // temporary file, which stays.
    non_fatal(_("unable to copy file '%s'; reason: %s"), to, strerror(errno));
    non_fatal(_("the new contents are kept in '%s'"), from);
    return ret;
  }
  if (preserve_dates)
    set_times(to, &s);
  unlink(from);
  return 0;
}
