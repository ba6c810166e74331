// arm-reloc-property.h -- what the ARM back end knows of each ARM
// relocation code: its kind, the place it patches and the terms of its
// operation.

#ifndef VARN_ARM_RELOC_PROPERTY_H
#define VARN_ARM_RELOC_PROPERTY_H

#include <cstddef>
#include <string>
#include <vector>

namespace varn
{

// One relocation code. The uses_ flags are derived from the operation,
// written as an s-expression over S, A, T, P, Pa, GOT_ORG, TLS and tp.

class Arm_reloc_property
{
 public:
  enum Reloc_type
  {
    RT_NONE = 0,
    RT_STATIC = 1,
    RT_DYNAMIC = 2,
    RT_PRIVATE = 3,
    RT_OBSOLETE = 4
  };

  enum Reloc_class
  {
    RC_NONE = 0,
    RC_DATA = 1,
    RC_ARM = 2,
    RC_THM16 = 3,
    RC_THM32 = 4,
    RC_MISC = 5
  };

  enum Relative_address_base
  {
    RAB_NONE = 0,
    RAB_B_S = 1,
    RAB_DELTA_B_S = 2,
    RAB_GOT_ORG = 3,
    RAB_P = 4,
    RAB_Pa = 5,
    RAB_TLS = 6,
    RAB_tp = 7
  };

  Arm_reloc_property(unsigned int code, const char* name, Reloc_type rtype,
		     bool is_deprecated, Reloc_class rclass,
		     const std::string& operation, bool is_implemented,
		     int group_index, bool checks_overflow);

  Arm_reloc_property(const Arm_reloc_property&) = delete;
  Arm_reloc_property& operator=(const Arm_reloc_property&) = delete;

  unsigned int
  code() const
  { return this->code_; }

  const std::string&
  name() const
  { return this->name_; }

  Reloc_type
  reloc_type() const
  { return this->reloc_type_; }

  bool
  is_deprecated() const
  { return this->is_deprecated_; }

  Reloc_class
  reloc_class() const
  { return this->reloc_class_; }

  bool
  is_implemented() const
  { return this->is_implemented_; }

  int
  group_index() const
  { return this->group_index_; }

  bool
  checks_overflow() const
  { return this->checks_overflow_; }

  size_t
  size() const
  { return this->size_; }

  size_t
  align() const
  { return this->align_; }

  bool
  uses_got_entry() const
  { return this->uses_got_entry_; }

  bool
  uses_got_origin() const
  { return this->uses_got_origin_; }

  bool
  uses_thumb_bit() const
  { return this->uses_thumb_bit_; }

  bool
  uses_symbol_base() const
  { return this->uses_symbol_base_; }

  bool
  uses_symbol() const
  { return this->uses_symbol_; }

  Relative_address_base
  relative_address_base() const
  { return this->relative_address_base_; }

  // A parse tree of an operation.
  class Tree_node
  {
   public:
    typedef std::vector<Tree_node*> Tree_node_vector;

    // A leaf.
    explicit Tree_node(const char* name)
      : is_leaf_(true), name_(name), children_()
    { }

    // A node that takes over CHILDREN.
    explicit Tree_node(const Tree_node_vector& children)
      : is_leaf_(false), name_(), children_(children)
    { }

    ~Tree_node();

    Tree_node(const Tree_node&) = delete;
    Tree_node& operator=(const Tree_node&) = delete;

    // Parses S; the caller owns the result.
    static Tree_node*
    make_tree(const std::string& s);

    bool
    is_leaf() const
    { return this->is_leaf_; }

    const std::string&
    name() const;

    size_t
    number_of_children() const;

    Tree_node*
    child(size_t i) const;

    std::string
    s_expression() const;

   private:
    bool is_leaf_;
    std::string name_;
    Tree_node_vector children_;
  };

 private:
  unsigned int code_;
  std::string name_;
  Reloc_type reloc_type_;
  Reloc_class reloc_class_;
  int group_index_;
  size_t size_;
  size_t align_;
  Relative_address_base relative_address_base_;
  bool is_deprecated_ : 1;
  bool is_implemented_ : 1;
  bool checks_overflow_ : 1;
  bool uses_got_entry_ : 1;
  bool uses_got_origin_ : 1;
  bool uses_plt_entry_ : 1;
  bool uses_thumb_bit_ : 1;
  bool uses_symbol_base_ : 1;
  bool uses_addend_ : 1;
  bool uses_symbol_ : 1;
};

// The rows of every code an 8-bit relocation type can hold.

class Arm_reloc_property_table
{
 public:
  Arm_reloc_property_table();
  ~Arm_reloc_property_table();

  Arm_reloc_property_table(const Arm_reloc_property_table&) = delete;
  Arm_reloc_property_table& operator=(const Arm_reloc_property_table&)
    = delete;

  // The row of R_TYPE, or null.
  const Arm_reloc_property*
  get_reloc_property(unsigned int r_type) const;

  // The row of R_TYPE when it is a static relocation the linker applies.
  const Arm_reloc_property*
  get_implemented_static_reloc_property(unsigned int r_type) const;

  // The text that messages use for R_TYPE.
  std::string
  reloc_name_in_error_message(unsigned int r_type) const;

  // Builds operation strings.
  class Parse_expression
  {
   public:
    Parse_expression(const std::string& s)
      : s_expression_(s)
    { }

    const std::string&
    s_expression() const
    { return this->s_expression_; }

    friend Parse_expression
    operator+(const Parse_expression& a, const Parse_expression& b)
    { return Parse_expression(op("+", a, b)); }

    friend Parse_expression
    operator-(const Parse_expression& a, const Parse_expression& b)
    { return Parse_expression(op("-", a, b)); }

    friend Parse_expression
    operator|(const Parse_expression& a, const Parse_expression& b)
    { return Parse_expression(op("|", a, b)); }

    static Parse_expression
    B(const Parse_expression& a)
    { return Parse_expression(fn("B", a)); }

    static Parse_expression
    DELTA_B(const Parse_expression& a)
    { return Parse_expression(fn("DELTA_B", a)); }

    static Parse_expression
    GOT(const Parse_expression& a)
    { return Parse_expression(fn("GOT", a)); }

    static Parse_expression
    Module(const Parse_expression& a)
    { return Parse_expression(fn("Module", a)); }

    static Parse_expression
    PLT(const Parse_expression& a)
    { return Parse_expression(fn("PLT", a)); }

   private:
    static std::string
    op(const char* o, const Parse_expression& a, const Parse_expression& b)
    {
      return (std::string("( ") + o + " " + a.s_expression_ + " "
	      + b.s_expression_ + " )");
    }

    static std::string
    fn(const char* f, const Parse_expression& a)
    { return std::string("( ") + f + " " + a.s_expression_ + " )"; }

    std::string s_expression_;
  };

  enum { Property_table_size = 256 };

 private:
  Arm_reloc_property* table_[Property_table_size];
};

// The table of the link, made when an ARM target is selected.
extern Arm_reloc_property_table* arm_reloc_property_table;

} // End namespace varn.

#endif // !defined(VARN_ARM_RELOC_PROPERTY_H)
