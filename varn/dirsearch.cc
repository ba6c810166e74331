// dirsearch.cc -- the library search path, read once into caches.

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unordered_map>
#include <unordered_set>

#include "dirsearch.h"
#include "errors.h"
#include "parameters.h"
#include "workqueue.h"

namespace varn
{

namespace
{

// The names of one directory's entries.

class Dir_cache
{
 public:
  explicit Dir_cache(const char* dirname)
    : dirname_(dirname), files_()
  { }

  // Reads the directory; a directory that cannot be read stays empty.
  void
  read_files();

  bool
  find(const std::string& name) const
  { return this->files_.count(name) != 0; }

 private:
  // Borrowed from the string that Dir_caches::add is given, not copied, so that string has to stay
  // alive and unchanged while read_files uses the pointer.
  const char* dirname_;
  std::unordered_set<std::string> files_;
};

void
Dir_cache::read_files()
{
  DIR* d = opendir(this->dirname_);
  if (d == NULL)
    {
      // A directory that does not exist is silently empty.
      if (errno != ENOENT && errno != ENOTDIR)
	varn_error(_("%s: can not read directory: %s"), this->dirname_,
		   strerror(errno));
      return;
    }

  dirent* de;
  // Entries of every kind are kept, subdirectories and "." and ".." included, so a hit in find
  // means that the name exists, not that it is a regular file.
  while ((de = readdir(d)) != NULL)
    this->files_.insert(de->d_name);

  if (closedir(d) != 0)
    varn_warning("%s: closedir failed: %s", this->dirname_, strerror(errno));
}

// The caches of the link, one per entry of the search list (a directory
// listed twice is read twice).

class Dir_caches
{
 public:
  Dir_caches()
    : caches_()
  { }

  ~Dir_caches()
  {
    for (Cache_hash::iterator p = this->caches_.begin();
	 p != this->caches_.end();
	 ++p)
      delete p->second;
  }

  void
  add(const std::string* dirname);

  const Dir_cache*
  lookup(const std::string* dirname) const
  {
    Cache_hash::const_iterator p = this->caches_.find(dirname);
    return p == this->caches_.end() ? NULL : p->second;
  }

 private:
  // The key is the address of the name, not its text. A lookup has to pass the very string object
  // that was added; an equal string elsewhere finds nothing.
  typedef std::unordered_map<const std::string*, Dir_cache*> Cache_hash;

  Cache_hash caches_;
};

void
Dir_caches::add(const std::string* dirname)
{
  if (this->caches_.count(dirname) != 0)
    return;
  Dir_cache* cache = new Dir_cache(dirname->c_str());
  cache->read_files();
  std::pair<Cache_hash::iterator, bool> ins =
    this->caches_.insert(std::make_pair(dirname, cache));
  varn_assert(ins.second);
}

// Null until Dirsearch::initialize makes it, which asserts this and so can run once per process.
Dir_caches* caches;

// Reads one directory of the search list.

class Dir_cache_task : public Task
{
 public:
  Dir_cache_task(const std::string* dir, Task_token& token)
    : dir_(dir), token_(token)
  { }

  Task_token*
  is_runnable()
  { return NULL; }

  // The token carries one blocker for this task, added by Dirsearch::initialize before the task
  // was queued.
  void
  locks(Task_locker* tl)
  { tl->add(this, &this->token_); }

  void
  run(Workqueue*)
  { caches->add(this->dir_); }

  std::string
  get_name() const
  { return "Dir_cache_task " + *this->dir_; }

 private:
  const std::string* dir_;
  Task_token& token_;
};

// Follows symbolic links and accepts directories too. A failure of stat for whatever reason, a
// denied permission included, counts as absence.
bool
file_exists(const std::string& path)
{
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

} // End anonymous namespace.

void
Dirsearch::initialize(Workqueue* workqueue,
		      const General_options::Dir_list* directories)
{
  varn_assert(caches == NULL);
  caches = new Dir_caches;
  this->directories_ = directories;
  // All the blockers go in before the first task is queued. Added one by one in the loop, the
  // count could fall to zero while directories were still waiting to be queued.
  this->token_.add_blockers(directories->size());
  for (const Search_directory& dir : *directories)
    workqueue->queue(new Dir_cache_task(&dir.name(), this->token_));
}

std::string
Dirsearch::find(const std::vector<std::string>& names, bool* is_in_sysroot,
		int* pindex, std::string* found_name) const
{
  varn_assert(!this->token_.is_blocked());
  varn_assert(*pindex >= 0);

  for (unsigned int i = *pindex; i < this->directories_->size(); ++i)
    {
      const Search_directory* p = &this->directories_->at(i);
      const Dir_cache* pdc = caches->lookup(&p->name());
      varn_assert(pdc != NULL);
      // The directory order outranks the order of NAMES. With names {a, b}, b in the first
      // directory and a in the second, the result is b from the first. To search on past a hit, a
      // caller passes the returned index plus one; the -2 of a failed search trips the assertion
      // above if passed back.
      for (const std::string& name : names)
	{
	  if (pdc->find(name))
	    {
	      *is_in_sysroot = p->is_in_sysroot();
	      *pindex = i;
	      *found_name = name;
	      return p->name() + '/' + name;
	    }
	  if (is_debugging_enabled(DEBUG_FILES))
	    parameters->errors()->debug(_("Attempt to open %s/%s failed"),
					p->name().c_str(), name.c_str());
	}
    }

  *pindex = -2;
  return std::string();
}

// Asks the file system about each candidate and leaves the caches alone, so it works before
// initialize has run.
std::string
Dirsearch::find_file_in_dir_list(const std::string& name,
				 const General_options::Dir_list& directories,
				 const std::string& extra_search_path)
{
  std::string path = extra_search_path + "/" + name;
  if (file_exists(path))
    return path;
  for (const Search_directory& dir : directories)
    {
      path = dir.name() + "/" + name;
      if (file_exists(path))
	return path;
    }
  return name;
}

} // End namespace varn.
