// libFuzzer target: the librarian script scanner and parser over
// arbitrary bytes, with actions that only check their arguments.
#include "shelver-script.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
  // Sum of the lengths of the strings the parser hands over, kept across inputs. Taking strlen
  // reads each string up to its NUL, so a dangling or unterminated one is touched here.
  size_t seen;

  void names(list *l)
  {
    for (; l; l = l->next)
      seen += strlen(l->name);
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  FILE *in = fmemopen((void *)data, size, "r");
  FILE *out = fopen("/dev/null", "w");
  if (in == nullptr || out == nullptr)
  {
    // Either open can fail, so close whichever stream did open before giving up on this input.
    if (in)
      fclose(in);
    if (out)
      fclose(out);
    return 0;
  }
  script_actions a;
  a.open = [](char *name, int) { seen += strlen(name); };
  a.addlib = [](char *name, list *l) { seen += strlen(name); names(l); };
  a.addmod = names;
  a.clear = [] {};
  a.delete_ = names;
  a.save = [] {};
  a.replace = names;
  a.list_ = [] {};
  a.end = [] {};
  a.extract = names;
  // The output argument may be null and then adds nothing; name is read unconditionally.
  a.directory = [](char *name, list *l, char *output) {
    seen += strlen(name) + (output ? strlen(output) : 0);
    names(l);
  };
  a.verbose = [] {};
  a.prompt = [] {};
  run_script(in, out, a);
  fclose(in);
  fclose(out);
  return 0;
}
