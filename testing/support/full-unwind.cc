// Linked into the object-file utilities and their tests in a sanitizer
// build. The system object library has no frame pointers, so the fast
// unwinder stops inside it and leak reports lose the frames that
// suppressions match; these programs unwind fully instead.
extern "C" const char*
__asan_default_options()
{
  return "fast_unwind_on_malloc=0";
}
