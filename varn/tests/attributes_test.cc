// Build attributes: parsing, merging, writing, and malformed sections.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "attributes.h"
#include "link_helpers.h"

using namespace varn_test;

namespace
{

typedef std::vector<unsigned char> Bytes;

// A back end with the attributes vendor "test": tag 4 is a string,
// tag 6 an integer written even when 0, Tag_compatibility both, other
// tags integers; it writes
// tag 5 before tag 4.
class Attr_target : public Test_target<32, true>
{
 public:
  Attr_target(const Target::Target_info* info)
    : Test_target<32, true>(info)
  { }

 protected:
  int
  do_attribute_arg_type(int tag) const override
  {
    if (tag == 4)
      return Object_attribute::ATTR_TYPE_FLAG_STR_VAL;
    if (tag == Tag_compatibility)
      return (Object_attribute::ATTR_TYPE_FLAG_INT_VAL
	      | Object_attribute::ATTR_TYPE_FLAG_STR_VAL);
    if (tag == 6)
      return (Object_attribute::ATTR_TYPE_FLAG_INT_VAL
	      | Object_attribute::ATTR_TYPE_FLAG_NO_DEFAULT);
    return Object_attribute::ATTR_TYPE_FLAG_INT_VAL;
  }

  int
  do_attributes_order(int num) const override
  {
    if (num == 4)
      return 5;
    if (num == 5)
      return 4;
    return num;
  }
};

void
install_target()
{
  static const Target::Target_info info = test_info(32, true, false);
  set_parameters_target(new Attr_target(&info));
}

void
put_u32(Bytes* b, uint32_t v)
{
  b->push_back(v >> 24);
  b->push_back(v >> 16);
  b->push_back(v >> 8);
  b->push_back(v);
}

// A vendor section NAME holding one Tag_File subsection of DATA.
Bytes
vendor(const std::string& name, const Bytes& data, int kind = Tag_File)
{
  Bytes b;
  put_u32(&b, 4 + name.size() + 1 + 5 + data.size());
  b.insert(b.end(), name.begin(), name.end());
  b.push_back(0);
  b.push_back(kind);
  put_u32(&b, 5 + data.size());
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

Bytes
section(const std::vector<Bytes>& vendors)
{
  Bytes b{'A'};
  for (const Bytes& v : vendors)
    b.insert(b.end(), v.begin(), v.end());
  return b;
}

Bytes
written(const Attributes_section_data& asd)
{
  Bytes b;
  asd.write(&b);
  EXPECT_EQ(asd.size(), b.size());
  return b;
}

TEST(Attributes, ParseAndWriteBack)
{
  IN_LINK(({}), {
    install_target();
    // Tags 5 and 4 in the target's order, tag 80 above the known ones;
    // "gnu" with Tag_compatibility and a string tag; a skipped vendor
    // and a skipped section subsection.
    Bytes test = vendor("test", {5, 0x81, 0x01, 4, 'x', 'y', 0, 80, 3});
    Bytes gnu = vendor("gnu", {7, 's', 0, 32, 1, 'g', 'n', 'u', 0});
    Bytes sec = section({vendor("other", {9, 9}), test,
			 vendor("gnu", {4, 1}, Tag_Section), gnu});
    Stderr_capture capture;
    Attributes_section_data asd(sec.data(), sec.size(), "a.o");
    EXPECT_FALSE(asd.is_corrupt());
    EXPECT_EQ(129u, asd.get_attribute(OBJ_ATTR_PROC, 5)->int_value());
    EXPECT_EQ("xy", asd.get_attribute(OBJ_ATTR_PROC, 4)->string_value());
    ASSERT_NE(nullptr, asd.get_attribute(OBJ_ATTR_PROC, 80));
    EXPECT_EQ(3u, asd.get_attribute(OBJ_ATTR_PROC, 80)->int_value());
    EXPECT_EQ(nullptr, asd.get_attribute(OBJ_ATTR_PROC, 81));
    const Object_attribute* compat =
      asd.get_attribute(OBJ_ATTR_GNU, Tag_compatibility);
    EXPECT_EQ(1u, compat->int_value());
    EXPECT_EQ("gnu", compat->string_value());
    EXPECT_EQ("s", asd.get_attribute(OBJ_ATTR_GNU, 7)->string_value());

    // The copy writes what the section held, less the skipped parts.
    Attributes_section_data copy(asd);
    EXPECT_EQ(section({test, gnu}), written(copy));
    EXPECT_EQ("", capture.text());
  });
}

TEST(Attributes, DefaultsAndEmptyTables)
{
  IN_LINK(({}), {
    install_target();
    Stderr_capture capture;
    // Not version 'A': two empty vendors, no error; the processor
    // vendor is still written.
    Bytes b{'B', 1, 2};
    Attributes_section_data asd(b.data(), b.size(), "a.o");
    Bytes empty{'A', 0, 0, 0, 14, 't', 'e', 's', 't', 0, 1, 0, 0, 0, 5};
    EXPECT_EQ(empty, written(asd));

    // Tag_compatibility (0, "") of "gnu" writes nothing; a NO_DEFAULT
    // attribute of value 0 is written.
    asd.get_attribute(OBJ_ATTR_GNU, Tag_compatibility)
      ->set_type(Object_attribute::gnu_arg_type(Tag_compatibility));
    EXPECT_EQ(empty, written(asd));
    Vendor_object_attributes proc(OBJ_ATTR_PROC);
    proc.new_attribute(6);
    EXPECT_EQ(16u, proc.size());
    EXPECT_EQ("", capture.text());
  });

  // Without an attributes vendor nothing is written.
  IN_LINK(({}), {
    Attributes_section_data asd(NULL, 0);
    EXPECT_EQ(0u, asd.size());
  });
}

TEST(Attributes, MergeChecksCompatibility)
{
  IN_LINK(({}), {
    install_target();
    Bytes gnu = section({vendor("gnu", {32, 1, 'g', 'n', 'u', 0})});
    Bytes plain = section({});
    Bytes foreign = section({vendor("test", {32, 2, 'x', 0})});
    Attributes_section_data with_gnu(gnu.data(), gnu.size());
    Attributes_section_data without(plain.data(), plain.size());
    Attributes_section_data other(foreign.data(), foreign.size());

    Stderr_capture capture;
    with_gnu.merge("b.o", &without);
    without.merge("c.o", &with_gnu);
    with_gnu.merge("d.o", &other);
    with_gnu.merge("e.o", &with_gnu);
    EXPECT_EQ("varn: error: b.o: object tag '0, ' is incompatible with "
	      "tag '1, gnu'\n"
	      "varn: error: c.o: object tag '1, gnu' is incompatible with "
	      "tag '0, '\n"
	      "varn: error: d.o: must be processed by 'x' toolchain\n",
	      capture.text());
  });
}

// Malformed sections are reported once and parsing stops there; what
// was read before the fault is kept.
TEST(Attributes, CorruptSectionsStop)
{
  struct Case
  {
    const char* what;
    Bytes bytes;
  };
  Bytes zero_sub{'A', 0, 0, 0, 14, 'g', 'n', 'u', 0, 1, 0, 0, 0, 0, 4, 1};
  Bytes over_sub{'A', 0, 0, 0, 14, 'g', 'n', 'u', 0, 1, 0, 0, 0, 99, 4, 1};
  std::vector<Case> cases = {
    {"zero vendor length", {'A', 0, 0, 0, 0, 'g', 'n', 'u', 0}},
    {"short vendor length", {'A', 0, 0, 0, 2, 'g', 'n', 'u', 0}},
    {"truncated length", {'A', 0, 0}},
    {"unterminated vendor", {'A', 0, 0, 0, 7, 'g', 'n', 'u'}},
    {"zero subsection length", zero_sub},
    {"overrunning subsection", over_sub},
    {"duplicate high tag",
     section({vendor("gnu", {4, 1, 0x80, 0x01, 1, 0x80, 0x01, 2})})},
    {"overlong ULEB",
     section({vendor("gnu", {4, 1, 6, 0x80, 0x80, 0x80, 0x80, 0x80,
			     0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0})})},
    {"integer beyond 32 bits",
     section({vendor("gnu", {4, 1, 6, 0x80, 0x80, 0x80, 0x80, 0x10})})},
    {"tag beyond 31 bits",
     section({vendor("gnu", {4, 1, 0x80, 0x80, 0x80, 0x80, 0x08, 1})})},
    {"unterminated string", section({vendor("gnu", {4, 1, 5, 'a'})})},
  };
  for (const Case& c : cases)
    IN_LINK(({}), {
      SCOPED_TRACE(c.what);
      install_target();
      Stderr_capture capture;
      Attributes_section_data asd(c.bytes.data(), c.bytes.size(), "bad.o");
      EXPECT_TRUE(asd.is_corrupt());
      EXPECT_EQ("varn: error: bad.o: corrupt attributes section\n",
		capture.text());
      Bytes out = written(asd);
      Attributes_section_data again(out.data(), out.size());
      EXPECT_FALSE(again.is_corrupt());
    });

  // The attribute read before the fault stays.
  IN_LINK(({}), {
    install_target();
    Bytes b = section({vendor("gnu", {4, 1, 0x80, 0x01, 1, 0x80, 0x01, 2})});
    Stderr_capture capture;
    Attributes_section_data asd(b.data(), b.size(), "bad.o");
    EXPECT_EQ(1u, asd.get_attribute(OBJ_ATTR_GNU, 4)->int_value());
    EXPECT_EQ(1u, asd.get_attribute(OBJ_ATTR_GNU, 128)->int_value());
  });
}

} // End anonymous namespace.
