// Input search, raw binary input, object creation and the reading of
// relocatable objects.

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "varn.h"
#include "binary.h"
#include "dirsearch.h"
#include "elf-builder.h"
#include "fileread.h"
#include "incremental.h"
#include "layout.h"
#include "korvo-run.h"
#include "link_helpers.h"
#include "options-neighbours.h"
#include "symtab.h"
#include "object.h"
#include "options.h"
#include "parameters.h"
#include "target.h"
#include "token.h"
#include "workqueue.h"

using namespace varn;
using namespace varn_test;

namespace
{

// The search path of the installed options, read.
Dirsearch*
read_search_path()
{
  Workqueue* workqueue = new Workqueue(parameters->options());
  Dirsearch* dirsearch = new Dirsearch;
  // The installed options must outlive the Dirsearch's use of this list, since it is passed by
  // address. So call this only inside a link that has options installed.
  dirsearch->initialize(workqueue, &parameters->options().library_path());
  // Reading the directories is work queued by initialize, so the queue has to run to its end here.
  // Without this call the returned Dirsearch would be asked for files before its directories had
  // been read.
  workqueue->process(0);
  return dirsearch;
}

// Opens the input NAME of TYPE along the search path from *PINDEX; the
// path opened, or "" on failure.
std::string
open_input(const Dirsearch& dirsearch, const char* name, Input_file_type type,
	   int* pindex, const char* extra = "")
{
  // The task stands for the holder of the file lock. A successful open leaves the file locked by
  // this task, so the same pointer is needed for the unlock below.
  Test_task* task = new Test_task;
  Input_file_argument* arg =
    new Input_file_argument(name, type, extra, false, parameters->options());
  Input_file* input = new Input_file(arg);
  if (!input->open(dirsearch, task, pindex))
    return "";
  // Only the success path has a lock to give back; a failed open has already returned "". PINDEX
  // has been updated by then in either case, so the callers can check both the path and the index.
  input->file().unlock(task);
  return input->filename();
}

// Creates the directory NAME inside DIR and puts a one-byte file in it for each entry of FILES.
// The search goes by file names, so the contents need not be real archives or objects. The path
// returned is what the tests pass to -L.
std::string
make_dir(const korvo::testing::TempDir& dir, const std::string& name,
	 const std::vector<std::string>& files)
{
  std::string path = dir.file(name);
  mkdir(path.c_str(), 0755);
  for (const std::string& f : files)
    korvo::testing::write_file(path + "/" + f, "x");
  return path;
}

// Each lookup starts at the directory numbered *PINDEX and stores the number of the directory
// where the file was found, or -2 when the search fails. From 0, "m" stops at libm.a in directory
// 0 although directory 1 has a libm.so; from 1 it finds that libm.so. That is why index is reset
// before each call.
TEST(InputSearch, LibrariesAlongTheSearchPath)
{
  korvo::testing::TempDir dir("search");
  std::string a = make_dir(dir, "a", {"libm.a", "libz.so"});
  std::string b = make_dir(dir, "b", {"libm.so", "libz.a", "libm.so.6"});
  // The option list has parentheses of its own because braces do not protect commas from the
  // preprocessor. Dropping them would split the list into several macro arguments.
  IN_LINK(({"-L", a.c_str(), "-L", b.c_str(), "x.o"}), {
      Dirsearch* ds = read_search_path();
      int index = 0;
      // All names in one directory before the next.
      EXPECT_EQ(a + "/libm.a", open_input(*ds, "m", INPUT_FILE_TYPE_LIBRARY,
					  &index));
      EXPECT_EQ(0, index);
      // A rejected file resumes the search after its directory.
      index = 1;
      EXPECT_EQ(b + "/libm.so", open_input(*ds, "m", INPUT_FILE_TYPE_LIBRARY,
					   &index));
      EXPECT_EQ(1, index);
      index = 0;
      EXPECT_EQ(a + "/libz.so", open_input(*ds, "z", INPUT_FILE_TYPE_LIBRARY,
					   &index));
      index = 0;
      EXPECT_EQ(b + "/libm.so.6",
		open_input(*ds, "libm.so.6", INPUT_FILE_TYPE_SEARCHED_FILE,
			   &index));
      Stderr_capture capture;
      index = 0;
      EXPECT_EQ("", open_input(*ds, "foo", INPUT_FILE_TYPE_LIBRARY, &index));
      EXPECT_EQ(-2, index);
      index = 0;
      EXPECT_EQ("", open_input(*ds, "foo.a", INPUT_FILE_TYPE_SEARCHED_FILE,
			       &index));
      index = 0;
      EXPECT_EQ("", open_input(*ds, "/none/x.o", INPUT_FILE_TYPE_FILE,
			       &index));
      EXPECT_EQ("varn: error: cannot find -lfoo\n"
		"varn: error: cannot find foo.a\n"
		"varn: error: cannot open /none/x.o: No such file or "
		"directory\n",
		capture.text());
    });
  // Static links and -Bstatic look for archives only.
  for (const char* option : {"-static", "-Bstatic"})
    IN_LINK(({"-L", a.c_str(), "-L", b.c_str(), option, "x.o"}), {
	Dirsearch* ds = read_search_path();
	int index = 0;
	EXPECT_EQ(b + "/libz.a", open_input(*ds, "z", INPUT_FILE_TYPE_LIBRARY,
					    &index));
      });
}

TEST(InputSearch, ExtraDirectoryAndUnreadableDirectories)
{
  korvo::testing::TempDir dir("search");
  std::string a = make_dir(dir, "a", {"s.o", "t.o"});
  std::string x = make_dir(dir, "x", {"s.o"});
  // A symbolic link to itself cannot be read as a directory.
  std::string loop = dir.file("loop");
  // Opening the link fails with ELOOP, which gives the "Too many levels of symbolic links" text
  // the test expects. The message without the path is 73 characters long, so a total of 2 *
  // (loop.size() + 73) proves that exactly two messages were printed and that the missing
  // directory added none.
  ASSERT_EQ(0, symlink(loop.c_str(), loop.c_str()));
  std::string none = dir.file("none");
  IN_LINK(({"-L", loop.c_str(), "-L", none.c_str(), "-L", a.c_str(),
	    "-L", loop.c_str(), "x.o"}), {
      Stderr_capture capture;
      Dirsearch* ds = read_search_path();
      std::string out = capture.text();
      // Once per mention; a missing directory says nothing.
      EXPECT_EQ(2, count_of(out, "varn: error: " + loop + ": can not read "
			    "directory: Too many levels of symbolic links\n"));
      EXPECT_EQ(out.size(), 2 * (loop.size() + 73));
      int index = 0;
      EXPECT_EQ(x + "/s.o", open_input(*ds, "s.o", INPUT_FILE_TYPE_FILE,
				       &index, x.c_str()));
      EXPECT_EQ(0, index);
      index = 0;
      EXPECT_EQ(a + "/t.o", open_input(*ds, "t.o", INPUT_FILE_TYPE_FILE,
				       &index, x.c_str()));
      EXPECT_EQ(3, index);
    });
}

// ---- Raw binary input.

TEST(BinaryInput, FiveBytesBecomeARelocatableObject)
{
  // The expected image is a 64-byte ELF header, five 64-byte section headers up to offset 384, the
  // data padded to 8 bytes, four 24-byte symbols from 392 to 488, and then the two string tables.
  // The fixed offsets in the checks below all come from this arrangement.
  korvo::testing::TempDir dir("binary");
  std::string path = dir.write("d-1.bin", "hello");
  // The symbols are named after the path as opened.
  std::string mangled;
  // Each character that is not a letter or digit becomes an underscore, so "d-1.bin" ends as
  // "d_1_bin". The cast matters because isalnum is undefined for negative values, which a plain
  // char can hold.
  for (char c : path)
    mangled += isalnum(static_cast<unsigned char>(c)) ? c : '_';
  IN_LINK(({"x.o"}), {
      Test_task task;
      for (bool big_endian : {false, true})
	{
	  Binary_to_elf b(elfcpp::EM_X86_64, 64, big_endian, path);
	  ASSERT_TRUE(b.convert(&task));
	  // A copy of the whole image, used at the end to check that the total size is the sum of its
	  // parts.
	  std::string image(reinterpret_cast<const char*>(b.converted_data()),
			    b.converted_size());
	  // The input is opened over the converter's memory instead of a file on disk. It is declared
	  // after the converter, so it is destroyed first and its bytes stay valid for as long as it
	  // exists.
	  Input_file input("image");
	  ASSERT_TRUE(input.file().open(&task, path, b.converted_data(),
					b.converted_size()));
	  const unsigned char* p = b.converted_data();
	  EXPECT_EQ(big_endian ? 2 : 1, p[elfcpp::EI_DATA]);
	  // Five bytes of data are followed by three zero bytes, which bring the symbol table to an
	  // 8-byte boundary: 384 + 8 = 392.
	  EXPECT_EQ(0, memcmp(p + 384, "hello\0\0\0", 8));
	  // The big-endian image is checked through its raw headers alone. The object reader is used
	  // only for the little-endian image.
	  if (big_endian)
	    {
	      elfcpp::Ehdr<64, true> ehdr(p);
	      EXPECT_EQ(elfcpp::EM_X86_64, ehdr.get_e_machine());
	      EXPECT_EQ(64u, ehdr.get_e_shoff());
	      EXPECT_EQ(5u, ehdr.get_e_shnum());
	      // Skips the file header and the null section header, so this is section 1, the data.
	      elfcpp::Shdr<64, true> data(p + 64 + 64);
	      EXPECT_EQ(384u, data.get_sh_offset());
	      EXPECT_EQ(5u, data.get_sh_size());
	      elfcpp::Shdr<64, true> symtab(p + 64 + 2 * 64);
	      EXPECT_EQ(392u, symtab.get_sh_offset());
	      // Symbol 2 marks the end of the data. Its value is an offset in section 1, hence 5 for
	      // "hello".
	      elfcpp::Sym<64, true> end(p + 392 + 2 * 24);
	      EXPECT_EQ(5u, end.get_st_value());
	      EXPECT_EQ(1u, end.get_st_shndx());
	      // Symbol 3 holds the size as an absolute value, so it belongs to no section and would
	      // not move with the data.
	      elfcpp::Sym<64, true> size(p + 392 + 3 * 24);
	      EXPECT_EQ(elfcpp::SHN_ABS, size.get_st_shndx());
	      EXPECT_EQ(elfcpp::STB_GLOBAL, size.get_st_bind());
	      // The continue below skips the unlock at the end of the loop body, so this branch has to
	      // release the lock itself.
	      input.file().unlock(&task);
	      continue;
	    }
	  // The little-endian image read back as an object.
	  Object* obj = make_elf_object(path, &input, 0, p, 64, NULL);
	  ASSERT_NE(nullptr, obj);
	  EXPECT_EQ(5u, obj->shnum());
	  EXPECT_EQ(".data", obj->section_name(1));
	  EXPECT_EQ(5u, obj->section_size(1));
	  EXPECT_EQ(elfcpp::SHF_ALLOC | elfcpp::SHF_WRITE,
		    obj->section_flags(1));
	  {
	    // The inner block destroys the symbol data before the file is unlocked at the end of the
	    // loop body.
	    Read_symbols_data sd;
	    obj->read_symbols(&sd);
	    ASSERT_NE(nullptr, sd.symbol_names);
	    std::string names(reinterpret_cast<const char*>(
		  	      sd.symbol_names->data()),
		  	    sd.symbol_names_size);
	    // Lengths are given explicitly because a string built from a plain literal would stop at
	    // the first NUL. Each 9-byte piece is the NUL that ends the previous name, or the empty
	    // name at the start, followed by the 8 characters of the prefix.
	    EXPECT_EQ(std::string("\0_binary_", 9) + mangled + "_start"
		      + std::string("\0_binary_", 9) + mangled + "_end"
		      + std::string("\0_binary_", 9) + mangled + "_size"
		      + std::string("\0", 1),
		      names);
	    // The table has four entries, but the size covers three: the null symbol is local and is
	    // not among the symbols read here.
	    EXPECT_EQ(3 * 24u, sd.symbols_size);
	    // The 33 bytes are the leading NUL and four names with their terminators: 1 + 6 + 8 + 8 +
	    // 10.
	    EXPECT_EQ(std::string("\0.data\0.symtab\0.strtab\0.shstrtab\0", 33),
		      std::string(reinterpret_cast<const char*>(
		  		  sd.section_names->data()),
		  		sd.section_names_size));
	    // 480 is the headers (384) plus four symbols (96), 8 is the padded data, and the two
	    // string tables make up the rest. Any stray padding between the parts would show up here.
	    EXPECT_EQ(image.size(), 480u + 8 + names.size() + 33);
	  }
	  input.file().unlock(&task);
	}
    });
}

// Here the conversion is started by Input_file::open because of "-b binary", not by calling the
// converter directly. An empty file is the edge case: its data section has size 0 and needs no
// padding, so the symbol table starts at 64 + 5 * 64 = 384, not at 392 as it does for five bytes.
TEST(BinaryInput, OpenedThroughTheFormatOption)
{
  korvo::testing::TempDir dir("binary");
  std::string path = dir.write("empty", "");
  IN_LINK(({"-b", "binary", "x.o"}), {
      Test_task task;
      Dirsearch ds;
      Input_file_argument arg(path.c_str(), INPUT_FILE_TYPE_FILE, "", false,
			      parameters->options());
      Input_file input(&arg);
      int index = 0;
      ASSERT_TRUE(input.open(ds, &task, &index));
      EXPECT_EQ(Input_file::FORMAT_BINARY, input.format());
      // The default target is 64-bit little-endian: the symbol table
      // follows the section headers.
      const unsigned char* p = input.file().get_view(0, 0, 64 + 5 * 64,
						     false, false);
      elfcpp::Shdr<64, false> data(p + 64 + 64);
      EXPECT_EQ(0u, data.get_sh_size());
      elfcpp::Shdr<64, false> symtab(p + 64 + 2 * 64);
      EXPECT_EQ(384u, symtab.get_sh_offset());
      input.file().unlock(&task);
    });
}

// ---- Object creation.

std::string
host_object(const korvo::testing::TempDir& dir, const std::string& name,
	    const std::string& source, const std::vector<std::string>& flags)
{
  std::string c = dir.write(name + ".c", source);
  std::string o = dir.file(name + ".o");
  std::vector<std::string> args = {"-c", c, "-o", o};
  // The caller's flags come last, so they can override what stands before them.
  args.insert(args.end(), flags.begin(), flags.end());
  korvo::testing::run_result_t r =
    korvo::testing::run_program("/usr/bin/gcc", args);
  // A failed compilation is recorded but does not stop the test, and the path is returned
  // regardless. The caller then fails again when it tries to read the object, so the compiler's
  // message is the one to look at first.
  EXPECT_EQ(0, r.status) << r.err;
  return o;
}

// The first object read chooses the target, and later ones have to match it. So the host object is
// read first in the second link, and the ARM object is then refused as incompatible. With a flag
// pointer the caller learns of the mismatch through the flag; without one it is reported as an
// error.
TEST(ObjectCreation, MachineAndTargetChecks)
{
  korvo::testing::TempDir dir("objects");
  std::string host = host_object(dir, "host", "int x = 1;\n", {});
  std::string riscv = dir.file("riscv.o");
  korvo_test::write_elf_object(riscv, "class 64\nmachine 243\n"
			       "section .text progbits flags=ax\n");
  std::string arm = dir.file("arm.o");
  korvo_test::write_elf_object(arm, "class 32\nmachine 40\n"
			       "section .text progbits flags=ax\n");
  // The literal is split because E is a hexadecimal digit and would otherwise be taken into the
  // escape. Three bytes cannot hold the four-byte ELF magic, so the file is not recognised as ELF
  // and no message about it is expected.
  std::string tiny = dir.write("tiny", "\x7f" "EL");
  // A valid start for a 64-bit little-endian file, but only 7 + 13 = 20 bytes long where the
  // header alone needs 64. It is recognised as ELF and then refused with "ELF file too short".
  std::string short64 = dir.write("short", std::string("\x7f" "ELF\2\1\1", 7)
				  + std::string(13, '\0'));
  // An unknown machine number is fatal when no target has been chosen yet, so the call runs in a
  // child process. The exit(0) is reached only if object_of returns, and then the expected status
  // 1 does not match.
  EXPECT_EXIT({
      install_options({"x.o"});
      object_of(riscv);
      exit(0);
    }, ::testing::ExitedWithCode(1),
    "^varn: fatal error: .*/riscv.o: unsupported ELF machine number 243\n$");
  IN_LINK(({"x.o"}), {
      Object* first = object_of(host);
      ASSERT_NE(nullptr, first);
      EXPECT_EQ(elfcpp::EM_X86_64, parameters->target().machine_code());
      bool unconfigured = false;
      EXPECT_EQ(nullptr, object_of(arm, &unconfigured));
      EXPECT_TRUE(unconfigured);
      Stderr_capture capture;
      EXPECT_EQ(nullptr, object_of(arm));
      EXPECT_EQ(nullptr, object_of(tiny));
      EXPECT_EQ(nullptr, object_of(short64));
      EXPECT_EQ("varn: error: " + arm + ": incompatible target\n"
		"varn: error: " + short64 + ": ELF file too short\n",
		capture.text());
    });
}

// ---- Relocatable objects.

typedef Sized_relobj<64, false> Relobj64;
typedef Sized_relobj_file<64, false> Relobj_file64;

// Gives the file-backed form of an object. The casts are unchecked: OBJ must be a non-null, 64-bit
// little-endian relocatable object.
Relobj_file64*
relobj64(Object* obj)
{
  return static_cast<Relobj64*>(obj)->sized_relobj();
}

// Returns a copy of the first section called NAME, inflated if DECOMPRESS is set. The search
// starts at 1 because section 0 is the null section.
std::string
contents_of(Object* obj, const std::string& name, bool decompress)
{
  for (unsigned int i = 1; i < obj->shnum(); ++i)
    if (obj->section_name(i) == name)
      {
	section_size_type len;
	bool is_new = false;
	// Only the decompressing call can hand out a fresh buffer, and it says so through is_new. In
	// the other case the pointer must not be deleted here.
	const unsigned char* p =
	  (decompress
	   ? obj->decompressed_section_contents(i, &len, &is_new)
	   : obj->section_contents(i, &len, false));
	// The copy has to be made before the buffer is deleted below.
	std::string out(reinterpret_cast<const char*>(p), len);
	if (is_new)
	  delete[] p;
	return out;
      }
  // A visible marker, so that a missing section is not mistaken for an empty one in a comparison.
  return "(none)";
}

// Returns 0 when no section has the name. That cannot be confused with a match, since index 0 is
// the null section and is never examined.
unsigned int
index_of(Object* obj, const std::string& name)
{
  for (unsigned int i = 1; i < obj->shnum(); ++i)
    if (obj->section_name(i) == name)
      return i;
  return 0;
}

// The same source is built three ways: plain, in the GNU style with renamed .zdebug sections, and
// in the standard style that keeps the name and sets SHF_COMPRESSED. All must give the same bytes
// after inflation. The flags read from the object no longer show SHF_COMPRESSED, so later code
// sees an ordinary section.
TEST(RelocatableObjects, CompressedDebugSectionsInflateOnDemand)
{
  korvo::testing::TempDir dir("objects");
  // The source defines two global symbols, g and f, and one static. This is why the last check
  // expects the symbol count to be the local count plus 2. A change to the source has to be
  // carried over to that check.
  const char* src = "int g = 3;\nstatic int s;\n"
    "int f(int x) { return x + g + s; }\n";
  std::string plain = host_object(dir, "plain", src, {"-g", "-gdwarf-4"});
  std::string gnu = host_object(dir, "gnu", src,
				{"-g", "-gdwarf-4", "-gz=zlib-gnu"});
  std::string std_form = host_object(dir, "std", src,
				     {"-g", "-gdwarf-4", "-gz"});
  // Symbols are read before any section is asked about. For add_symbols the test sizes
  // output_sections by hand, one null entry per section, as no layout is done here. After that
  // call psd.symbols is null: the symbol data has been used up and must not be read again.
  IN_LINK(({"x.o"}), {
      Object* p = object_of(plain);
      Object* z = object_of(gnu);
      Object* c = object_of(std_form);
      ASSERT_TRUE(p != NULL && z != NULL && c != NULL);
      Read_symbols_data psd, zsd, csd;
      p->read_symbols(&psd);
      z->read_symbols(&zsd);
      c->read_symbols(&csd);

      std::string abbrev = contents_of(p, ".debug_abbrev", false);
      ASSERT_GT(abbrev.size(), 10u);
      section_size_type size = 0;
      unsigned int zi = index_of(z, ".zdebug_abbrev");
      ASSERT_NE(0u, zi);
      EXPECT_TRUE(z->section_is_compressed(zi, &size));
      EXPECT_EQ(abbrev.size(), size);
      EXPECT_EQ(abbrev, contents_of(z, ".zdebug_abbrev", true));
      EXPECT_NE(abbrev, contents_of(z, ".zdebug_abbrev", false));

      unsigned int ci = index_of(c, ".debug_abbrev");
      EXPECT_TRUE(c->section_is_compressed(ci, &size));
      EXPECT_EQ(abbrev.size(), size);
      EXPECT_EQ(0u, c->section_flags(ci) & elfcpp::SHF_COMPRESSED);
      EXPECT_EQ(abbrev, contents_of(c, ".debug_abbrev", true));
      EXPECT_EQ(contents_of(p, ".debug_info", false),
		contents_of(c, ".debug_info", true));
      // Uncompressed sections come back as they are.
      EXPECT_FALSE(p->section_is_compressed(index_of(p, ".debug_abbrev"),
					    &size));
      EXPECT_EQ(abbrev, contents_of(p, ".debug_abbrev", true));

      // Only the global symbols are read without an exception-frame
      // section... gcc writes one, so the whole table is read.
      EXPECT_NE(nullptr, psd.symbols);
      EXPECT_EQ(psd.external_symbols_offset,
		relobj64(p)->local_symbol_count() * 24);
      Version_script_info no_script;
      Symbol_table symtab(16, no_script);
      relobj64(p)->output_sections().assign(p->shnum(), nullptr);
      p->add_symbols(&symtab, &psd, NULL);
      EXPECT_EQ(nullptr, psd.symbols);
      EXPECT_EQ(relobj64(p)->local_symbol_count() + 2,
		relobj64(p)->symbol_count());
    });
}

// Sections 1 to 5 follow the order of the description, and the checks refer to them by number. A
// header of exactly 12 bytes still counts as compressed (section 3), while 11 bytes do not
// (section 4). The size starts at 7 so that the 0 expected for section 1 proves it was written.
TEST(RelocatableObjects, BrokenCompressedSections)
{
  korvo::testing::TempDir dir("objects");
  std::string obj = dir.file("bad.o");
  korvo_test::write_elf_object(obj,
    "class 32\ndata msb\nmachine 0xbeeb\n"
    // Claims 2^40 bytes from a 4-byte stream.
    "section .zdebug_big progbits hex=5a4c49420000010000000000deadbeef\n"
    // 100 bytes from a stream that is not zlib.
    "section .zdebug_bad progbits hex=5a4c4942000000000000006401020304\n"
    // Too short to be compressed.
    "section .zdebug_tiny progbits hex=5a4c49420000000000000001\n"
    "section .zdebug_x progbits hex=5a4c494200000000000000\n"
    // SHF_COMPRESSED with an unknown compression type.
    "section .debug_odd progbits flags=C hex=000000070000000400000001\n");
  // The first two messages arise before any contents are asked for; the third comes only when
  // .zdebug_bad is inflated. A stream that fails to inflate still yields a buffer of the claimed
  // size, 100 zero bytes, so a caller can go on after the error.
  IN_LINK(({"x.o"}), {
      Stderr_capture capture;
      Object* o = object_of(obj);
      ASSERT_NE(nullptr, o);
      Read_symbols_data sd;
      o->read_symbols(&sd);
      section_size_type size = 7;
      EXPECT_TRUE(o->section_is_compressed(1, &size));
      EXPECT_EQ(0u, size);
      EXPECT_TRUE(o->section_is_compressed(2, &size));
      EXPECT_EQ(100u, size);
      EXPECT_TRUE(o->section_is_compressed(3, &size));
      EXPECT_FALSE(o->section_is_compressed(4, &size));
      EXPECT_FALSE(o->section_is_compressed(5, &size));
      EXPECT_EQ(std::string(100, '\0'), contents_of(o, ".zdebug_bad", true));
      EXPECT_EQ("varn: error: " + obj + ": could not decompress section "
		".zdebug_big\n"
		"varn: error: " + obj + ": section .debug_odd is compressed "
		"with unsupported type 7\n"
		"varn: error: " + obj + ": could not decompress section "
		".zdebug_bad\n",
		capture.text());
    });
}

// A symbol whose section index is SHN_XINDEX finds the real index in a separate table. When that
// index is out of range, or the table has no entry for the symbol, an error is reported and the
// result is 0, marked as ordinary. SHN_ABS is not looked up: it comes back unchanged and is marked
// as not ordinary.
TEST(RelocatableObjects, SymbolTableChecks)
{
  korvo::testing::TempDir dir("objects");
  std::string xobj = dir.file("x.o");
  korvo_test::write_elf_object(xobj,
    "class 64\ndata msb\nmachine 21\n"
    "section .text progbits flags=ax hex=00\n"
    "symbol a section=0xffff\n"
    "symbol b section=0xffff\n"
    // Symbol 1 names section 5, below SHN_LORESERVE; symbol 2 has no
    // entry.
    "section .symtab_shndx symtab_shndx link=.symtab entsize=4 "
    "hex=0000000000000005\n");
  // The second link rewrites this object before reading it: the header of section 2, the symbol
  // table, lies 2 * 40 bytes into the section headers, and its sh_info becomes 9. The table has
  // only two entries, the null symbol and g, so the count is refused and sd.symbols stays null.
  std::string lobj = dir.file("l.o");
  korvo_test::write_elf_object(lobj,
    "class 32\nmachine 3\nsection .text progbits flags=ax\n"
    "symbol g section=.text\n");
  IN_LINK(({"x.o"}), {
      Stderr_capture capture;
      Object* o = object_of(xobj);
      ASSERT_NE(nullptr, o);
      Read_symbols_data sd;
      o->read_symbols(&sd);
      bool ordinary = false;
      EXPECT_EQ(0u, o->adjust_sym_shndx(1, elfcpp::SHN_XINDEX, &ordinary));
      EXPECT_TRUE(ordinary);
      EXPECT_EQ(0u, o->adjust_sym_shndx(2, elfcpp::SHN_XINDEX, &ordinary));
      EXPECT_EQ(elfcpp::SHN_ABS,
		o->adjust_sym_shndx(1, elfcpp::SHN_ABS, &ordinary));
      EXPECT_FALSE(ordinary);
      EXPECT_EQ("varn: error: " + xobj + ": extended index for symbol 1 out "
		"of range: 5\n"
		"varn: error: " + xobj + ": symbol 2 out of range for "
		"SHT_SYMTAB_SHNDX section\n",
		capture.text());
    });
  // A local count beyond the table: no symbols, and no read past it.
  IN_LINK(({"x.o"}), {
      std::string data = korvo::testing::read_file(lobj);
      std::vector<unsigned char> bytes(data.begin(), data.end());
      elfcpp::Ehdr<32, false> ehdr(bytes.data());
      unsigned int symtab = 2;
      elfcpp::Shdr_write<32, false>(bytes.data() + ehdr.get_e_shoff()
				    + symtab * 40).put_sh_info(9);
      korvo::testing::write_file(lobj, std::string(bytes.begin(),
						   bytes.end()));
      Stderr_capture capture;
      Object* o = object_of(lobj);
      ASSERT_NE(nullptr, o);
      Read_symbols_data sd;
      o->read_symbols(&sd);
      EXPECT_EQ(nullptr, sd.symbols);
      EXPECT_EQ("varn: error: " + lobj + ": symbol table has 9 local "
		"symbols, more than its 2 entries\n",
		capture.text());
    });
}

// Offsets of a 32-bit object go in and out as 64-bit values. The "no fixed offset" mark of all
// ones must therefore come back as 64 one bits and not as 0xffffffff, or callers comparing it with
// -1ULL would take it for an address. The offset table is sized by hand because no layout is done.
TEST(RelocatableObjects, SectionOffsetsOfA32BitObject)
{
  korvo::testing::TempDir dir("objects");
  std::string obj = dir.file("o.o");
  korvo_test::write_elf_object(obj, "class 32\nmachine 3\n"
			       "section .text progbits flags=ax\n");
  IN_LINK(({"x.o"}), {
      Relobj* r = static_cast<Relobj*>(object_of(obj));
      Sized_relobj<32, false>* s = static_cast<Sized_relobj<32, false>*>(r);
      s->section_offsets().resize(r->shnum());
      // No fixed offset reads as all ones in 64 bits.
      r->set_section_offset(1, -1ULL);
      EXPECT_TRUE(r->is_output_section_offset_invalid(1));
      EXPECT_EQ(-1ULL, r->output_section_offset(1));
      r->set_section_offset(1, 0x10);
      EXPECT_EQ(0x10u, r->output_section_offset(1));
      EXPECT_EQ(32, r->elfsize());
      EXPECT_FALSE(r->is_big_endian());
    });
  // 1 << 33 does not fit in 32 bits. The link has to stop here, as a cut-off value would become
  // offset 0.
  DIES_IN_LINK(({"x.o"}), {
      Relobj* r = static_cast<Relobj*>(object_of(obj));
      static_cast<Sized_relobj<32, false>*>(r)->section_offsets().resize(2);
      r->set_section_offset(1, 1ULL << 33);
    });
}

// The relocations of each global symbol get a contiguous range of slots. With 5 slots already
// taken, two counts for symbol 0 and one for symbol 1 give the bases 5 and 5 + 2 = 7, and the
// total becomes 8. The counters must be allocated before counting, and finalizing sets them back
// to 0 here, so they can serve again while slots are filled.
TEST(RelocatableObjects, IncrementalRelocationBases)
{
  korvo::testing::TempDir dir("objects");
  std::string obj = dir.file("g.o");
  korvo_test::write_elf_object(obj, "class 64\n"
			       "section .text progbits flags=ax\n"
			       "symbol f section=.text\n"
			       "symbol g section=.text\n");
  IN_LINK(({"--incremental", "-o", "out", "x.o"}), {
      Relobj* r = static_cast<Relobj*>(object_of(obj));
      Read_symbols_data sd;
      r->read_symbols(&sd);
      Version_script_info no_script;
      Symbol_table symtab(16, no_script);
      r->output_sections().assign(r->shnum(), nullptr);
      r->add_symbols(&symtab, &sd, NULL);
      r->allocate_incremental_reloc_counts();
      r->count_incremental_reloc(0);
      r->count_incremental_reloc(0);
      r->count_incremental_reloc(1);
      Layout layout(1, NULL);
      ASSERT_NE(nullptr, layout.incremental_inputs());
      layout.incremental_inputs()->set_reloc_count(5);
      r->finalize_incremental_relocs(&layout, true);
      EXPECT_EQ(5u, r->get_incremental_reloc_base(0));
      EXPECT_EQ(7u, r->get_incremental_reloc_base(1));
      EXPECT_EQ(0u, r->get_incremental_reloc_count(0));
      EXPECT_EQ(8u, layout.incremental_inputs()->get_reloc_count());
      r->add_dyn_reloc(12);
      r->add_dyn_reloc(13);
      EXPECT_EQ(12u, r->first_dyn_reloc());
      EXPECT_EQ(2u, r->dyn_reloc_count());
    });
}

// ---- Local GOT and PLT offsets.

class Recorder : public Got_offset_list::Visitor
{
 public:
  // Keeps the calls in the order they arrive, so the tests can check the order of a visit as well
  // as its contents.
  void
  visit(unsigned int type, unsigned int offset)
  { this->seen.push_back(std::make_pair(type, offset)); }

