/* refmigprobe: prints, for every file remapped by a reference-counting
   migration, the source path and the path of its transformed contents. */
#include "ToolStartC.h"
#include "clang-c/Index.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void print_usage(void) {
  fprintf(stderr,
          "usage: refmigprobe -mt-migrate-directory <path>\n"
          "       refmigprobe <remap-file-path1> <remap-file-path2> ...\n\n\n");
}

/* Takes over the remapping and disposes of it after printing, so callers must not use it again. A
   null one prints nothing and gives status 1, which both callers pass on. */
static int print_remap(CXRemapping remap) {
  unsigned i, N;
  if (!remap)
    return 1;

  N = clang_remap_getNumFiles(remap);
  for (i = 0; i != N; ++i) {
    CXString origFname, transFname;
    clang_remap_getFilenames(remap, i, &origFname, &transFname);

    /* Each file takes two lines, the original path first. The C strings belong to the CXString
       objects, so these are disposed of only after printing. */
    fprintf(stdout, "%s\n", clang_getCString(origFname));
    fprintf(stdout, "%s\n", clang_getCString(transFname));

    clang_disposeString(origFname);
    clang_disposeString(transFname);
  }

  clang_remap_dispose(remap);
  return 0;
}

static int print_remappings(const char *path) {
  return print_remap(clang_getRemappings(path));
}

static int print_remappings_filelist(const char **files, unsigned numFiles) {
  return print_remap(clang_getRemappingsFromFileList(files, numFiles));
}

static int refmigprobe_main(int argc, const char **argv) {
  clang_enableStackTraces();
  korvo_tools_start();

  /* The directory form needs exactly one path after the option; with another number of arguments
     all of them are taken as remap files. */
  if (argc == 3 && strncmp(argv[1], "-mt-migrate-directory", 21) == 0)
    return print_remappings(argv[2]);

  if (argc > 1)
    return print_remappings_filelist(argv + 1, argc - 1);

  print_usage();
  return 1;
}

/* Carries the arguments to the thread and the result back, since the callback gets one pointer and
   returns nothing. */
typedef struct thread_info {
  int argc;
  const char **argv;
  int result;
} thread_info;

static void thread_runner(void *client_data_v) {
  thread_info *client_data = client_data_v;
  client_data->result = refmigprobe_main(client_data->argc, client_data->argv);
}

int main(int argc, const char **argv) {
  thread_info client_data;

  if (getenv("LIBCLANG_LOGGING") == NULL)
    setenv("LIBCLANG_LOGGING", "1", 0);

  if (getenv("CINDEXTEST_NOTHREADS"))
    return refmigprobe_main(argc, argv);

  client_data.argc = argc;
  client_data.argv = argv;
  client_data.result = 0;
  /* The call returns only when the thread has ended, so the structure on this stack stays valid
     and its result is ready. A stack size of 0 asks for the default. */
  clang_executeOnThread(thread_runner, &client_data, 0);
  return client_data.result;
}
