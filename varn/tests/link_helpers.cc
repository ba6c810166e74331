// Helpers of the linker tests.

#include <unistd.h>

#include "link_helpers.h"
#include "varn.h"
#include "errors.h"
#include "options.h"
#include "parameters.h"
#include "fileread.h"
#include "object.h"

namespace varn_test
{

void
Link_environment::SetUp()
{
  ::testing::FLAGS_gtest_death_test_style = "fast";
  varn::program_name = "varn";
  // The name is set first because Errors is built from it, and DIES_IN_LINK matches messages that
  // start with "varn: ".
  varn::set_parameters_errors(new varn::Errors(varn::program_name));
}

namespace
{

// Installed once per test program, as main installs the diagnostics.
::testing::Environment* const link_env =
  ::testing::AddGlobalTestEnvironment(new Link_environment);

} // End anonymous namespace.

void
install_options(std::vector<const char*> args)
{
  // Not freed here, because the global parameters are given a pointer to the options inside it.
  varn::Command_line* cmdline = new varn::Command_line();
  cmdline->process(static_cast<int>(args.size()), args.data());
  varn::set_parameters_options(&cmdline->options());
}

Object*
object_of(const std::string& path, bool* punconfigured)
{
  Test_task* task = new Test_task;
  varn::Input_file* input = new varn::Input_file(path.c_str());
  if (!input->file().open(task, path))
    return NULL;
  const unsigned char* p;
  int bytes;
  if (!varn::is_elf_object(input, 0, &p, &bytes))
    return NULL;
  return varn::make_elf_object(path, input, 0, p, bytes, punconfigured);
}

// A member header with NAME_FIELD and a decimal SIZE.
static std::string
archive_header(const std::string& name_field, size_t size)
{
  // The widths add up to 58, and the backquote and newline make 60; the last byte is for the
  // terminating NUL. A name over 16 characters would shift the later fields and cut off the end.
  char buf[61];
  snprintf(buf, sizeof buf, "%-16s%-12s%-6s%-6s%-8s%-10zu`\n",
	   name_field.c_str(), "0", "0", "0", "644", size);
  return std::string(buf, 60);
}

void
write_archive(const std::string& path,
	      const std::vector<Archive_member_spec>& members,
	      bool with_index, const std::string& extended_names, bool thin)
{
  std::string names;
  size_t nsyms = 0;
  for (const Archive_member_spec& m : members)
    for (const std::string& sym : m.symbols)
      {
	names += sym;
	names += '\0';
	++nsyms;
      }
  // A count word, one offset word per symbol and the NUL-terminated names: a single symbol "foo"
  // gives 4 + 4 + 4 = 12.
  size_t index_size = 4 + 4 * nsyms + names.size();
  size_t off = 8;
  if (with_index)
    off += 60 + index_size + (index_size & 1);
  if (!extended_names.empty())
    off += 60 + extended_names.size() + (extended_names.size() & 1);
  // The index precedes the members, so their header offsets are worked out before anything is
  // written. These sums must match the output steps below, including the pad byte after odd sizes.
  // With the 12-byte index alone, the first member is at 8 + 60 + 12 = 80.
  std::vector<size_t> offsets;
  for (const Archive_member_spec& m : members)
    {
      offsets.push_back(off);
      off += 60;
      if (!thin)
	off += m.data.size() + (m.data.size() & 1);
    }

  auto be32 = [](size_t v) {
    std::string w(4, '\0');
    for (int i = 0; i < 4; ++i)
      w[i] = static_cast<char>(v >> (8 * (3 - i)));
    return w;
  };
  std::string out = thin ? "!<thin>\n" : "!<arch>\n";
  if (with_index)
    {
      // A member's offset is repeated for each of its symbols, in the order the names were
      // gathered, so the nth offset belongs to the nth name.
      std::string index = be32(nsyms);
      for (size_t i = 0; i < members.size(); ++i)
	for (size_t j = 0; j < members[i].symbols.size(); ++j)
	  index += be32(offsets[i]);
      index += names;
      out += archive_header("/", index.size()) + index;
      if (index.size() & 1)
	out += '\n';
    }
  if (!extended_names.empty())
    {
      out += archive_header("//", extended_names.size()) + extended_names;
      if (extended_names.size() & 1)
	out += '\n';
    }
  for (const Archive_member_spec& m : members)
    {
      out += archive_header(m.name_field, m.data.size());
      if (!thin)
	{
	  out += m.data;
	  if (m.data.size() & 1)
	    out += '\n';
	}
    }
  FILE* f = fopen(path.c_str(), "wb");
  if (f == NULL)
    abort();
  fwrite(out.data(), 1, out.size(), f);
  fclose(f);
}

int
count_of(const std::string& text, const std::string& what)
{
  int n = 0;
  // Stepping by one counts overlapping matches: "aa" occurs twice in "aaa".
  for (std::string::size_type p = text.find(what); p != std::string::npos;
       p = text.find(what, p + 1))
    ++n;
  return n;
}

Stderr_capture::Stderr_capture()
{
  // Flushed first so that earlier buffered text does not land in the temporary file.
  fflush(stderr);
  this->file_ = tmpfile();
  this->saved_ = dup(2);
  dup2(fileno(this->file_), 2);
}

std::string
Stderr_capture::text()
{
  // Flushed while descriptor 2 still refers to the temporary file. Both descriptors are closed
  // below, so text() can be called only once per object.
  fflush(stderr);
  dup2(this->saved_, 2);
  close(this->saved_);
  std::string out;
  rewind(this->file_);
  int c;
  while ((c = fgetc(this->file_)) != EOF)
    out += static_cast<char>(c);
  fclose(this->file_);
  return out;
}

} // End namespace varn_test.