  std::vector<std::pair<unsigned int, unsigned int> > seen;
};

// The first type set stays at the head, and each new type goes in directly behind it. Setting 1, 2
// and 3 therefore gives the order 1, 3, 2. Setting type 1 again replaces its offset, 8 by 32, and
// adds no entry.
TEST(LocalGotOffsets, ListsAndTables)
{
  Got_offset_list list;
  Recorder none;
  list.for_all_got_offsets(&none);
  EXPECT_TRUE(none.seen.empty());
  list.set_offset(1, 8);
  list.set_offset(2, 16);
  list.set_offset(3, 24);
  list.set_offset(1, 32);
  Recorder r;
  list.for_all_got_offsets(&r);
  EXPECT_EQ((std::vector<std::pair<unsigned int, unsigned int> >{
	      {1, 32}, {3, 24}, {2, 16}}), r.seen);
  // A type that was never set reads as all ones, so that value cannot serve as a real offset.
  EXPECT_EQ(-1U, list.get_offset(4));

  korvo::testing::TempDir dir("objects");
  std::string obj = dir.file("l.o");
  korvo_test::write_elf_object(obj,
    "class 64\nsection .text progbits flags=ax\n"
    "symbol l1 bind=local section=.text\n"
    "symbol l2 bind=local section=.text\n"
    "symbol g section=.text\n");
  // The local count is 3 because the null symbol is included, so l1 and l2 are symbols 1 and 2.
  // Entries are visited by symbol number, not in the order they were set: symbol 1 comes first
  // although symbol 2 was given its offset earlier.
  IN_LINK(({"x.o"}), {
      Object* o = object_of(obj);
      Read_symbols_data sd;
      o->read_symbols(&sd);
      Relobj_file64* r = relobj64(o);
      EXPECT_EQ(3u, r->local_symbol_count());
      Recorder empty;
      r->for_all_local_got_entries(&empty);
      EXPECT_TRUE(empty.seen.empty());
      EXPECT_FALSE(r->local_has_got_offset(2, 1));
      r->set_local_got_offset(2, 1, 40);
      r->set_local_got_offset(1, 5, 48);
      r->set_local_got_offset(2, 1, 56);
      EXPECT_TRUE(r->local_has_got_offset(2, 1));
      EXPECT_EQ(56u, r->local_got_offset(2, 1));
      Recorder all;
      r->for_all_local_got_entries(&all);
      EXPECT_EQ((std::vector<std::pair<unsigned int, unsigned int> >{
		  {5, 48}, {1, 56}}), all.seen);
      EXPECT_FALSE(r->local_has_plt_offset(1));
      r->set_local_plt_offset(1, 16);
      EXPECT_EQ(16u, r->local_plt_offset(1));
    });
  // Asking for an offset that was never set stops the link. Callers have to ask
  // local_has_got_offset first.
  DIES_IN_LINK(({"x.o"}), {
      Object* o = object_of(obj);
      Read_symbols_data sd;
      o->read_symbols(&sd);
      relobj64(o)->local_got_offset(1, 1);
    });
}

} // End anonymous namespace.
