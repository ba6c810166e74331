// odr.cc -- one-definition checks: differing definitions of a mangled
// name whose source lines have nothing in common.

#include "varn.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "dwarf_reader.h"
#include "object.h"
#include "options.h"
#include "parameters.h"
#include "symtab.h"
#include "target.h"

namespace varn
{

namespace
{

// Orders "file:line" strings by their part from the last '/' on, so that
// the same header reached through different directories counts as one.
struct Odr_violation_compare
{
  static const char*
  key(const std::string& s)
  {
    // The slash stays in the key: "/usr/include/x.h:12" and "../inc/x.h:12" both give "/x.h:12",
    // while a bare "x.h:12" is compared whole and differs from them. The result points into S and
    // lasts only as long as S does.
    size_t slash = s.rfind('/');
    return s.c_str() + (slash == std::string::npos ? 0 : slash);
  }

  bool
  operator()(const std::string& a, const std::string& b) const
  { return strcmp(key(a), key(b)) < 0; }
};

// An output iterator that only records whether anything arrived.
class Check_intersection
{
 public:
  Check_intersection()
    : had_intersection_(false)
  { }

  bool
  had_intersection() const
  { return this->had_intersection_; }

  Check_intersection&
  operator++()
  { return *this; }

  Check_intersection&
  operator*()
  { return *this; }

  // std::set_intersection stores a match as "*out = value", and since operator* returns the object
  // itself, the store lands here. The value is dropped; only the flag is kept.
  Check_intersection&
  operator=(const std::string&)
  {
    this->had_intersection_ = true;
    return *this;
  }

 private:
  bool had_intersection_;
};

} // End anonymous namespace.

// Returns the source lines for LOC, with the canonical line last, or nothing when no line is
// found. The object stays locked while its line information is read.
std::vector<std::string>
Symbol_table::linenos_from_loc(const Task* task, const Symbol_location& loc)
{
  std::vector<std::string> result;
  Object* object = loc.object;
  object->lock(task);

  // The back end may move the place to the function's code.
  Symbol_location code_loc = loc;
  parameters->target().function_location(&code_loc);
  std::string canonical = Dwarf_line_info::one_pc2src(code_loc.object,
						      code_loc.shndx,
						      code_loc.offset, 16,
						      &result);
  if (!canonical.empty())
    result.push_back(canonical);
  object->unlock(task);
  return result;
}

void
Symbol_table::detect_odr_violations(const Task* task,
				    const char* output_file_name) const
{
  for (const auto& candidate : this->candidate_odr_violations_)
    {
      const std::set<Symbol_location>& locations = candidate.second;
      std::set<Symbol_location>::const_iterator p = locations.begin();
      std::vector<std::string> first_lines;
      std::string first_object_name;
      for (; p != locations.end(); ++p)
	{
	  // The first location with line information becomes the reference. P stays on it, so the
	  // second loop starts just behind it.
	  first_lines = linenos_from_loc(task, *p);
	  if (!first_lines.empty())
	    {
	      first_object_name = p->object->name();
	      break;
	    }
	}
      // With no reference P is at the end, and the ++p below would step past it.
      if (first_lines.empty())
	continue;
      std::sort(first_lines.begin(), first_lines.end(),
		Odr_violation_compare());

      for (++p; p != locations.end(); ++p)
	{
	  std::vector<std::string> lines = linenos_from_loc(task, *p);
	  if (lines.empty())
	    continue;
	  std::sort(lines.begin(), lines.end(), Odr_violation_compare());
	  // Both lists must be sorted by this same ordering. The flag travels in the returned
	  // iterator, because the algorithm works on a copy of the one passed in.
	  Check_intersection check = std::set_intersection(
	      first_lines.begin(), first_lines.end(), lines.begin(),
	      lines.end(), Check_intersection(), Odr_violation_compare());
	  if (check.had_intersection())
	    continue;

	  const Symbol* sym = this->lookup(candidate.first.c_str());
	  std::string name = (sym != NULL
			      ? sym->demangled_name()
			      : candidate.first);
	  varn_warning(_("while linking %s: symbol '%s' defined in multiple "
			 "places (possible ODR violation):"),
		       output_file_name, name.c_str());
	  // Entry 0 is the lowest in sort order, not necessarily the canonical line.
	  fprintf(stderr, _("  %s from %s\n"), first_lines[0].c_str(),
		  first_object_name.c_str());
	  fprintf(stderr, _("  %s from %s\n"), lines[0].c_str(),
		  p->object->name().c_str());
	  // One warning per name is enough: later locations are not compared.
	  break;
	}
    }
  Dwarf_line_info::clear_pc2src_cache();
}

} // End namespace varn.
